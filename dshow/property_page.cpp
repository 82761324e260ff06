#include "dshow/property_page.h"

#include <cwchar>

#include "dshow/module_entry.h"

namespace dshow {
namespace {

HRESULT LastErrorResult() {
    DWORD error = GetLastError();
    return error ? HRESULT_FROM_WIN32(error) : E_FAIL;
}

// The procedure of the hidden dialog that GetPageInfo measures: it must not
// reach the page, which may not even be connected.
INT_PTR CALLBACK MeasuringProcedure(HWND, UINT, WPARAM, LPARAM) {
    return FALSE;
}

}  // namespace

CBasePropertyPage::CBasePropertyPage(const wchar_t* /*name*/, IUnknown* outer, int dialog_id,
                                     int title_id)
    : CUnknown(outer), dialog_id_(dialog_id), title_id_(title_id) {}

CBasePropertyPage::~CBasePropertyPage() {
    if (dialog_) {
        // The subclass is gone already: no message may reach it any more.
        SetWindowLongPtrW(dialog_, DWLP_USER, 0);
        DestroyWindow(dialog_);
        dialog_ = nullptr;
    }
}

HRESULT STDMETHODCALLTYPE CBasePropertyPage::NonDelegatingQueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IPropertyPage)) {
        return GetInterface(static_cast<IPropertyPage*>(this), out);
    }
    return CUnknown::NonDelegatingQueryInterface(iid, out);
}

