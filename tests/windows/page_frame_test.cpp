// The page inside the platform's own property frame (OleCreatePropertyFrame)
// for a live filter: the frame creates the page by its class identifier
// (served by quarv.ax's class object, registered for this process), shows it,
// and a second thread acts as the user while the modal frame runs.
//
// With QUARV_PAGE_HOLD set to a directory, the frame is held open after it
// appeared: the test writes "open" there and waits (at most a minute) for a
// file "done" before it goes on, so that a screenshot can be taken
// (tests/windows/page_screenshot.sh).
#include <windows.h>
#include <commctrl.h>
#include <ocidl.h>
#include <olectl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "settings/class_ids.h"
#include "settings/conversion_settings.h"
#include "tests/windows/page_support.h"

namespace quarv_test {
namespace {

struct FrameWindows {
    HWND frame = nullptr;
    HWND page = nullptr;  // the page's dialog inside the frame
};

BOOL CALLBACK FindPageIn(HWND window, LPARAM found) {
    // The page's dialog is the parent of its "2s+luma(alt)" button.
    HWND button = GetDlgItem(window, 1014);
    wchar_t text[32] = {};
    if (button && GetWindowTextW(button, text, 32) && std::wstring(text) == L"2s+luma(alt)") {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK FindFrame(HWND window, LPARAM result) {
    auto* windows = reinterpret_cast<FrameWindows*>(result);
    if (!IsWindowVisible(window)) return TRUE;
    HWND page = nullptr;
    EnumChildWindows(window, FindPageIn, reinterpret_cast<LPARAM>(&page));
    if (!page || !IsWindowVisible(page)) return TRUE;
    windows->frame = window;
    windows->page = page;
    return FALSE;
}

// Waits for the frame of thread to show the page.
FrameWindows WaitForFrame(DWORD thread, DWORD timeout_ms) {
    FrameWindows windows;
    for (DWORD waited = 0; waited < timeout_ms; waited += 50) {
        EnumThreadWindows(thread, FindFrame, reinterpret_cast<LPARAM>(&windows));
        if (windows.page) break;
        Sleep(50);
    }
    return windows;
}

BOOL CALLBACK CloseWindow(HWND window, LPARAM) {
    PostMessageW(window, WM_CLOSE, 0, 0);
    return TRUE;
}

bool FileExists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A frame for the filter, run on this thread while user runs on another with
// the frame's windows. The user acts by sending messages to the page and
// closes the frame with the button it returns (IDOK or IDCANCEL).
class PageFrameTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(S_OK, OleInitialize(nullptr));
        ole_ = true;
        ASSERT_TRUE(current_user_.ok());
        ASSERT_TRUE(module_.loaded());
        ASSERT_EQ(S_OK, module_.Create(CLSID_ConverterFilter, IID_IUnknown, filter_.put_void()));
        ASSERT_EQ(S_OK, filter_.As(IID_IConversionSettings, &settings_));
        ComPtr<IUnknown> class_object;
        ASSERT_EQ(S_OK, module_.GetClassObject(CLSID_ConverterPropertyPage, IID_IUnknown,
                                               class_object.put_void()));
        ASSERT_EQ(S_OK,
                  CoRegisterClassObject(CLSID_ConverterPropertyPage, class_object.get(),
                                        CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &registration_));
    }

    void TearDown() override {
        if (registration_) CoRevokeClassObject(registration_);
        settings_.reset();
        filter_.reset();
        if (ole_) OleUninitialize();
    }

    HRESULT RunFrame(const std::function<int(const FrameWindows&)>& user) {
        const DWORD thread = GetCurrentThreadId();
        std::atomic<bool> found{false};
        std::thread helper([&] {
            FrameWindows windows = WaitForFrame(thread, 30000);
            if (!windows.page) {
                EnumThreadWindows(thread, CloseWindow, 0);
                return;
            }
            found = true;
            Hold();
            int button = user(windows);
            PostMessageW(windows.frame, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
        });
        IUnknown* objects[] = {filter_.get()};
        CLSID pages[] = {CLSID_ConverterPropertyPage};
        HRESULT hr = OleCreatePropertyFrame(nullptr, 20, 20, L"quarv to YUY2 converter", 1, objects,
                                            1, pages, LOCALE_USER_DEFAULT, 0, nullptr);
        helper.join();
        EXPECT_TRUE(found) << "the frame never showed the page";
        return hr;
    }

    // Lets tests/windows/page_screenshot.sh photograph the open frame.
    static void Hold() {
        const char* directory = std::getenv("QUARV_PAGE_HOLD");
        if (!directory || !*directory) return;
        const std::wstring base = Widen(directory) + L"\\";
        HANDLE open = CreateFileW((base + L"open").c_str(), GENERIC_WRITE, 0, nullptr,
                                  CREATE_ALWAYS, 0, nullptr);
        if (open != INVALID_HANDLE_VALUE) CloseHandle(open);
        for (int i = 0; i < 600 && !FileExists(base + L"done"); ++i) Sleep(100);
    }

    Values FilterValues() { return ReadValues(settings_.get()); }

    PrivateCurrentUser current_user_;  // first in, last out
    QuarvModule module_;
    ComPtr<IUnknown> filter_;
    ComPtr<IConversionSettings> settings_;
    DWORD registration_ = 0;
    bool ole_ = false;
};

void Track(HWND page, int id, int position) {
    HWND trackbar = GetDlgItem(page, id);
    SendMessageW(trackbar, TBM_SETPOS, TRUE, position);
    SendMessageW(page, WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, position),
                 reinterpret_cast<LPARAM>(trackbar));
}

// Wine's frame never applies its pages (OK closes like Cancel) and releases
// the page without disconnecting it first; the page treats that release as
// a disconnection.
TEST_F(PageFrameTest, ShowsTheFilterAndClosingPutsTheThresholdsBack) {
    WriteValues(settings_.get(), {7, 10, 20, 3});
    Values while_open{};
    bool showed_filter = false;
    HRESULT hr = RunFrame([&](const FrameWindows& windows) {
        showed_filter = SendDlgItemMessageW(windows.page, 1008, BM_GETCHECK, 0, 0) == BST_CHECKED &&
                        SendDlgItemMessageW(windows.page, 1024, BM_GETCHECK, 0, 0) == BST_CHECKED &&
                        SendDlgItemMessageW(windows.page, 1018, TBM_GETPOS, 0, 0) == 10 &&
                        SendDlgItemMessageW(windows.page, 1019, TBM_GETPOS, 0, 0) == 20;
        SendDlgItemMessageW(windows.page, 1001, BM_CLICK, 0, 0);
        Track(windows.page, 1018, 200);
        Track(windows.page, 1019, 210);
        SendDlgItemMessageW(windows.page, 1020, BM_CLICK, 0, 0);  // reset
        Track(windows.page, 1018, 5);
        while_open = FilterValues();
        return IDCANCEL;
    });
    EXPECT_EQ(S_OK, hr);
    EXPECT_TRUE(showed_filter);
    EXPECT_EQ(while_open, (Values{7, 5, 32, 3}));
    EXPECT_EQ(FilterValues(), (Values{7, 10, 20, 3}));
}

TEST_F(PageFrameTest, EveryControlOfThePageIsInsideTheFrame) {
    WriteValues(settings_.get(), {14, 32, 32, 0});
    HRESULT hr = RunFrame([&](const FrameWindows& windows) {
        // Every control lies inside the frame's client area. (The page's
        // dialog window itself may reach further: Wine's frame activates it
        // with a rectangle of its own reckoning, wider than the page asked
        // for, and its sheet clips the rest.)
        RECT frame{};
        GetClientRect(windows.frame, &frame);
        MapWindowPoints(windows.frame, nullptr, reinterpret_cast<POINT*>(&frame), 2);
        for (HWND child = GetWindow(windows.page, GW_CHILD); child;
             child = GetWindow(child, GW_HWNDNEXT)) {
            RECT box{};
            GetWindowRect(child, &box);
            EXPECT_TRUE(box.left >= frame.left && box.top >= frame.top &&
                        box.right <= frame.right && box.bottom <= frame.bottom)
                << "control " << GetDlgCtrlID(child);
        }
        return IDCANCEL;
    });
    EXPECT_EQ(S_OK, hr);
}

}  // namespace
}  // namespace quarv_test
