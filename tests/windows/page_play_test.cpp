// quarv-play --page: the property page of a filter that quarv-play creates
// from quarv.ax (not registered), in the platform's property frame, in a
// process of its own. The stored settings in the real settings key are what
// that filter loads and saves; these tests hold its resource lock.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/windows/page_support.h"

namespace quarv_test {
namespace {

const wchar_t kKey[] = L"Software\\Vomb\\quarv";
const wchar_t* const kValueNames[] = {L"quarv_func", L"quarv_field_th", L"quarv_frame_th",
                                      L"quarv_dispmode"};

bool ReadStored(Values* values) {
    uint32_t* fields[] = {&values->method, &values->field_threshold, &values->frame_threshold,
                          &values->display_mode};
    for (int i = 0; i < 4; ++i) {
        DWORD data = 0, size = sizeof(data);
        if (RegGetValueW(HKEY_CURRENT_USER, kKey, kValueNames[i], RRF_RT_DWORD, nullptr, &data,
                         &size) != ERROR_SUCCESS)
            return false;
        *fields[i] = data;
    }
    return true;
}

bool WriteStored(const Values& values) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return false;
    const DWORD data[] = {values.method, values.field_threshold, values.frame_threshold,
                          values.display_mode};
    bool ok = true;
    for (int i = 0; i < 4; ++i) {
        ok = ok && RegSetValueExW(key, kValueNames[i], 0, REG_DWORD,
                                  reinterpret_cast<const BYTE*>(&data[i]),
                                  sizeof(DWORD)) == ERROR_SUCCESS;
    }
    RegCloseKey(key);
    return ok;
}

// The stored settings as they were before the test, put back after it.
class StoredSettingsScope {
  public:
    StoredSettingsScope() : existed_(ReadStored(&before_)) {}
    ~StoredSettingsScope() {
        if (existed_)
            WriteStored(before_);
        else
            RegDeleteKeyW(HKEY_CURRENT_USER, kKey);
    }

  private:
    Values before_{};
    bool existed_;
};

struct Frame {
    DWORD process_id;
    HWND frame = nullptr;
    HWND page = nullptr;
};

BOOL CALLBACK FindPageDialog(HWND window, LPARAM found) {
    HWND button = GetDlgItem(window, 1014);
    wchar_t text[32] = {};
    if (button && GetWindowTextW(button, text, 32) && std::wstring(text) == L"2s+luma(alt)") {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK FindFrameOfProcess(HWND window, LPARAM result) {
    auto* frame = reinterpret_cast<Frame*>(result);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != frame->process_id || !IsWindowVisible(window)) return TRUE;
    HWND page = nullptr;
    EnumChildWindows(window, FindPageDialog, reinterpret_cast<LPARAM>(&page));
    if (!page) return TRUE;
    frame->frame = window;
    frame->page = page;
    return FALSE;
}

std::wstring PlayCommand(const std::wstring& arguments) {
    return L"\"" + WindowsPath(QUARV_PLAY_PATH) + L"\" " + arguments;
}

TEST(PagePlay, OpensThePageOfItsFilterAndSavesWhatIsInForceWhenItCloses) {
    StoredSettingsScope scope;
    ASSERT_TRUE(WriteStored({5, 60, 70, 1}));
    ChildStart start;
    start.command_line =
        PlayCommand(L"--page --module \"" + WindowsPath(QUARV_MODULE_PATH) + L"\"");
    start.marks = ChildMarks::kStart;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(StartChild(start, &process)) << GetLastError();
    Frame frame{process.dwProcessId};
    for (int i = 0; i < 600 && !frame.page; ++i) {
        EnumWindows(FindFrameOfProcess, reinterpret_cast<LPARAM>(&frame));
        if (!frame.page) Sleep(50);
    }
    EXPECT_NE(frame.page, nullptr) << "quarv-play never showed the page";
    if (frame.page) {
        // The page shows the stored settings that the filter loaded.
        EXPECT_EQ(SendDlgItemMessageW(frame.page, 1006, BM_GETCHECK, 0, 0), BST_CHECKED);
        EXPECT_EQ(SendDlgItemMessageW(frame.page, 1022, BM_GETCHECK, 0, 0), BST_CHECKED);
        EXPECT_EQ(SendDlgItemMessageW(frame.page, 1018, TBM_GETPOS, 0, 0), 60);
        EXPECT_EQ(SendDlgItemMessageW(frame.page, 1019, TBM_GETPOS, 0, 0), 70);
        // A threshold moved and not applied goes back when the frame closes.
        HWND trackbar = GetDlgItem(frame.page, 1018);
        SendMessageW(trackbar, TBM_SETPOS, TRUE, 200);
        SendMessageW(frame.page, WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, 200),
                     reinterpret_cast<LPARAM>(trackbar));
        PostMessageW(frame.frame, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    }
    const DWORD waited = WaitForSingleObject(process.hProcess, 30000);
    if (waited != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 1);
    DWORD exit_code = ~0u;
    GetExitCodeProcess(process.hProcess, &exit_code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    ASSERT_EQ(waited, WAIT_OBJECT_0);
    EXPECT_EQ(exit_code, 0u);
    Values stored{};
    ASSERT_TRUE(ReadStored(&stored));
    EXPECT_EQ(stored, (Values{5, 60, 70, 1}));
}

TEST(PagePlay, PageTakesNoFiles) {
    ProcessResult result = RunProcess(PlayCommand(L"--page in.avi out.y4m"), ChildMarks::kStart);
    EXPECT_EQ(result.exit_code, 2u);
    EXPECT_NE(result.output.find("--page takes no files"), std::string::npos) << result.output;
}

}  // namespace
}  // namespace quarv_test
