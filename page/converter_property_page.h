// ConverterPropertyPage: the page "QUARV Configuration", through which a user
// edits the settings of a running converter filter. It reaches the filter
// only through IConversionSettings.
//
// Three kinds of change:
// - method and display mode (radio buttons) are held in the page and reach
//   the filter when the host applies the page;
// - the two thresholds (trackbars) reach the filter at once, at every step of
//   a trackbar, so that their effect shows in the running video; closing the
//   page without applying puts back the thresholds of the last activation or
//   apply;
// - "reset" sets both thresholds to 32 at once and the display mode to
//   "hide" on apply; the method stays.
// - "Auto (from the stream)" (a check box) is held like the method and
//   reaches the filter on apply (IConversionSettings2); the method buttons
//   keep choosing the method of auto off. The line beside it says which
//   method the filter converts with now, read again twice a second while the
//   page is active: with auto on, the one auto picked for the last frame.
// Every handled change sets the dirty flag and tells the page site.
//
// Choices of our own:
// - A page disconnected without ever having been activated (or applied) has
//   shown the user no thresholds, so it restores nothing: it sends no value
//   the user never saw. After a getter failed at activation, that threshold
//   is likewise not restored.
// - A host may activate the page although the connection failed (the object
//   has no IConversionSettings). The page then shows its dialog with every
//   control disabled and no button checked, never calls the missing
//   interface, and never becomes dirty.
// - A second connection without a disconnection in between first does what
//   a disconnection does with the interface held so far (restore, release),
//   so that no reference leaks.
// - A value out of its field's range from the filter counts as a failed
//   getter: the control stays as the template made it.
// - An object with IConversionSettings but not IConversionSettings2 (an
//   older filter) gets a page whose auto check box is disabled.
#pragma once

#include <windows.h>

#include "dshow/com_ptr.h"
#include "dshow/property_page.h"
#include "settings/conversion_settings.h"
#include "settings/settings.h"

namespace quarv {

class ConverterPropertyPage : public dshow::CBasePropertyPage {
  public:
    // The class factory's creation function: E_OUTOFMEMORY through hr and
    // null when the page cannot be allocated; hr untouched otherwise.
    static dshow::CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);

    // A host that releases the page while connected gets a disconnection.
    ~ConverterPropertyPage() override;

    // E_POINTER for a null object, else the result of its QueryInterface for
    // IID_IConversionSettings.
    HRESULT OnConnect(IUnknown* object) override;
    // Puts the saved thresholds back and releases the interface; S_OK.
    HRESULT OnDisconnect() override;
    // Reads the four values from the filter into the dialog, saved and
    // pending; S_OK.
    HRESULT OnActivate() override;
    // Sends the pending method, display mode and auto; S_OK.
    HRESULT OnApplyChanges() override;
    INT_PTR OnReceiveMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;

  private:
    explicit ConverterPropertyPage(IUnknown* outer);

    void mark_dirty();
    // A trackbar step: both positions into pending and into the filter.
    void track_thresholds();
    // The "reset" button.
    void reset();
    // Restores the thresholds the user saw last (where there are any) and
    // releases the interface.
    void disconnect();
    LRESULT SendToControl(int id, UINT message, WPARAM wparam, LPARAM lparam);
    // The line that says which method the filter converts with now.
    void show_method_in_use();

    dshow::ComPtr<IConversionSettings> settings_interface;
    // The same object's auto, when it has it.
    dshow::ComPtr<IConversionSettings2> auto_interface;
    // As the filter held them at the last activation, or as last applied.
    ConverterSettings saved;
    // As the dialog shows them.
    ConverterSettings pending;
    // Whether saved holds a field threshold / frame threshold that the user
    // has seen, and so may be restored.
    bool field_threshold_shown = false;
    bool frame_threshold_shown = false;
};

}  // namespace quarv
