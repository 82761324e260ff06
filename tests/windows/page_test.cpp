// The property page as a host drives it: created through quarv.ax's class
// factory by its class identifier, connected to a live filter made the same
// way, activated in a real window with a page site of the test's own, and
// used the way a user uses it (clicks, trackbar steps, keys, drags). After
// every step the filter's values are read back through IConversionSettings.
#include <windows.h>
#include <commctrl.h>
#include <ocidl.h>
#include <olectl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/method_table.h"
#include "settings/class_ids.h"
#include "settings/conversion_settings.h"
#include "tests/windows/page_support.h"

namespace quarv_test {
namespace {

constexpr int kFieldTrackbar = 1018;
constexpr int kFrameTrackbar = 1019;
constexpr int kReset = 1020;

HWND FindPageDialog(HWND host) {
    return FindWindowExW(host, nullptr, L"#32770", nullptr);
}

bool IsChecked(HWND dialog, int id) {
    return SendDlgItemMessageW(dialog, id, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// Every checked button among first..last.
std::vector<int> CheckedButtons(HWND dialog, int first, int last) {
    std::vector<int> checked;
    for (int id = first; id <= last; ++id) {
        if (IsChecked(dialog, id)) checked.push_back(id);
    }
    return checked;
}

int TrackbarPosition(HWND dialog, int id) {
    return static_cast<int>(SendDlgItemMessageW(dialog, id, TBM_GETPOS, 0, 0));
}

// What a freshly activated page shows for the given values: exactly one
// method button and one display button checked, both trackbars over 0..255
// at the thresholds.
void ExpectDialogShows(HWND dialog, const Values& values) {
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(CheckedButtons(dialog, 1001, 1016), std::vector<int>{1001 + int(values.method)});
    EXPECT_EQ(CheckedButtons(dialog, 1021, 1024),
              std::vector<int>{1021 + int(values.display_mode)});
    EXPECT_EQ(TrackbarPosition(dialog, kFieldTrackbar), int(values.field_threshold));
    EXPECT_EQ(TrackbarPosition(dialog, kFrameTrackbar), int(values.frame_threshold));
    for (int id : {kFieldTrackbar, kFrameTrackbar}) {
        EXPECT_EQ(SendDlgItemMessageW(dialog, id, TBM_GETRANGEMIN, 0, 0), 0) << id;
        EXPECT_EQ(SendDlgItemMessageW(dialog, id, TBM_GETRANGEMAX, 0, 0), 255) << id;
    }
}

// A page created by quarv.ax's class factory, a filter created the same way,
// a page site and a host window. The filter keeps its settings under a
// current-user key of the test's own and gets known values at the start of
// every test.
class PageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
        com_ = true;
        ASSERT_TRUE(current_user_.ok());
        ASSERT_TRUE(module_.loaded());
        ASSERT_EQ(S_OK, module_.Create(CLSID_ConverterFilter, IID_IUnknown, filter_.put_void()));
        ASSERT_EQ(S_OK, filter_.As(IID_IConversionSettings, &settings_));
        ASSERT_EQ(S_OK,
                  module_.Create(CLSID_ConverterPropertyPage, IID_IPropertyPage, page_.put_void()));
        ASSERT_EQ(S_OK, page_->SetPageSite(&site_));
        PROPPAGEINFO info{};
        ASSERT_EQ(S_OK, page_->GetPageInfo(&info));
        CoTaskMemFree(info.pszTitle);
        page_size_ = info.size;
    }

    void TearDown() override {
        if (page_) {
            page_->Deactivate();
            page_->SetObjects(0, nullptr);
            page_->SetPageSite(nullptr);
        }
        page_.reset();
        settings_.reset();
        filter_.reset();
        PumpMessages();
        if (com_) CoUninitialize();
    }

    void Connect() {
        IUnknown* objects[] = {filter_.get()};
        ASSERT_EQ(S_OK, page_->SetObjects(1, objects));
    }

    HRESULT Activate() {
        RECT rect{0, 0, page_size_.cx, page_size_.cy};
        HRESULT hr = page_->Activate(host_.handle(), &rect, FALSE);
        dialog_ = FindPageDialog(host_.handle());
        PumpMessages();
        return hr;
    }

    void Deactivate() {
        ASSERT_EQ(S_OK, page_->Deactivate());
        dialog_ = nullptr;
    }

    // What a property frame does on closing: deactivate, then disconnect.
    void Close() {
        if (dialog_) Deactivate();
        ASSERT_EQ(S_OK, page_->SetObjects(0, nullptr));
    }

    HWND Control(int id) const { return GetDlgItem(dialog_, id); }

    void Click(int id) {
        SendMessageW(Control(id), BM_CLICK, 0, 0);
        PumpMessages();
    }

    // The trackbar at position, and the WM_HSCROLL it sends with the code.
    void Track(int id, int position, WORD code) {
        SendMessageW(Control(id), TBM_SETPOS, TRUE, position);
        SendMessageW(dialog_, WM_HSCROLL, MAKEWPARAM(code, position),
                     reinterpret_cast<LPARAM>(Control(id)));
        PumpMessages();
    }

    Values FilterValues() { return ReadValues(settings_.get()); }
    bool PageDirty() { return page_->IsPageDirty() == S_OK; }

    PrivateCurrentUser current_user_;  // first in, last out
    QuarvModule module_;
    ComPtr<IUnknown> filter_;
    ComPtr<IConversionSettings> settings_;
    ComPtr<IPropertyPage> page_;
    RecordingPageSite site_;
    HostWindow host_{700, 300};
    SIZE page_size_{};
    HWND dialog_ = nullptr;
    bool com_ = false;
};

// --- What a user does, step by step ---------------------------------------

enum class Do { Click, Track, Reset, Apply, Deactivate, Activate, Close };

struct Step {
    Do what;
    int control;      // Click, Track
    int position;     // Track
    WORD code;        // Track: the scroll code the trackbar sends
    Values filter;    // the filter's values after the step
    bool dirty;       // IsPageDirty after the step
    bool tells_site;  // one more OnStatusChange(PROPPAGESTATUS_DIRTY)
};

struct Scenario {
    const char* name;
    Values start;  // the filter's values before the page connects
    std::vector<Step> steps;
};

const Values kStart{2, 40, 50, 1};

const Scenario kScenarios[] = {
    {"TrackbarsAtOnceAndCloseRestoresThresholdsOnly",
     kStart,
     {
         {Do::Click, 1014, 0, 0, {2, 40, 50, 1}, true, true},
         {Do::Click, 1024, 0, 0, {2, 40, 50, 1}, true, true},
         {Do::Track, kFieldTrackbar, 100, TB_THUMBTRACK, {2, 100, 50, 1}, true, true},
         {Do::Track, kFieldTrackbar, 100, TB_ENDTRACK, {2, 100, 50, 1}, true, false},
         {Do::Track, kFrameTrackbar, 7, TB_LINEDOWN, {2, 100, 7, 1}, true, true},
         {Do::Track, kFrameTrackbar, 9, TB_THUMBPOSITION, {2, 100, 7, 1}, true, false},
         {Do::Close, 0, 0, 0, {2, 40, 50, 1}, true, false},
     }},
    {"Button1014AppliedIsMethod13",
     kStart,
     {
         {Do::Click, 1014, 0, 0, {2, 40, 50, 1}, true, true},
         {Do::Apply, 0, 0, 0, {13, 40, 50, 1}, false, false},
         {Do::Close, 0, 0, 0, {13, 40, 50, 1}, false, false},
     }},
    {"MethodAndDisplayClosedWithoutApplyStayUnchanged",
     kStart,
     {
         {Do::Click, 1014, 0, 0, {2, 40, 50, 1}, true, true},
         {Do::Click, 1021, 0, 0, {2, 40, 50, 1}, true, true},
         {Do::Close, 0, 0, 0, {2, 40, 50, 1}, true, false},
     }},
    {"DisplayChoiceApplied",
     kStart,
     {
         {Do::Click, 1023, 0, 0, {2, 40, 50, 1}, true, true},
         {Do::Apply, 0, 0, 0, {2, 40, 50, 2}, false, false},
         {Do::Close, 0, 0, 0, {2, 40, 50, 2}, false, false},
     }},
    {"CheckedButtonClickedAgainStillDirty",
     kStart,
     {
         {Do::Click, 1003, 0, 0, {2, 40, 50, 1}, true, true},
         {Do::Apply, 0, 0, 0, {2, 40, 50, 1}, false, false},
         {Do::Click, 1022, 0, 0, {2, 40, 50, 1}, true, true},
     }},
    {"ResetThenClose",
     kStart,
     {
         {Do::Reset, 0, 0, 0, {2, 32, 32, 1}, true, true},
         {Do::Close, 0, 0, 0, {2, 40, 50, 1}, true, false},
     }},
    {"ResetThenApply",
     kStart,
     {
         {Do::Click, 1016, 0, 0, {2, 40, 50, 1}, true, true},
         {Do::Reset, 0, 0, 0, {2, 32, 32, 1}, true, true},
         {Do::Apply, 0, 0, 0, {15, 32, 32, 0}, false, false},
         {Do::Close, 0, 0, 0, {15, 32, 32, 0}, false, false},
     }},
    {"ApplyMoveClose",
     kStart,
     {
         {Do::Track, kFieldTrackbar, 90, TB_PAGEDOWN, {2, 90, 50, 1}, true, true},
         {Do::Apply, 0, 0, 0, {2, 90, 50, 1}, false, false},
         {Do::Apply, 0, 0, 0, {2, 90, 50, 1}, false, false},
         {Do::Track, kFrameTrackbar, 10, TB_LINEUP, {2, 90, 10, 1}, true, true},
         {Do::Track, kFieldTrackbar, 255, TB_BOTTOM, {2, 255, 10, 1}, true, true},
         {Do::Close, 0, 0, 0, {2, 90, 50, 1}, true, false},
     }},
    {"ReactivationShowsFilterValuesAndClosingNoLongerUndoes",
     kStart,
     {
         {Do::Track, kFieldTrackbar, 90, TB_TOP, {2, 90, 50, 1}, true, true},
         {Do::Click, 1010, 0, 0, {2, 90, 50, 1}, true, true},
         {Do::Deactivate, 0, 0, 0, {2, 90, 50, 1}, true, false},
         {Do::Activate, 0, 0, 0, {2, 90, 50, 1}, true, false},
         {Do::Track, kFrameTrackbar, 60, TB_PAGEUP, {2, 90, 60, 1}, true, true},
         {Do::Close, 0, 0, 0, {2, 90, 50, 1}, true, false},
     }},
    {"ReactivationAfterApply",
     {0, 0, 255, 3},
     {
         {Do::Click, 1007, 0, 0, {0, 0, 255, 3}, true, true},
         {Do::Apply, 0, 0, 0, {6, 0, 255, 3}, false, false},
         {Do::Deactivate, 0, 0, 0, {6, 0, 255, 3}, false, false},
         {Do::Activate, 0, 0, 0, {6, 0, 255, 3}, false, false},
         {Do::Close, 0, 0, 0, {6, 0, 255, 3}, false, false},
     }},
};

// Shown by name in test listings (no bytes, no addresses).
void PrintTo(const Scenario& scenario, std::ostream* out) {
    *out << scenario.name;
}

class PageScenario : public PageTest, public ::testing::WithParamInterface<Scenario> {};

TEST_P(PageScenario, FilterFollowsTheUser) {
    const Scenario& scenario = GetParam();
    WriteValues(settings_.get(), scenario.start);
    Connect();
    ASSERT_EQ(S_OK, Activate());
    ExpectDialogShows(dialog_, scenario.start);
    EXPECT_FALSE(PageDirty());
    int status_changes = 0;
    int index = 0;
    for (const Step& step : scenario.steps) {
        SCOPED_TRACE("step " + std::to_string(index++));
        switch (step.what) {
            case Do::Click:
                Click(step.control);
                break;
            case Do::Track:
                Track(step.control, step.position, step.code);
                break;
            case Do::Reset:
                Click(kReset);
                EXPECT_EQ(TrackbarPosition(dialog_, kFieldTrackbar), 32);
                EXPECT_EQ(TrackbarPosition(dialog_, kFrameTrackbar), 32);
                EXPECT_EQ(CheckedButtons(dialog_, 1021, 1024), std::vector<int>{1021});
                break;
            case Do::Apply:
                EXPECT_EQ(S_OK, page_->Apply());
                break;
            case Do::Deactivate:
                Deactivate();
                break;
            case Do::Activate:
                ASSERT_EQ(S_OK, Activate());
                ExpectDialogShows(dialog_, step.filter);
                break;
            case Do::Close:
                Close();
                break;
        }
        if (step.tells_site) ++status_changes;
        EXPECT_EQ(FilterValues(), step.filter);
        EXPECT_EQ(PageDirty(), step.dirty);
        EXPECT_EQ(site_.status_changes(), status_changes);
    }
    EXPECT_EQ(site_.other_status_changes(), 0);
}

INSTANTIATE_TEST_SUITE_P(Page, PageScenario, ::testing::ValuesIn(kScenarios),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Every scroll code of both trackbars ----------------------------------

struct ScrollCase {
    int trackbar;
    WORD code;
    bool moves;  // a step: the filter gets both positions at once
};

std::vector<ScrollCase> AllScrollCases() {
    std::vector<ScrollCase> cases;
    for (int trackbar : {kFieldTrackbar, kFrameTrackbar}) {
        for (WORD code = TB_LINEUP; code <= TB_ENDTRACK; ++code) {
            cases.push_back({trackbar, code, code != TB_THUMBPOSITION && code != TB_ENDTRACK});
        }
    }
    return cases;
}

void PrintTo(const ScrollCase& c, std::ostream* out) {
    *out << "trackbar " << c.trackbar << ", scroll code " << c.code;
}

class PageScrollCode : public PageTest, public ::testing::WithParamInterface<ScrollCase> {};

TEST_P(PageScrollCode, StepsSendBothPositionsAndReleasesNothing) {
    const ScrollCase& c = GetParam();
    const Values start{0, 40, 50, 0};
    WriteValues(settings_.get(), start);
    Connect();
    ASSERT_EQ(S_OK, Activate());
    const int other = c.trackbar == kFieldTrackbar ? kFrameTrackbar : kFieldTrackbar;
    // The other trackbar moved without telling anyone: its position still
    // reaches the filter with the next step of this one.
    SendMessageW(Control(other), TBM_SETPOS, TRUE, 77);
    Track(c.trackbar, 99, c.code);
    Values expected = start;
    if (c.moves) {
        expected.field_threshold = c.trackbar == kFieldTrackbar ? 99 : 77;
        expected.frame_threshold = c.trackbar == kFrameTrackbar ? 99 : 77;
    }
    EXPECT_EQ(FilterValues(), expected);
    EXPECT_EQ(PageDirty(), c.moves);
    EXPECT_EQ(site_.status_changes(), c.moves ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Page, PageScrollCode, ::testing::ValuesIn(AllScrollCases()),
                         [](const auto& info) {
                             return std::string(info.param.trackbar == kFieldTrackbar ? "Field"
                                                                                      : "Frame") +
                                    "Code" + std::to_string(info.param.code);
                         });

// --- The real trackbar under the keyboard and the mouse -------------------

struct KeyCase {
    const char* name;
    UINT key;
};

const KeyCase kKeys[] = {
    {"Right", VK_RIGHT},  {"Left", VK_LEFT}, {"PageDown", VK_NEXT},
    {"PageUp", VK_PRIOR}, {"Home", VK_HOME}, {"End", VK_END},
};

void PrintTo(const KeyCase& key, std::ostream* out) {
    *out << key.name;
}

class PageKey : public PageTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(PageKey, EveryKeyStepReachesTheFilterAndTheKeyReleaseNothing) {
    WriteValues(settings_.get(), {0, 100, 100, 0});
    Connect();
    ASSERT_EQ(S_OK, Activate());
    for (int trackbar : {kFieldTrackbar, kFrameTrackbar}) {
        SCOPED_TRACE(trackbar);
        HWND control = Control(trackbar);
        const int before = site_.status_changes();
        SendMessageW(control, WM_KEYDOWN, GetParam().key, 1);
        PumpMessages();
        const int position = TrackbarPosition(dialog_, trackbar);
        EXPECT_NE(position, 100);
        const Values values = FilterValues();
        EXPECT_EQ(int(trackbar == kFieldTrackbar ? values.field_threshold : values.frame_threshold),
                  position);
        EXPECT_EQ(site_.status_changes(), before + 1);
        // The release sends TB_ENDTRACK, which changes nothing.
        SendMessageW(control, WM_KEYUP, GetParam().key, 0xC0000001);
        PumpMessages();
        EXPECT_EQ(FilterValues(), values);
        EXPECT_EQ(site_.status_changes(), before + 1);
        EXPECT_TRUE(PageDirty());
    }
}

INSTANTIATE_TEST_SUITE_P(Page, PageKey, ::testing::ValuesIn(kKeys),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PageTest, DraggingTheThumbChangesTheFilterWhileMovingAndReleasingChangesNothing) {
    WriteValues(settings_.get(), {0, 32, 32, 0});
    Connect();
    ASSERT_EQ(S_OK, Activate());
    HWND control = Control(kFrameTrackbar);
    RECT thumb{};
    SendMessageW(control, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
    const int x = (thumb.left + thumb.right) / 2, y = (thumb.top + thumb.bottom) / 2;
    SendMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    int moves = 0;
    for (int dx : {10, 25, 40}) {
        SendMessageW(control, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x + dx, y));
        PumpMessages();
        ++moves;
        const int position = TrackbarPosition(dialog_, kFrameTrackbar);
        EXPECT_GT(position, 32) << dx;
        EXPECT_EQ(int(FilterValues().frame_threshold), position) << dx;
        EXPECT_EQ(site_.status_changes(), moves) << dx;
    }
    const Values dragged = FilterValues();
    SendMessageW(control, WM_LBUTTONUP, 0, MAKELPARAM(x + 40, y));
    PumpMessages();
    EXPECT_EQ(FilterValues(), dragged);
    EXPECT_EQ(site_.status_changes(), moves);
    Close();
    EXPECT_EQ(FilterValues(), (Values{0, 32, 32, 0}));
}

// --- A fresh activation ----------------------------------------------------

class PageFreshActivation : public PageTest, public ::testing::WithParamInterface<Values> {};

TEST_P(PageFreshActivation, ShowsExactlyTheFilterValues) {
    WriteValues(settings_.get(), GetParam());
    Connect();
    ASSERT_EQ(S_OK, Activate());
    ExpectDialogShows(dialog_, GetParam());
    EXPECT_TRUE(IsWindowVisible(dialog_));
    EXPECT_FALSE(PageDirty());
    EXPECT_EQ(site_.status_changes(), 0);
    EXPECT_EQ(FilterValues(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Page, PageFreshActivation,
                         ::testing::Values(Values{0, 0, 0, 0},
                                           Values{quarv::kMethodCount - 1, 255, 255, 3},
                                           Values{13, 32, 200, 2}, Values{4, 1, 254, 1},
                                           Values{5, 32, 32, 0}));

// --- The framework's protocol ---------------------------------------------

TEST_F(PageTest, SetObjectsTakesOneObjectOrNone) {
    IUnknown* two[] = {filter_.get(), filter_.get()};
    EXPECT_EQ(E_UNEXPECTED, page_->SetObjects(2, two));
    EXPECT_EQ(E_POINTER, page_->SetObjects(1, nullptr));
    IUnknown* none[] = {nullptr};
    EXPECT_EQ(E_POINTER, page_->SetObjects(1, none));
    EXPECT_EQ(S_OK, page_->SetObjects(0, nullptr));
}

TEST_F(PageTest, ActivateNeedsAnObjectAndNoDialog) {
    EXPECT_EQ(E_UNEXPECTED, Activate());
    EXPECT_EQ(nullptr, dialog_);
    Connect();
    RECT rect{0, 0, 10, 10};
    EXPECT_EQ(E_POINTER, page_->Activate(host_.handle(), nullptr, FALSE));
    ASSERT_EQ(S_OK, Activate());
    ASSERT_NE(nullptr, dialog_);
    EXPECT_EQ(GetParent(dialog_), host_.handle());
    EXPECT_EQ(E_UNEXPECTED, page_->Activate(host_.handle(), &rect, FALSE));
    // Move and Show address the one dialog.
    RECT moved{5, 7, 5 + page_size_.cx, 7 + page_size_.cy};
    EXPECT_EQ(S_OK, page_->Move(&moved));
    RECT where{};
    GetWindowRect(dialog_, &where);
    MapWindowPoints(nullptr, host_.handle(), reinterpret_cast<POINT*>(&where), 2);
    EXPECT_EQ(where.left, 5);
    EXPECT_EQ(where.top, 7);
    EXPECT_EQ(S_OK, page_->Show(SW_HIDE));
    EXPECT_FALSE(IsWindowVisible(dialog_));
    EXPECT_EQ(S_OK, page_->Show(SW_SHOW));
    EXPECT_TRUE(IsWindowVisible(dialog_));
    HWND dialog = dialog_;
    Deactivate();
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_EQ(E_UNEXPECTED, page_->Deactivate());
    EXPECT_EQ(E_UNEXPECTED, page_->Show(SW_SHOW));
    EXPECT_EQ(E_UNEXPECTED, page_->Move(&rect));
}

TEST_F(PageTest, ActivationFillsTheHostRectangle) {
    Connect();
    ASSERT_EQ(S_OK, Activate());
    RECT client{};
    GetClientRect(dialog_, &client);
    EXPECT_EQ(client.right, page_size_.cx);
    EXPECT_EQ(client.bottom, page_size_.cy);
}

TEST_F(PageTest, ApplyNeedsAnObjectAndAPageSite) {
    WriteValues(settings_.get(), kStart);
    EXPECT_EQ(E_UNEXPECTED, page_->Apply());
    Connect();
    ASSERT_EQ(S_OK, Activate());
    Click(1014);
    ASSERT_EQ(S_OK, page_->SetPageSite(nullptr));
    EXPECT_EQ(E_UNEXPECTED, page_->Apply());
    EXPECT_TRUE(PageDirty());
    EXPECT_EQ(FilterValues(), kStart);
    // Without a site the page still becomes dirty, and tells no one.
    Click(1015);
    EXPECT_EQ(site_.status_changes(), 1);
    ASSERT_EQ(S_OK, page_->SetPageSite(&site_));
    EXPECT_EQ(E_UNEXPECTED, page_->SetPageSite(&site_));
    EXPECT_EQ(S_OK, page_->Apply());
    EXPECT_EQ(FilterValues(), (Values{14, 40, 50, 1}));
}

// Auto is chosen like the method: on apply. The line beside it names the
// method the filter converts with now (with auto on and no stream, the one
// auto picks for a frame nothing is known of), the method buttons still
// choose the method of auto off.
TEST_F(PageTest, AutoReachesTheFilterOnApplyAndTheLineNamesTheMethodInUse) {
    ComPtr<IConversionSettings2> filter;
    ASSERT_EQ(S_OK, filter_.As(IID_IConversionSettings2, &filter));
    WriteValues(settings_.get(), kStart);
    Connect();
    ASSERT_EQ(S_OK, Activate());
    const auto line = [&] {
        wchar_t text[128] = {};
        GetDlgItemTextW(dialog_, 1026, text, 128);
        return std::wstring(text);
    };
    const auto label = [](uint32_t method) {
        const quarv::MethodDescription& m = quarv::method_description(method);
        std::wstring text = L"in use: ";
        for (const char* c = m.label; *c; ++c) text += wchar_t(*c);
        text += L" (";
        for (const char* c = m.column; *c; ++c) text += wchar_t(*c);
        return text + L")";
    };
    EXPECT_EQ(SendMessageW(Control(1025), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(line(), label(kStart.method));

    Click(1025);
    EXPECT_TRUE(PageDirty());
    uint32_t on = 99;
    ASSERT_EQ(S_OK, filter->GetAutoMethod(&on));
    EXPECT_EQ(on, 0u) << "not before apply";
    ASSERT_EQ(S_OK, page_->Apply());
    ASSERT_EQ(S_OK, filter->GetAutoMethod(&on));
    EXPECT_EQ(on, 1u);
    EXPECT_EQ(FilterValues(), kStart) << "the method of auto off stays";
    EXPECT_EQ(line(), label(quarv::auto_method(quarv::FrameKind::unknown)));

    // Off again, and closed without applying: auto stays on.
    Click(1025);
    Close();
    ASSERT_EQ(S_OK, filter->GetAutoMethod(&on));
    EXPECT_EQ(on, 1u);
}

// A settings object without IConversionSettings2 gets a page whose auto
// check box cannot be used.
TEST_F(PageTest, AutoIsDisabledForAnObjectWithoutIt) {
    RecordingSettings older;
    IUnknown* objects[] = {&older};
    ASSERT_EQ(S_OK, page_->SetObjects(1, objects));
    ASSERT_EQ(S_OK, Activate());
    EXPECT_FALSE(IsWindowEnabled(Control(1025)));
    Close();
}

TEST_F(PageTest, PageInfoHasTheTitleAndTheDialogSizeInPixels) {
    PROPPAGEINFO info{};
    ASSERT_EQ(S_OK, page_->GetPageInfo(&info));
    ASSERT_NE(info.pszTitle, nullptr);
    EXPECT_EQ(std::wstring(info.pszTitle), L"QUARV Configuration");
    CoTaskMemFree(info.pszTitle);
    EXPECT_EQ(info.cb, sizeof(PROPPAGEINFO));
    EXPECT_EQ(info.pszDocString, nullptr);
    EXPECT_EQ(info.pszHelpFile, nullptr);
    EXPECT_EQ(E_POINTER, page_->GetPageInfo(nullptr));
    Connect();
    ASSERT_EQ(S_OK, Activate());
    RECT units{0, 0, 326, 124};
    ASSERT_TRUE(MapDialogRect(dialog_, &units));
    EXPECT_EQ(info.size.cx, units.right);
    EXPECT_EQ(info.size.cy, units.bottom);
    EXPECT_GT(info.size.cx, 326);
}

TEST_F(PageTest, ReleasingAnActivePageClosesItLikeTheFrame) {
    WriteValues(settings_.get(), kStart);
    Connect();
    ASSERT_EQ(S_OK, Activate());
    Track(kFieldTrackbar, 200, TB_THUMBTRACK);
    EXPECT_EQ(FilterValues(), (Values{2, 200, 50, 1}));
    HWND dialog = dialog_;
    page_.reset();
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_EQ(FilterValues(), kStart);
    EXPECT_EQ(site_.references(), 1u);
}

// --- Against a settings object that records every call ---------------------

class PageOnRecordingSettings : public PageTest {
  protected:
    void ConnectTo(IUnknown* object, HRESULT expected = S_OK) {
        IUnknown* objects[] = {object};
        ASSERT_EQ(expected, page_->SetObjects(1, objects));
    }
    RecordingSettings recording_;
};

TEST_F(PageOnRecordingSettings, DisconnectionWithoutActivationSendsNothing) {
    ConnectTo(&recording_);
    EXPECT_EQ(recording_.references(), 2u);
    ASSERT_EQ(S_OK, page_->SetObjects(0, nullptr));
    EXPECT_TRUE(recording_.calls.empty());
    EXPECT_EQ(recording_.references(), 1u);
}

TEST_F(PageOnRecordingSettings, ApplyOfACleanPageSendsNothing) {
    ConnectTo(&recording_);
    ASSERT_EQ(S_OK, Activate());
    recording_.calls.clear();
    EXPECT_EQ(S_OK, page_->Apply());
    EXPECT_TRUE(recording_.calls.empty());
}

TEST_F(PageOnRecordingSettings, ApplySendsMethodThenDisplayModeOnly) {
    recording_.values = {1, 40, 50, 0};
    ConnectTo(&recording_);
    ASSERT_EQ(S_OK, Activate());
    Click(1013);
    Click(1024);
    recording_.calls.clear();
    EXPECT_EQ(S_OK, page_->Apply());
    EXPECT_EQ(recording_.calls, (std::vector<std::string>{"SetMethod(12)", "SetDisplayMode(3)"}));
    Close();
    EXPECT_EQ(recording_.calls,
              (std::vector<std::string>{"SetMethod(12)", "SetDisplayMode(3)",
                                        "SetFieldThreshold(40)", "SetFrameThreshold(50)"}));
}

TEST_F(PageOnRecordingSettings, FailedGettersLeaveTheirControlsAndAreNotRestored) {
    recording_.values = {9, 11, 70, 2};
    recording_.fail_get_method = true;
    recording_.fail_get_field_threshold = true;
    ConnectTo(&recording_);
    ASSERT_EQ(S_OK, Activate());
    EXPECT_TRUE(CheckedButtons(dialog_, 1001, 1016).empty());
    EXPECT_EQ(TrackbarPosition(dialog_, kFieldTrackbar), 0);
    EXPECT_EQ(TrackbarPosition(dialog_, kFrameTrackbar), 70);
    EXPECT_EQ(CheckedButtons(dialog_, 1021, 1024), std::vector<int>{1023});
    recording_.calls.clear();
    Close();
    EXPECT_EQ(recording_.calls, std::vector<std::string>{"SetFrameThreshold(70)"});
}

TEST_F(PageOnRecordingSettings, ASecondConnectionClosesTheFirst) {
    recording_.values = {0, 40, 50, 0};
    ConnectTo(&recording_);
    ASSERT_EQ(S_OK, Activate());
    Track(kFieldTrackbar, 90, TB_LINEDOWN);
    Deactivate();
    RecordingSettings second;
    ConnectTo(&second);
    EXPECT_EQ(recording_.values, (Values{0, 40, 50, 0}));
    EXPECT_EQ(recording_.references(), 1u);
    EXPECT_EQ(second.references(), 2u);
    ASSERT_EQ(S_OK, page_->SetObjects(0, nullptr));
    EXPECT_EQ(second.references(), 1u);
}

TEST_F(PageOnRecordingSettings, AnObjectWithoutSettingsGivesAnInertPage) {
    PlainObject plain;
    ConnectTo(&plain, E_NOINTERFACE);
    EXPECT_EQ(plain.references(), 1u);
    ASSERT_EQ(S_OK, Activate());
    ASSERT_NE(dialog_, nullptr);
    EXPECT_TRUE(IsWindowVisible(dialog_));
    int controls = 0, enabled = 0;
    for (HWND child = GetWindow(dialog_, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        ++controls;
        if (IsWindowEnabled(child)) ++enabled;
    }
    EXPECT_EQ(controls, 34) << "the layout's 32 and auto's two";
    EXPECT_EQ(enabled, 0);
    EXPECT_TRUE(CheckedButtons(dialog_, 1001, 1024).empty());
    // Whatever reaches the dialog, nothing happens.
    SendMessageW(dialog_, WM_COMMAND, MAKEWPARAM(1014, BN_CLICKED),
                 reinterpret_cast<LPARAM>(Control(1014)));
    SendMessageW(dialog_, WM_COMMAND, MAKEWPARAM(kReset, BN_CLICKED),
                 reinterpret_cast<LPARAM>(Control(kReset)));
    Track(kFieldTrackbar, 5, TB_THUMBTRACK);
    EXPECT_FALSE(PageDirty());
    EXPECT_EQ(site_.status_changes(), 0);
    EXPECT_EQ(S_OK, page_->Apply());
    Deactivate();
    EXPECT_EQ(S_OK, page_->SetObjects(0, nullptr));
}

// --- Module --------------------------------------------------------------

TEST(PageModule, TheModuleStaysWhileAPageLives) {
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    {
        QuarvModule module;
        ASSERT_TRUE(module.loaded());
        ComPtr<IPropertyPage> page;
        ASSERT_EQ(S_OK,
                  module.Create(CLSID_ConverterPropertyPage, IID_IPropertyPage, page.put_void()));
        EXPECT_EQ(S_FALSE, module.CanUnloadNow());
        ComPtr<IUnknown> unknown;
        EXPECT_EQ(S_OK, page.As(IID_IUnknown, &unknown));
        unknown.reset();
        page.reset();
        EXPECT_EQ(S_OK, module.CanUnloadNow());
    }
    CoUninitialize();
}

// The tests' filters keep out of the real settings key: what lets page tests
// run beside the registry tests.
bool StoredMethod(DWORD* value) {
    DWORD size = sizeof(*value);
    return RegGetValueW(HKEY_CURRENT_USER, L"Software\\Vomb\\quarv", L"quarv_func", RRF_RT_DWORD,
                        nullptr, value, &size) == ERROR_SUCCESS;
}

TEST(PagePrivateCurrentUser, FiltersSaveUnderTheTestsOwnKey) {
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    DWORD real_before = 0;
    const bool real_existed = StoredMethod(&real_before);
    const uint32_t chosen = real_existed ? (real_before + 1) % quarv::kMethodCount : 9;
    {
        PrivateCurrentUser current_user;
        ASSERT_TRUE(current_user.ok());
        QuarvModule module;
        ASSERT_TRUE(module.loaded());
        {
            ComPtr<IConversionSettings> settings;
            ASSERT_EQ(S_OK, module.Create(CLSID_ConverterFilter, IID_IConversionSettings,
                                          settings.put_void()));
            EXPECT_EQ(ReadValues(settings.get()), (Values{0, 32, 32, 0}));  // nothing stored yet
            ASSERT_EQ(S_OK, settings->SetMethod(chosen));
        }
        DWORD saved = 0;
        ASSERT_TRUE(StoredMethod(&saved));
        EXPECT_EQ(saved, chosen);
    }
    DWORD real_after = 0;
    EXPECT_EQ(StoredMethod(&real_after), real_existed);
    EXPECT_EQ(real_after, real_before);
    CoUninitialize();
}

// --- The dialog template -----------------------------------------------------

struct TemplateItem {
    const wchar_t* window_class;
    int id;
    const wchar_t* text;
    short x, y, cx, cy;
    DWORD style;  // besides WS_CHILD | WS_VISIBLE
};

constexpr DWORD kRadio = BS_AUTORADIOBUTTON;
constexpr DWORD kTrackbar = TBS_HORZ | TBS_BOTH | TBS_NOTICKS | WS_TABSTOP;

const TemplateItem kTemplate[] = {
    {L"Button", -1, L"Conversion method selection", 6, 6, 204, 96, BS_GROUPBOX},
    {L"Static", -1, L"Progressive", 18, 18, 38, 8, SS_LEFT | WS_GROUP},
    {L"Static", -1, L"Interlaced", 78, 18, 34, 8, SS_LEFT | WS_GROUP},
    {L"Button", 1001, L"1sample", 18, 30, 42, 10, kRadio | WS_GROUP | WS_TABSTOP},
    {L"Button", 1002, L"2samples", 18, 41, 45, 10, kRadio},
    {L"Button", 1003, L"4samples", 18, 54, 45, 10, kRadio},
    {L"Button", 1004, L"6samples", 18, 65, 45, 10, kRadio},
    {L"Button", 1005, L"2s+luma", 18, 78, 43, 10, kRadio},
    {L"Button", 1006, L"1sample", 78, 30, 42, 10, kRadio | WS_TABSTOP},
    {L"Button", 1007, L"2samples", 78, 42, 45, 10, kRadio},
    {L"Button", 1008, L"2samples(alt)", 138, 42, 59, 10, kRadio},
    {L"Button", 1009, L"4samples", 78, 54, 45, 10, kRadio},
    {L"Button", 1010, L"4samples(alt)", 138, 54, 59, 10, kRadio},
    {L"Button", 1011, L"6samples", 78, 66, 45, 10, kRadio},
    {L"Button", 1012, L"6samples(alt)", 138, 66, 59, 10, kRadio},
    {L"Button", 1013, L"2s+luma", 78, 78, 43, 10, kRadio},
    {L"Button", 1014, L"2s+luma(alt)", 138, 78, 57, 10, kRadio},
    {L"Button", 1015, L"2s+f_adapt", 78, 90, 54, 10, kRadio},
    {L"Button", 1016, L"2s+f_adapt(alt)", 138, 90, 67, 10, kRadio},
    {L"Button", -1, L"f_adaptive settings", 216, 6, 102, 96, BS_GROUPBOX},
    {L"Static", -1, L"display", 222, 18, 30, 12, SS_CENTER | SS_CENTERIMAGE | WS_GROUP},
    {L"Button", 1020, L"reset", 276, 18, 30, 12, BS_PUSHBUTTON | WS_TABSTOP},
    {L"Button", 1021, L"hide", 228, 36, 29, 10, kRadio | WS_GROUP | WS_TABSTOP},
    {L"Button", 1022, L"both", 228, 48, 31, 10, kRadio},
    {L"Button", 1023, L"frame diff", 264, 36, 47, 10, kRadio},
    {L"Button", 1024, L"field diff", 264, 48, 42, 10, kRadio},
    {L"Static", -1, L"frame", 222, 67, 18, 8, SS_LEFT | WS_GROUP},
    {L"msctls_trackbar32", 1019, L"", 246, 66, 66, 12, kTrackbar},
    {L"Static", -1, L"0", 250, 78, 8, 8, SS_LEFT | WS_GROUP},
    {L"Static", -1, L"255", 301, 78, 13, 8, SS_LEFT | WS_GROUP},
    {L"Static", -1, L"field", 223, 89, 18, 8, SS_LEFT | WS_GROUP},
    {L"msctls_trackbar32", 1018, L"", 246, 88, 66, 12, kTrackbar},
    {L"Button", 1025, L"Auto (from the stream)", 12, 108, 96, 10,
     BS_AUTOCHECKBOX | WS_GROUP | WS_TABSTOP},
    {L"Static", 1026, L"", 112, 109, 206, 8, SS_LEFT | WS_GROUP},
};

// Reads an extended dialog template.
class TemplateReader {
  public:
    explicit TemplateReader(const BYTE* data, size_t size) : data_(data), size_(size) {}
    bool ok() const { return ok_; }
    WORD Word() { return Read<WORD>(); }
    DWORD Dword() { return Read<DWORD>(); }
    short Short() { return Read<short>(); }
    BYTE Byte() { return Read<BYTE>(); }
    // A string, or an ordinal (0xFFFF n) given as "#n".
    std::wstring StringOrOrdinal() {
        WORD first = Word();
        if (first == 0xFFFF) return L"#" + std::to_wstring(Word());
        std::wstring text;
        for (WORD c = first; ok_ && c; c = Word()) text += static_cast<wchar_t>(c);
        return text;
    }
    void AlignDword() { offset_ = (offset_ + 3) & ~size_t(3); }
    void Skip(size_t bytes) { offset_ += bytes; }

  private:
    template <class T>
    T Read() {
        T value{};
        if (offset_ + sizeof(T) > size_) {
            ok_ = false;
            return value;
        }
        memcpy(&value, data_ + offset_, sizeof(T));
        offset_ += sizeof(T);
        return value;
    }
    const BYTE* data_;
    size_t size_;
    size_t offset_ = 0;
    bool ok_ = true;
};

std::wstring ClassName(const std::wstring& raw) {
    if (raw == L"#128") return L"button";
    if (raw == L"#130") return L"static";
    std::wstring lower = raw;
    for (auto& c : lower) c = static_cast<wchar_t>(towlower(c));
    return lower;
}

TEST(PageTemplate, DialogFiveHoldsTheLayoutControlByControl) {
    QuarvModule module;
    ASSERT_TRUE(module.loaded());
    HRSRC found = FindResourceW(module.handle(), MAKEINTRESOURCEW(5), MAKEINTRESOURCEW(5));
    ASSERT_NE(found, nullptr);
    const auto* data = static_cast<const BYTE*>(LockResource(LoadResource(module.handle(), found)));
    ASSERT_NE(data, nullptr);
    TemplateReader in(data, SizeofResource(module.handle(), found));
    EXPECT_EQ(in.Word(), 1);       // version
    EXPECT_EQ(in.Word(), 0xFFFF);  // extended template
    in.Dword();                    // help identifier
    EXPECT_EQ(in.Dword(), 0u);     // extended style
    EXPECT_EQ(in.Dword(), DWORD(WS_CHILD | WS_SYSMENU | DS_SETFONT | DS_FIXEDSYS));
    const WORD count = in.Word();
    EXPECT_EQ(count, std::size(kTemplate));
    EXPECT_EQ(in.Short(), 0);
    EXPECT_EQ(in.Short(), 0);
    EXPECT_EQ(in.Short(), 326);
    EXPECT_EQ(in.Short(), 124);
    EXPECT_EQ(in.StringOrOrdinal(), L"");  // menu
    EXPECT_EQ(in.StringOrOrdinal(), L"");  // class
    EXPECT_EQ(in.StringOrOrdinal(), L"");  // caption
    EXPECT_EQ(in.Word(), 8);               // points
    EXPECT_EQ(in.Word(), 400);             // weight
    EXPECT_EQ(in.Byte(), 0);               // italic
    EXPECT_EQ(in.Byte(), DEFAULT_CHARSET);
    EXPECT_EQ(in.StringOrOrdinal(), L"MS Shell Dlg");
    ASSERT_TRUE(in.ok());
    ASSERT_EQ(count, std::size(kTemplate));
    for (const TemplateItem& item : kTemplate) {
        SCOPED_TRACE(std::to_string(&item - kTemplate + 1));
        in.AlignDword();
        in.Dword();  // help identifier
        EXPECT_EQ(in.Dword(), 0u);
        EXPECT_EQ(in.Dword(), item.style | WS_CHILD | WS_VISIBLE);
        EXPECT_EQ(in.Short(), item.x);
        EXPECT_EQ(in.Short(), item.y);
        EXPECT_EQ(in.Short(), item.cx);
        EXPECT_EQ(in.Short(), item.cy);
        EXPECT_EQ(static_cast<int>(in.Dword()), item.id);
        EXPECT_EQ(ClassName(in.StringOrOrdinal()), ClassName(item.window_class));
        EXPECT_EQ(in.StringOrOrdinal(), item.text);
        in.Skip(in.Word());  // creation data
        ASSERT_TRUE(in.ok());
    }
}

}  // namespace
}  // namespace quarv_test
