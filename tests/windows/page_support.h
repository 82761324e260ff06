// Helpers of the property page tests: the built quarv.ax loaded and asked for
// its classes by class identifier, a page site that records what the page
// tells it, a host window, a stand-in settings object that records every
// call, and the settings read back from a filter.
#pragma once

#include <windows.h>
#include <ocidl.h>
#include <olectl.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "settings/conversion_settings.h"
#include "tests/windows/support/windows_test_support.h"

namespace quarv_test {

// The four settings as IConversionSettings reports them.
struct Values {
    uint32_t method;
    uint32_t field_threshold;
    uint32_t frame_threshold;
    uint32_t display_mode;
    bool operator==(const Values& other) const {
        return method == other.method && field_threshold == other.field_threshold &&
               frame_threshold == other.frame_threshold && display_mode == other.display_mode;
    }
};
std::ostream& operator<<(std::ostream& out, const Values& values);

// Reads all four through the getters (each must succeed).
Values ReadValues(IConversionSettings* settings);
void WriteValues(IConversionSettings* settings, const Values& values);

// quarv.ax of this build, loaded for the scope of the object.
class QuarvModule {
  public:
    QuarvModule();
    ~QuarvModule();
    QuarvModule(const QuarvModule&) = delete;
    QuarvModule& operator=(const QuarvModule&) = delete;

    bool loaded() const { return module_ && get_class_object_ && can_unload_now_; }
    HMODULE handle() const { return module_; }
    // DllGetClassObject(clsid, IClassFactory), then CreateInstance(null, iid).
    HRESULT Create(REFCLSID clsid, REFIID iid, void** out) const;
    HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** out) const;
    HRESULT CanUnloadNow() const;

  private:
    HMODULE module_ = nullptr;
    HRESULT(STDAPICALLTYPE* get_class_object_)(REFCLSID, REFIID, void**) = nullptr;
    HRESULT(STDAPICALLTYPE* can_unload_now_)() = nullptr;
};

// IPropertyPageSite of a host: counts OnStatusChange calls and their flags.
class RecordingPageSite : public IPropertyPageSite {
  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs_; }
    HRESULT STDMETHODCALLTYPE OnStatusChange(DWORD flags) override;
    HRESULT STDMETHODCALLTYPE GetLocaleID(LCID* locale) override;
    HRESULT STDMETHODCALLTYPE GetPageContainer(IUnknown** container) override;
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(MSG* message) override;

    // OnStatusChange calls so far, and how many of them were not exactly
    // PROPPAGESTATUS_DIRTY.
    int status_changes() const { return status_changes_; }
    int other_status_changes() const { return other_status_changes_; }
    ULONG references() const { return refs_; }

  private:
    ULONG refs_ = 1;  // the test's own, on the stack
    int status_changes_ = 0;
    int other_status_changes_ = 0;
};

// A stand-in for the filter's settings interface: holds four values, can be
// told to fail getters, and records every call by name ("SetMethod(13)",
// "GetFieldThreshold").
class RecordingSettings : public IConversionSettings {
  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs_; }
    HRESULT STDMETHODCALLTYPE GetMethod(uint32_t* value) override;
    HRESULT STDMETHODCALLTYPE SetMethod(uint32_t value) override;
    HRESULT STDMETHODCALLTYPE SetFieldThreshold(uint32_t value) override;
    HRESULT STDMETHODCALLTYPE GetFieldThreshold(uint32_t* value) override;
    HRESULT STDMETHODCALLTYPE SetFrameThreshold(uint32_t value) override;
    HRESULT STDMETHODCALLTYPE GetFrameThreshold(uint32_t* value) override;
    HRESULT STDMETHODCALLTYPE SetDisplayMode(uint32_t value) override;
    HRESULT STDMETHODCALLTYPE GetDisplayMode(uint32_t* value) override;

    Values values{0, 32, 32, 0};
    bool fail_get_method = false;
    bool fail_get_field_threshold = false;
    bool fail_get_frame_threshold = false;
    bool fail_get_display_mode = false;
    // Calls other than the IUnknown ones, in order.
    std::vector<std::string> calls;
    ULONG references() const { return refs_; }

  private:
    ULONG refs_ = 1;
};

// An object with nothing but IUnknown: what the page is connected to when a
// host hands it something other than the filter.
class PlainObject : public IUnknown {
  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs_; }
    ULONG references() const { return refs_; }

  private:
    ULONG refs_ = 1;
};

// While it exists, HKEY_CURRENT_USER of this process is a fresh key of its own
// (HKCU\Software\quarv-tests\page-<process>-<n>), so the filters that
// quarv.ax creates here load defaults and save their settings there, not in
// the real settings key: page tests can run beside each other and beside the
// registry tests. Create it before the first filter and destroy it after the
// last.
class PrivateCurrentUser {
  public:
    PrivateCurrentUser();
    ~PrivateCurrentUser();
    PrivateCurrentUser(const PrivateCurrentUser&) = delete;
    PrivateCurrentUser& operator=(const PrivateCurrentUser&) = delete;
    bool ok() const { return key_ != nullptr; }

  private:
    std::wstring path_;
    HKEY key_ = nullptr;
};

// A visible top-level window that hosts a page, destroyed with the object.
class HostWindow {
  public:
    HostWindow(int width, int height);
    ~HostWindow();
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;
    HWND handle() const { return window_; }

  private:
    HWND window_ = nullptr;
};

// Dispatches whatever is queued for this thread's windows.
void PumpMessages();

}  // namespace quarv_test
