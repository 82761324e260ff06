#include "tests/windows/page_support.h"

namespace quarv_test {

std::ostream& operator<<(std::ostream& out, const Values& values) {
    return out << "{method " << values.method << ", field " << values.field_threshold << ", frame "
               << values.frame_threshold << ", display " << values.display_mode << "}";
}

Values ReadValues(IConversionSettings* settings) {
    Values values{~0u, ~0u, ~0u, ~0u};
    if (FAILED(settings->GetMethod(&values.method)) ||
        FAILED(settings->GetFieldThreshold(&values.field_threshold)) ||
        FAILED(settings->GetFrameThreshold(&values.frame_threshold)) ||
        FAILED(settings->GetDisplayMode(&values.display_mode))) {
        return Values{~0u, ~0u, ~0u, ~0u};
    }
    return values;
}

void WriteValues(IConversionSettings* settings, const Values& values) {
    settings->SetMethod(values.method);
    settings->SetFieldThreshold(values.field_threshold);
    settings->SetFrameThreshold(values.frame_threshold);
    settings->SetDisplayMode(values.display_mode);
}

// --- QuarvModule ------------------------------------------------------------

QuarvModule::QuarvModule() {
    module_ = LoadLibraryW(WindowsPath(QUARV_MODULE_PATH).c_str());
    if (!module_) return;
    get_class_object_ = reinterpret_cast<decltype(get_class_object_)>(
        reinterpret_cast<void*>(GetProcAddress(module_, "DllGetClassObject")));
    can_unload_now_ = reinterpret_cast<decltype(can_unload_now_)>(
        reinterpret_cast<void*>(GetProcAddress(module_, "DllCanUnloadNow")));
}

QuarvModule::~QuarvModule() {
    if (module_) FreeLibrary(module_);
}

HRESULT QuarvModule::GetClassObject(REFCLSID clsid, REFIID iid, void** out) const {
    if (!get_class_object_) return E_FAIL;
    return get_class_object_(clsid, iid, out);
}

HRESULT QuarvModule::Create(REFCLSID clsid, REFIID iid, void** out) const {
    ComPtr<IClassFactory> factory;
    HRESULT hr = GetClassObject(clsid, IID_IClassFactory, factory.put_void());
    if (FAILED(hr)) return hr;
    return factory->CreateInstance(nullptr, iid, out);
}

HRESULT QuarvModule::CanUnloadNow() const {
    return can_unload_now_ ? can_unload_now_() : E_FAIL;
}

// --- RecordingPageSite ------------------------------------------------------

HRESULT STDMETHODCALLTYPE RecordingPageSite::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IPropertyPageSite)) {
        *out = static_cast<IPropertyPageSite*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

HRESULT STDMETHODCALLTYPE RecordingPageSite::OnStatusChange(DWORD flags) {
    ++status_changes_;
    if (flags != PROPPAGESTATUS_DIRTY) ++other_status_changes_;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE RecordingPageSite::GetLocaleID(LCID* locale) {
    if (!locale) return E_POINTER;
    *locale = LOCALE_USER_DEFAULT;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE RecordingPageSite::GetPageContainer(IUnknown** container) {
    if (container) *container = nullptr;
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE RecordingPageSite::TranslateAccelerator(MSG*) {
    return E_NOTIMPL;
}

// --- RecordingSettings ------------------------------------------------------

HRESULT STDMETHODCALLTYPE RecordingSettings::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IConversionSettings)) {
        *out = static_cast<IConversionSettings*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

#define QUARV_RECORDING_GETTER(Name, field, fail)                        \
    HRESULT STDMETHODCALLTYPE RecordingSettings::Name(uint32_t* value) { \
        calls.push_back(#Name);                                          \
        if (!value) return E_POINTER;                                    \
        if (fail) return E_FAIL;                                         \
        *value = values.field;                                           \
        return S_OK;                                                     \
    }
#define QUARV_RECORDING_SETTER(Name, field, top)                               \
    HRESULT STDMETHODCALLTYPE RecordingSettings::Name(uint32_t value) {        \
        calls.push_back(std::string(#Name "(") + std::to_string(value) + ")"); \
        if (value > (top)) return E_INVALIDARG;                                \
        values.field = value;                                                  \
        return S_OK;                                                           \
    }
QUARV_RECORDING_GETTER(GetMethod, method, fail_get_method)
QUARV_RECORDING_SETTER(SetMethod, method, 15u)
QUARV_RECORDING_SETTER(SetFieldThreshold, field_threshold, 255u)
QUARV_RECORDING_GETTER(GetFieldThreshold, field_threshold, fail_get_field_threshold)
QUARV_RECORDING_SETTER(SetFrameThreshold, frame_threshold, 255u)
QUARV_RECORDING_GETTER(GetFrameThreshold, frame_threshold, fail_get_frame_threshold)
QUARV_RECORDING_SETTER(SetDisplayMode, display_mode, 3u)
QUARV_RECORDING_GETTER(GetDisplayMode, display_mode, fail_get_display_mode)
#undef QUARV_RECORDING_GETTER
#undef QUARV_RECORDING_SETTER

// --- PlainObject ------------------------------------------------------------

HRESULT STDMETHODCALLTYPE PlainObject::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown)) {
        *out = this;
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

// --- PrivateCurrentUser ------------------------------------------------------

PrivateCurrentUser::PrivateCurrentUser() {
    static LONG counter = 0;
    path_ = L"Software\\quarv-tests\\page-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::to_wstring(InterlockedIncrement(&counter));
    if (RegCreateKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &key_, nullptr) != ERROR_SUCCESS) {
        key_ = nullptr;
        return;
    }
    if (RegOverridePredefKey(HKEY_CURRENT_USER, key_) != ERROR_SUCCESS) {
        RegCloseKey(key_);
        key_ = nullptr;
    }
}

PrivateCurrentUser::~PrivateCurrentUser() {
    if (!key_) return;
    RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    RegCloseKey(key_);
    RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
}

// --- HostWindow -------------------------------------------------------------

HostWindow::HostWindow(int width, int height) {
    static const wchar_t kClass[] = L"quarv_page_test_host";
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = DefWindowProcW;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    window_class.lpszClassName = kClass;
    RegisterClassW(&window_class);  // fails harmlessly when registered already
    RECT frame{0, 0, width, height};
    AdjustWindowRect(&frame, WS_POPUP, FALSE);
    // Shown without activation: under Wine without a window manager,
    // destroying a window that was once active waits two seconds for the
    // focus to settle.
    window_ = CreateWindowExW(WS_EX_NOACTIVATE, kClass, L"page host", WS_POPUP, 10, 10,
                              frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                              window_class.hInstance, nullptr);
    ShowWindow(window_, SW_SHOWNA);
    PumpMessages();
}

HostWindow::~HostWindow() {
    if (window_) DestroyWindow(window_);
    PumpMessages();
}

void PumpMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

}  // namespace quarv_test
