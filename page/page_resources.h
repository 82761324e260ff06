// Resource and control identifiers of the property page, shared by the
// dialog template (converter_property_page.rc) and the page's code. Plain
// macros: the resource compiler reads this file too.
#pragma once

#define IDD_CONVERTER_PAGE 5
#define IDS_CONVERTER_PAGE_TITLE 103

// Method buttons: 1001 + the method's index in the method list
// (engine/method_list.inc), one per method.
#define IDC_METHOD_FIRST 1001
// Trackbars: field threshold and frame threshold.
#define IDC_FIELD_THRESHOLD 1018
#define IDC_FRAME_THRESHOLD 1019
#define IDC_RESET 1020
// Display buttons: 1021 + display_mode (0..3).
#define IDC_DISPLAY_FIRST 1021
#define IDC_DISPLAY_LAST 1024
// Auto: the check box "Auto (from the stream)" and the line that says which
// method the filter is converting with now.
#define IDC_AUTO 1025
#define IDC_METHOD_IN_USE 1026
