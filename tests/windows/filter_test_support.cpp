#include "filter_test_support.h"

#include <string>

#include "tests/windows/support/windows_test_support.h"

namespace quarv::test {

int run_command(const std::string& command_line) {
    quarv_test::ChildStart start;
    start.command_line = quarv_test::Widen(command_line);
    start.flags = CREATE_NO_WINDOW;
    PROCESS_INFORMATION process = {};
    if (!quarv_test::StartChild(start, &process)) return -1;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = DWORD(-1);
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return int(code);
}

FilterHandle::FilterHandle() {
    HRESULT hr = S_OK;
    dshow::CUnknown* object = ConverterFilter::CreateInstance(nullptr, &hr);
    EXPECT_EQ(hr, S_OK);
    if (!object) {
        ADD_FAILURE() << "no filter";
        return;
    }
    EXPECT_EQ(object->NonDelegatingQueryInterface(IID_IBaseFilter, base_.put_void()), S_OK);
    filter_ = static_cast<ConverterFilter*>(object);
}

void FilterTest::SetUp() {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    saved_registry_ = settings_registry();
    const std::string path = "Software\\quarv-tests\\" + std::to_string(GetCurrentProcessId());
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &private_root_, nullptr),
              ERROR_SUCCESS);
    settings_registry().root = private_root_;
}

void FilterTest::TearDown() {
    settings_registry() = saved_registry_;
    if (private_root_) {
        RegDeleteTreeA(private_root_, nullptr);
        RegCloseKey(private_root_);
        const std::string path = "Software\\quarv-tests\\" + std::to_string(GetCurrentProcessId());
        RegDeleteKeyA(HKEY_CURRENT_USER, path.c_str());
    }
    CoUninitialize();
}

ConverterSettings settings_of(IConversionSettings* settings) {
    ConverterSettings s{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    EXPECT_EQ(settings->GetMethod(&s.method), S_OK);
    EXPECT_EQ(settings->GetFieldThreshold(&s.field_threshold), S_OK);
    EXPECT_EQ(settings->GetFrameThreshold(&s.frame_threshold), S_OK);
    EXPECT_EQ(settings->GetDisplayMode(&s.display_mode), S_OK);
    return s;
}

}  // namespace quarv::test
