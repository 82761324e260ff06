// CBasePropertyPage: the framework's IPropertyPage over a dialog resource of
// the module. The subclass supplies the behaviour through six callbacks and
// uses the dirty flag, the page site and the dialog window; the protocol with
// the host (property frame) is this class's.
//
// Protocol:
// - SetObjects(1, objects): records that an object is set, then answers
//   OnConnect(objects[0]) whatever it returns. SetObjects(0, ...): clears the
//   record and answers OnDisconnect(). Any other count: E_UNEXPECTED.
// - Activate(parent, rect, modal): only with an object set and no dialog yet
//   (else E_UNEXPECTED). Creates the dialog resource as a child of parent;
//   its dialog procedure hands every message from WM_INITDIALOG on to
//   OnReceiveMessage, and WS_EX_CONTROLPARENT so that the frame's keyboard
//   navigation reaches the page's controls. Then OnActivate (a failure
//   destroys the dialog again and is returned), a move to rect, and the
//   dialog shown.
// - Deactivate: OnDeactivate, then the dialog destroyed (E_UNEXPECTED when
//   there is none).
// - Apply: only with an object set and a page site (else E_UNEXPECTED);
//   S_OK at once when not dirty, else OnApplyChanges, clearing the dirty flag
//   when that succeeds.
// - IsPageDirty: S_OK when dirty, S_FALSE otherwise.
// - GetPageInfo: the title from the string resource (COM task memory, the
//   caller frees it) and the dialog's size in pixels, measured on a hidden
//   instance of the dialog that no message of the page's sees.
// - SetPageSite: a second site while one is held is E_UNEXPECTED; null
//   releases the site.
// Every call comes on the host's user-interface thread, the thread that owns
// the dialog; the page takes no lock.
#pragma once

#include <windows.h>
#include <ocidl.h>
#include <olectl.h>

#include "dshow/com_ptr.h"
#include "dshow/unknown.h"

namespace dshow {

class CBasePropertyPage : public CUnknown, public IPropertyPage {
  public:
    // name: debug name, unused (may be null). dialog_id and title_id are
    // resources of this module: the dialog template and the title string.
    CBasePropertyPage(const wchar_t* name, IUnknown* outer, int dialog_id, int title_id);
    // Destroys a dialog the host left behind and releases the page site.
    ~CBasePropertyPage() override;

    DSHOW_DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out) override;

    // IPropertyPage
    HRESULT STDMETHODCALLTYPE SetPageSite(IPropertyPageSite* site) override;
    HRESULT STDMETHODCALLTYPE Activate(HWND parent, LPCRECT rect, BOOL modal) override;
    HRESULT STDMETHODCALLTYPE Deactivate() override;
    HRESULT STDMETHODCALLTYPE GetPageInfo(PROPPAGEINFO* info) override;
    HRESULT STDMETHODCALLTYPE SetObjects(ULONG count, IUnknown** objects) override;
    HRESULT STDMETHODCALLTYPE Show(UINT show_command) override;
    HRESULT STDMETHODCALLTYPE Move(LPCRECT rect) override;
    HRESULT STDMETHODCALLTYPE IsPageDirty() override;
    HRESULT STDMETHODCALLTYPE Apply() override;
    HRESULT STDMETHODCALLTYPE Help(LPCOLESTR help_dir) override;
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(MSG* message) override;

    // --- The subclass's part, in this order ---
    virtual HRESULT OnConnect(IUnknown* object);
    virtual HRESULT OnDisconnect();
    virtual HRESULT OnActivate();
    virtual HRESULT OnDeactivate();
    virtual HRESULT OnApplyChanges();
    // TRUE for a message the page handled; the default answers FALSE, which
    // leaves the message to the dialog manager's default handling.
    virtual INT_PTR OnReceiveMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  protected:
    // The dialog window while the page is active, else null.
    HWND dialog() const { return dialog_; }
    // The host's page site, or null.
    IPropertyPageSite* page_site() const { return page_site_.get(); }
    bool dirty() const { return dirty_; }
    void set_dirty(bool dirty) { dirty_ = dirty; }

  private:
    static INT_PTR CALLBACK DialogProcedure(HWND window, UINT message, WPARAM wparam,
                                            LPARAM lparam);
    // The dialog's size in pixels, measured on a hidden instance of it.
    HRESULT MeasureDialog(SIZE* size) const;

    const int dialog_id_;
    const int title_id_;
    HWND dialog_ = nullptr;
    ComPtr<IPropertyPageSite> page_site_;
    bool object_set_ = false;
    bool dirty_ = false;
};

}  // namespace dshow