HRESULT STDMETHODCALLTYPE CBasePropertyPage::SetPageSite(IPropertyPageSite* site) {
    if (site && page_site_) return E_UNEXPECTED;
    page_site_.reset(site);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePropertyPage::Activate(HWND parent, LPCRECT rect, BOOL /*modal*/) {
    if (!rect) return E_POINTER;
    if (!object_set_ || dialog_) return E_UNEXPECTED;
    HWND window =
        CreateDialogParamW(ModuleInstance(), MAKEINTRESOURCEW(dialog_id_), parent,
                           &CBasePropertyPage::DialogProcedure, reinterpret_cast<LPARAM>(this));
    if (!window) {
        dialog_ = nullptr;
        return LastErrorResult();
    }
    dialog_ = window;
    // Lets the frame's dialog navigation (Tab, arrows, mnemonics) step into
    // the page's controls.
    SetWindowLongPtrW(window, GWL_EXSTYLE,
                      GetWindowLongPtrW(window, GWL_EXSTYLE) | WS_EX_CONTROLPARENT);
    HRESULT hr = OnActivate();
    if (FAILED(hr)) {
        DestroyWindow(dialog_);
        dialog_ = nullptr;
        return hr;
    }
    Move(rect);
    Show(SW_SHOWNORMAL);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePropertyPage::Deactivate() {
    if (!dialog_) return E_UNEXPECTED;
    OnDeactivate();
    DestroyWindow(dialog_);
    dialog_ = nullptr;
    return S_OK;
}

HRESULT CBasePropertyPage::MeasureDialog(SIZE* size) const {
    // A child dialog needs a parent; the desktop serves, the dialog is never
    // shown. Measuring a real instance gives the size the dialog manager
    // itself computes from the template and its font.
    HWND window = CreateDialogParamW(ModuleInstance(), MAKEINTRESOURCEW(dialog_id_),
                                     GetDesktopWindow(), MeasuringProcedure, 0);
    if (!window) return LastErrorResult();
    RECT bounds{};
    GetWindowRect(window, &bounds);
    DestroyWindow(window);
    size->cx = bounds.right - bounds.left;
    size->cy = bounds.bottom - bounds.top;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePropertyPage::GetPageInfo(PROPPAGEINFO* info) {
    if (!info) return E_POINTER;
    const wchar_t* text = nullptr;
    // Length 0 asks for a pointer to the resource's own (unterminated) text.
    int length = LoadStringW(ModuleInstance(), title_id_, reinterpret_cast<LPWSTR>(&text), 0);
    if (length <= 0 || !text) return LastErrorResult();
    auto* title = static_cast<LPOLESTR>(CoTaskMemAlloc((length + 1) * sizeof(wchar_t)));
    if (!title) return E_OUTOFMEMORY;
    std::wmemcpy(title, text, length);
    title[length] = L'\0';
    SIZE size{};
    HRESULT hr = MeasureDialog(&size);
    if (FAILED(hr)) {
        CoTaskMemFree(title);
        return hr;
    }
    info->cb = sizeof(PROPPAGEINFO);
    info->pszTitle = title;
    info->size = size;
    info->pszDocString = nullptr;
    info->pszHelpFile = nullptr;
    info->dwHelpContext = 0;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePropertyPage::SetObjects(ULONG count, IUnknown** objects) {
    if (count == 1) {
        if (!objects) return E_POINTER;
        object_set_ = true;
        return OnConnect(objects[0]);
    }
    if (count == 0) {
        object_set_ = false;
        return OnDisconnect();
    }
    return E_UNEXPECTED;
}

HRESULT STDMETHODCALLTYPE CBasePropertyPage::Show(UINT show_command) {
    if (!dialog_) return E_UNEXPECTED;
    if (show_command != SW_SHOW && show_command != SW_SHOWNORMAL && show_command != SW_HIDE) {
        return E_INVALIDARG;
    }
    ShowWindow(dialog_, static_cast<int>(show_command));
    InvalidateRect(dialog_, nullptr, TRUE);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePropertyPage::Move(LPCRECT rect) {
    if (!rect) return E_POINTER;
    if (!dialog_) return E_UNEXPECTED;
    MoveWindow(dialog_, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top,
               TRUE);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePropertyPage::IsPageDirty() {
    return dirty_ ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE CBasePropertyPage::Apply() {
    if (!object_set_ || !page_site_) return E_UNEXPECTED;
    if (!dirty_) return S_OK;
    HRESULT hr = OnApplyChanges();
    if (SUCCEEDED(hr)) dirty_ = false;
    return hr;
}

HRESULT STDMETHODCALLTYPE CBasePropertyPage::Help(LPCOLESTR /*help_dir*/) {
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE CBasePropertyPage::TranslateAccelerator(MSG* /*message*/) {
    return E_NOTIMPL;
}

HRESULT CBasePropertyPage::OnConnect(IUnknown* /*object*/) {
    return S_OK;
}
HRESULT CBasePropertyPage::OnDisconnect() {
    return S_OK;
}
HRESULT CBasePropertyPage::OnActivate() {
    return S_OK;
}
HRESULT CBasePropertyPage::OnDeactivate() {
    return S_OK;
}
HRESULT CBasePropertyPage::OnApplyChanges() {
    return S_OK;
}

INT_PTR CBasePropertyPage::OnReceiveMessage(HWND, UINT, WPARAM, LPARAM) {
    return FALSE;
}

INT_PTR CALLBACK CBasePropertyPage::DialogProcedure(HWND window, UINT message, WPARAM wparam,
                                                    LPARAM lparam) {
    CBasePropertyPage* page = nullptr;
    if (message == WM_INITDIALOG) {
        page = reinterpret_cast<CBasePropertyPage*>(lparam);
        SetWindowLongPtrW(window, DWLP_USER, reinterpret_cast<LONG_PTR>(page));
        // The subclass may address its controls from WM_INITDIALOG on.
        page->dialog_ = window;
    } else {
        page = reinterpret_cast<CBasePropertyPage*>(GetWindowLongPtrW(window, DWLP_USER));
    }
    // Messages before WM_INITDIALOG (WM_SETFONT and the like) have no page.
    if (!page) return FALSE;
    return page->OnReceiveMessage(window, message, wparam, lparam);
}

}  // namespace dshow
