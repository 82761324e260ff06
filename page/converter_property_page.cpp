#include "page/converter_property_page.h"

#include <commctrl.h>

#include <new>
#include <string>

#include "engine/method_table.h"
#include "page/page_resources.h"

namespace quarv {
namespace {

// A trackbar spans its threshold's range; "reset" puts a threshold back to
// its default.
LPARAM TrackbarRange(SettingsField field) {
    return MAKELPARAM(0, rule_of(field).max);
}
uint32_t ResetValue(SettingsField field) {
    return rule_of(field).default_value;
}

// The dialog has a button for each method of the list.
constexpr int kMethodButtons = 0
#define QUARV_METHOD(index, name, column, label, family, auto_for) +1
#include "engine/method_list.inc"
#undef QUARV_METHOD
    ;
constexpr int kLastMethodButton = IDC_METHOD_FIRST + kMethodButtons - 1;

// How often the line of the method in use is read again, in milliseconds.
constexpr UINT_PTR kMethodInUseTimer = 1;
constexpr UINT kMethodInUsePeriod = 500;

std::wstring widen(const char* text) {
    std::wstring wide;
    for (const char* c = text; *c; ++c) wide += wchar_t(static_cast<unsigned char>(*c));
    return wide;
}

BOOL CALLBACK DisableControl(HWND control, LPARAM) {
    EnableWindow(control, FALSE);
    return TRUE;
}

// Scroll codes of a trackbar step: everything up to TB_BOTTOM but the release
// of the thumb (TB_THUMBPOSITION); TB_ENDTRACK and above end a move and
// change nothing either.
bool IsTrackbarStep(WORD code) {
    return code <= TB_BOTTOM && code != TB_THUMBPOSITION;
}

}  // namespace

dshow::CUnknown* ConverterPropertyPage::CreateInstance(IUnknown* outer, HRESULT* hr) {
    auto* page = new (std::nothrow) ConverterPropertyPage(outer);
    if (!page) {
        *hr = E_OUTOFMEMORY;
        return nullptr;
    }
    return page;
}

ConverterPropertyPage::ConverterPropertyPage(IUnknown* outer)
    : CBasePropertyPage(nullptr, outer, IDD_CONVERTER_PAGE, IDS_CONVERTER_PAGE_TITLE) {
    // The trackbar class must exist before the dialog is created (or
    // measured). Registering it again is harmless.
    INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
}

ConverterPropertyPage::~ConverterPropertyPage() {
    disconnect();
}

HRESULT ConverterPropertyPage::OnConnect(IUnknown* object) {
    if (!object) return E_POINTER;
    disconnect();
    const HRESULT hr =
        object->QueryInterface(IID_IConversionSettings, settings_interface.put_void());
    if (SUCCEEDED(hr) &&
        FAILED(object->QueryInterface(IID_IConversionSettings2, auto_interface.put_void())))
        auto_interface.reset();
    return hr;
}

HRESULT ConverterPropertyPage::OnDisconnect() {
    disconnect();
    return S_OK;
}

void ConverterPropertyPage::disconnect() {
    if (!settings_interface) return;
    // Method and display mode need nothing: unapplied choices never reached
    // the filter.
    if (field_threshold_shown) settings_interface->SetFieldThreshold(saved.field_threshold);
    if (frame_threshold_shown) settings_interface->SetFrameThreshold(saved.frame_threshold);
    settings_interface.reset();
    auto_interface.reset();
    field_threshold_shown = false;
    frame_threshold_shown = false;
}

LRESULT ConverterPropertyPage::SendToControl(int id, UINT message, WPARAM wparam, LPARAM lparam) {
    return SendDlgItemMessageW(dialog(), id, message, wparam, lparam);
}

HRESULT ConverterPropertyPage::OnActivate() {
    if (!settings_interface) {
        SendToControl(IDC_FIELD_THRESHOLD, TBM_SETRANGE, FALSE,
                      TrackbarRange(SettingsField::field_threshold));
        SendToControl(IDC_FRAME_THRESHOLD, TBM_SETRANGE, FALSE,
                      TrackbarRange(SettingsField::frame_threshold));
        EnumChildWindows(dialog(), DisableControl, 0);
        return S_OK;
    }
    uint32_t value = 0;
    if (SUCCEEDED(settings_interface->GetMethod(&value)) &&
        in_range(SettingsField::method, value)) {
        saved.method = value;
        SendToControl(IDC_METHOD_FIRST + static_cast<int>(value), BM_SETCHECK, BST_CHECKED, 0);
    }
    SendToControl(IDC_FIELD_THRESHOLD, TBM_SETRANGE, FALSE,
                  TrackbarRange(SettingsField::field_threshold));
    if (SUCCEEDED(settings_interface->GetFieldThreshold(&value)) &&
        in_range(SettingsField::field_threshold, value)) {
        saved.field_threshold = value;
        field_threshold_shown = true;
        SendToControl(IDC_FIELD_THRESHOLD, TBM_SETPOS, TRUE, static_cast<LPARAM>(value));
    }
    SendToControl(IDC_FRAME_THRESHOLD, TBM_SETRANGE, FALSE,
                  TrackbarRange(SettingsField::frame_threshold));
    if (SUCCEEDED(settings_interface->GetFrameThreshold(&value)) &&
        in_range(SettingsField::frame_threshold, value)) {
        saved.frame_threshold = value;
        frame_threshold_shown = true;
        SendToControl(IDC_FRAME_THRESHOLD, TBM_SETPOS, TRUE, static_cast<LPARAM>(value));
    }
    if (SUCCEEDED(settings_interface->GetDisplayMode(&value)) &&
        in_range(SettingsField::display_mode, value)) {
        saved.display_mode = value;
        SendToControl(IDC_DISPLAY_FIRST + static_cast<int>(value), BM_SETCHECK, BST_CHECKED, 0);
    }
    if (!auto_interface) {
        EnableWindow(GetDlgItem(dialog(), IDC_AUTO), FALSE);
    } else if (SUCCEEDED(auto_interface->GetAutoMethod(&value)) &&
               in_range(SettingsField::auto_method, value)) {
        saved.auto_method = value;
        SendToControl(IDC_AUTO, BM_SETCHECK, value ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    show_method_in_use();
    if (auto_interface) SetTimer(dialog(), kMethodInUseTimer, kMethodInUsePeriod, nullptr);
    pending = saved;
    return S_OK;
}

void ConverterPropertyPage::show_method_in_use() {
    uint32_t method = 0;
    std::wstring line;
    if (auto_interface && SUCCEEDED(auto_interface->GetMethodInUse(&method)) && is_method(method)) {
        const MethodDescription& m = method_description(method);
        line = L"in use: " + widen(m.label) + L" (" + widen(m.column) + L")";
    }
    SetDlgItemTextW(dialog(), IDC_METHOD_IN_USE, line.c_str());
}

HRESULT ConverterPropertyPage::OnApplyChanges() {
    saved = pending;
    if (settings_interface) {
        // The thresholds are in force already.
        settings_interface->SetMethod(saved.method);
        settings_interface->SetDisplayMode(saved.display_mode);
        if (auto_interface) auto_interface->SetAutoMethod(saved.auto_method);
        field_threshold_shown = true;
        frame_threshold_shown = true;
        show_method_in_use();
    }
    return S_OK;
}

void ConverterPropertyPage::mark_dirty() {
    set_dirty(true);
    if (page_site()) page_site()->OnStatusChange(PROPPAGESTATUS_DIRTY);
}

void ConverterPropertyPage::track_thresholds() {
    pending.field_threshold =
        static_cast<uint32_t>(SendToControl(IDC_FIELD_THRESHOLD, TBM_GETPOS, 0, 0));
    pending.frame_threshold =
        static_cast<uint32_t>(SendToControl(IDC_FRAME_THRESHOLD, TBM_GETPOS, 0, 0));
    settings_interface->SetFieldThreshold(pending.field_threshold);
    settings_interface->SetFrameThreshold(pending.frame_threshold);
    mark_dirty();
}

void ConverterPropertyPage::reset() {
    pending.field_threshold = ResetValue(SettingsField::field_threshold);
    pending.frame_threshold = ResetValue(SettingsField::frame_threshold);
    settings_interface->SetFieldThreshold(pending.field_threshold);
    settings_interface->SetFrameThreshold(pending.frame_threshold);
    SendToControl(IDC_FRAME_THRESHOLD, TBM_SETPOS, TRUE, LPARAM(pending.frame_threshold));
    SendToControl(IDC_FIELD_THRESHOLD, TBM_SETPOS, TRUE, LPARAM(pending.field_threshold));
    SendToControl(IDC_DISPLAY_FIRST, BM_SETCHECK, BST_CHECKED, 0);
    CheckRadioButton(dialog(), IDC_DISPLAY_FIRST, IDC_DISPLAY_LAST, IDC_DISPLAY_FIRST);
    // Reaches the filter on apply, like any display choice.
    pending.display_mode = 0;
    mark_dirty();
}

INT_PTR ConverterPropertyPage::OnReceiveMessage(HWND window, UINT message, WPARAM wparam,
                                                LPARAM lparam) {
    switch (message) {
        case WM_COMMAND: {
            // Every notification of these controls counts as a click.
            const int id = LOWORD(wparam);
            if (id >= IDC_METHOD_FIRST && id <= kLastMethodButton) {
                if (settings_interface) {
                    pending.method = static_cast<uint32_t>(id - IDC_METHOD_FIRST);
                    mark_dirty();
                }
                return TRUE;
            }
            if (id >= IDC_DISPLAY_FIRST && id <= IDC_DISPLAY_LAST) {
                if (settings_interface) {
                    pending.display_mode = static_cast<uint32_t>(id - IDC_DISPLAY_FIRST);
                    mark_dirty();
                }
                return TRUE;
            }
            if (id == IDC_RESET) {
                if (settings_interface) reset();
                return TRUE;
            }
            if (id == IDC_AUTO) {
                if (auto_interface) {
                    pending.auto_method =
                        SendToControl(IDC_AUTO, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
                    mark_dirty();
                }
                return TRUE;
            }
            break;
        }
        case WM_TIMER:
            if (wparam != kMethodInUseTimer) break;
            show_method_in_use();
            return TRUE;
        case WM_HSCROLL:
            // Which trackbar moved does not matter: both positions are sent.
            if (settings_interface && IsTrackbarStep(LOWORD(wparam))) track_thresholds();
            return TRUE;
        default:
            break;
    }
    return CBasePropertyPage::OnReceiveMessage(window, message, wparam, lparam);
}

}  // namespace quarv
