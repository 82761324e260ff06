// Settings persistence in Wine's real registry: values written beforehand by
// the real `reg add` in several types and sizes, load_settings reading them,
// save_settings writing REG_DWORDs, key creation failing, and a filter's
// settings surviving its destruction into the next instance.
//
// These tests use the real key HKCU\Software\Vomb\quarv and so hold the CTest
// resource lock quarv_registry.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/method_table.h"
#include "filter_test_support.h"
#include "settings/registry_settings.h"

namespace quarv::test {
namespace {

const std::string kKey = "HKCU\\Software\\Vomb\\quarv";

void delete_key() {
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Vomb\\quarv");
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Vomb\\quarv");
}

// `reg add` of one value; type "REG_DWORD", "REG_BINARY", "REG_SZ", ...
void reg_add(const std::string& value, const std::string& type, const std::string& data) {
    const std::string command = "reg add " + kKey + " /v " + value + " /t " + type + " /d " +
                                (data.empty() ? "\"\"" : data) + " /f";
    ASSERT_EQ(run_command(command), 0) << command;
}

struct StoredDword {
    bool present;
    DWORD type;
    DWORD size;
    DWORD value;
};

StoredDword read_stored(const char* name) {
    StoredDword s = {};
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Vomb\\quarv", 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return s;
    BYTE data[16] = {};
    DWORD size = sizeof data;
    s.present = RegQueryValueExA(key, name, nullptr, &s.type, data, &size) == ERROR_SUCCESS;
    s.size = size;
    memcpy(&s.value, data, sizeof s.value);
    RegCloseKey(key);
    return s;
}

bool key_exists() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Vomb\\quarv", 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

class RegistrySettings : public testing::Test {
  protected:
    void SetUp() override {
        saved_ = settings_registry();
        delete_key();
    }
    void TearDown() override {
        settings_registry() = saved_;
        delete_key();
    }
    SettingsRegistry saved_;
};

TEST_F(RegistrySettings, MissingKeyLoadsDefaults) {
    ConverterSettings s{9, 9, 9, 9};
    load_settings(s);
    EXPECT_EQ(s, ConverterSettings{});
}

// One value stored as the case says, the three others as valid REG_DWORDs:
// the case's field takes the expected value, the others load as stored.
// The top of the method range and the number past it, as reg add takes them.
constexpr uint32_t kLastMethod = uint32_t(kMethodCount - 1);
const std::string kLastMethodString = std::to_string(kLastMethod);
const std::string kPastLastMethodString = std::to_string(kLastMethod + 1);
const char* const kLastMethodText = kLastMethodString.c_str();
const char* const kPastLastMethodText = kPastLastMethodString.c_str();

struct LoadCase {
    const char* name;
    const char* value;  // registry value name
    const char* type;   // reg add type, or null: value not stored
    const char* data;
    uint32_t expected;
};
void PrintTo(const LoadCase& c, std::ostream* os) {
    *os << c.name;
}

class RegistryLoad : public RegistrySettings, public testing::WithParamInterface<LoadCase> {};

TEST_P(RegistryLoad, EachFieldDecidedAlone) {
    const LoadCase& c = GetParam();
    const ConverterSettings others{7, 10, 20, 2, 1};
    for (const SettingsFieldRule& rule : kSettingsFieldRules) {
        if (std::string(rule.value_name) == c.value) {
            if (c.type) reg_add(c.value, c.type, c.data);
        } else {
            reg_add(rule.value_name, "REG_DWORD", std::to_string(field_of(others, rule.field)));
        }
    }
    ConverterSettings expected = others;
    for (const SettingsFieldRule& rule : kSettingsFieldRules)
        if (std::string(rule.value_name) == c.value) field_of(expected, rule.field) = c.expected;

    ConverterSettings loaded{99, 99, 99, 99, 99};
    load_settings(loaded);
    EXPECT_EQ(loaded.method, expected.method);
    EXPECT_EQ(loaded.field_threshold, expected.field_threshold);
    EXPECT_EQ(loaded.frame_threshold, expected.frame_threshold);
    EXPECT_EQ(loaded.display_mode, expected.display_mode);
    EXPECT_EQ(loaded.auto_method, expected.auto_method);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RegistryLoad,
    testing::Values(
        LoadCase{"func_last", "quarv_func", "REG_DWORD", kLastMethodText, kMethodCount - 1},
        LoadCase{"func_past_last", "quarv_func", "REG_DWORD", kPastLastMethodText, 0},
        LoadCase{"field_th_255", "quarv_field_th", "REG_DWORD", "255", 255},
        LoadCase{"field_th_256", "quarv_field_th", "REG_DWORD", "256", 32},
        LoadCase{"field_th_0", "quarv_field_th", "REG_DWORD", "0", 0},
        LoadCase{"frame_th_255", "quarv_frame_th", "REG_DWORD", "255", 255},
        LoadCase{"frame_th_256", "quarv_frame_th", "REG_DWORD", "256", 32},
        LoadCase{"dispmode_3", "quarv_dispmode", "REG_DWORD", "3", 3},
        LoadCase{"dispmode_4", "quarv_dispmode", "REG_DWORD", "4", 0},
        LoadCase{"func_top_bit", "quarv_func", "REG_DWORD", "0x80000000", 0},
        LoadCase{"frame_th_all_ones", "quarv_frame_th", "REG_DWORD", "0xffffffff", 32},
        // Exactly 4 bytes of another type: read as little-endian bytes.
        LoadCase{"func_binary_4_bytes", "quarv_func", "REG_BINARY", "0c000000", 12},
        LoadCase{"field_th_binary_4_bytes", "quarv_field_th", "REG_BINARY", "c8000000", 200},
        LoadCase{"dispmode_binary_4_bytes_big", "quarv_dispmode", "REG_BINARY", "00000003", 0},
        // Shorter than 4 bytes: treated as missing.
        LoadCase{"func_binary_3_bytes", "quarv_func", "REG_BINARY", "050000", 0},
        LoadCase{"field_th_binary_1_byte", "quarv_field_th", "REG_BINARY", "64", 32},
        // Longer than 4 bytes: the read fails.
        LoadCase{"func_binary_5_bytes", "quarv_func", "REG_BINARY", "0500000000", 0},
        LoadCase{"frame_th_qword", "quarv_frame_th", "REG_QWORD", "100", 32},
        // Strings are no number of the field's range.
        LoadCase{"dispmode_string", "quarv_dispmode", "REG_SZ", "1", 0},
        LoadCase{"field_th_string_abc", "quarv_field_th", "REG_SZ", "abc", 32},
        LoadCase{"func_empty_string", "quarv_func", "REG_SZ", "", 0},
        // Missing value.
        LoadCase{"func_missing", "quarv_func", nullptr, "", 0},
        LoadCase{"field_th_missing", "quarv_field_th", nullptr, "", 32},
        LoadCase{"frame_th_missing", "quarv_frame_th", nullptr, "", 32},
        LoadCase{"dispmode_missing", "quarv_dispmode", nullptr, "", 0},
        // Auto: on only as a REG_DWORD 1; absent, of another type (even with
        // the 4 bytes of a 1) or out of range is off.
        LoadCase{"auto_on", "quarv_auto", "REG_DWORD", "1", 1},
        LoadCase{"auto_off", "quarv_auto", "REG_DWORD", "0", 0},
        LoadCase{"auto_missing", "quarv_auto", nullptr, "", 0},
        LoadCase{"auto_2", "quarv_auto", "REG_DWORD", "2", 0},
        LoadCase{"auto_minus_one", "quarv_auto", "REG_DWORD", "0xFFFFFFFF", 0},
        LoadCase{"auto_binary_4_bytes", "quarv_auto", "REG_BINARY", "01000000", 0},
        LoadCase{"auto_string", "quarv_auto", "REG_SZ", "1", 0},
        LoadCase{"auto_qword", "quarv_auto", "REG_QWORD", "1", 0}),
    [](const testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

struct SaveCase {
    const char* name;
    ConverterSettings record;
    ConverterSettings stored;
};
void PrintTo(const SaveCase& c, std::ostream* os) {
    *os << c.name;
}

class RegistrySave : public RegistrySettings, public testing::WithParamInterface<SaveCase> {};

TEST_P(RegistrySave, WritesDwordsBroughtIntoRange) {
    const SaveCase& c = GetParam();
    ConverterSettings record = c.record;
    save_settings(record);
    EXPECT_EQ(record, c.record) << "the caller's record is not changed";
    for (const SettingsFieldRule& rule : kSettingsFieldRules) {
        const StoredDword s = read_stored(rule.value_name);
        ASSERT_TRUE(s.present) << rule.value_name;
        EXPECT_EQ(s.type, DWORD(REG_DWORD)) << rule.value_name;
        EXPECT_EQ(s.size, 4u) << rule.value_name;
        EXPECT_EQ(s.value, field_of(c.stored, rule.field)) << rule.value_name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RegistrySave,
    testing::Values(
        SaveCase{"in_range", {kLastMethod, 255, 0, 3}, {kLastMethod, 255, 0, 3}},
        SaveCase{"method_20", {20, 10, 20, 2}, {0, 10, 20, 2}},
        SaveCase{"all_out_of_range", {kLastMethod + 1, 256, 0x80000000u, 4, 2}, {0, 32, 32, 0, 0}},
        SaveCase{"auto_on", {kLastMethod, 255, 0, 3, 1}, {kLastMethod, 255, 0, 3, 1}}),
    [](const testing::TestParamInfo<SaveCase>& info) { return std::string(info.param.name); });

TEST_F(RegistrySettings, SaveOverwritesValuesOfOtherTypes) {
    reg_add("quarv_func", "REG_SZ", "abc");
    reg_add("quarv_dispmode", "REG_BINARY", "0100000000");
    save_settings(ConverterSettings{3, 4, 5, 1});
    EXPECT_EQ(read_stored("quarv_func").type, DWORD(REG_DWORD));
    EXPECT_EQ(read_stored("quarv_func").value, 3u);
    EXPECT_EQ(read_stored("quarv_dispmode").type, DWORD(REG_DWORD));
    EXPECT_EQ(read_stored("quarv_dispmode").size, 4u);
    EXPECT_EQ(read_stored("quarv_dispmode").value, 1u);
}

TEST_F(RegistrySettings, SaveCreatesKeyWithClassConfig) {
    save_settings(ConverterSettings{});
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Vomb\\quarv", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    char key_class[32] = {};
    DWORD class_size = sizeof key_class;
    DWORD values = 0;
    ASSERT_EQ(RegQueryInfoKeyA(key, key_class, &class_size, nullptr, nullptr, nullptr, nullptr,
                               &values, nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_STREQ(key_class, "config");
    EXPECT_EQ(values, DWORD(kSettingsFieldCount)) << "nothing else is written under the key";
}

// The debug output seam: counts and keeps what would have been sent.
std::vector<std::string> g_debug_messages;
void WINAPI capture_debug_output(LPCSTR text) {
    g_debug_messages.emplace_back(text);
}
LONG WINAPI deny_create_key(HKEY, LPCSTR, DWORD, LPSTR, DWORD, REGSAM, LPSECURITY_ATTRIBUTES, PHKEY,
                            LPDWORD) {
    return ERROR_ACCESS_DENIED;
}

TEST_F(RegistrySettings, KeyThatCannotBeCreatedSendsMessageOnceAndWritesNothing) {
    g_debug_messages.clear();
    settings_registry().create_key = deny_create_key;
    settings_registry().debug_output = capture_debug_output;
    save_settings(ConverterSettings{7, 10, 20, 2});
    ASSERT_EQ(g_debug_messages.size(), 1u);
    EXPECT_EQ(g_debug_messages[0], "Couldn't create PLOQ_REG_SUBKEY");
    EXPECT_FALSE(key_exists());
}

// A real failure of the platform, no seam in between: the key is to be
// created under a root handle that has been closed already.
TEST_F(RegistrySettings, KeyUnderClosedRootCannotBeCreated) {
    g_debug_messages.clear();
    HKEY closed = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_ALL_ACCESS, &closed),
              ERROR_SUCCESS);
    RegCloseKey(closed);
    SettingsRegistry registry;
    registry.root = closed;
    registry.debug_output = capture_debug_output;
    save_settings(ConverterSettings{7, 10, 20, 2}, registry);
    EXPECT_EQ(g_debug_messages.size(), 1u);
    EXPECT_FALSE(key_exists());
}

class RegistryRoundTrip : public RegistrySettings {
  protected:
    void SetUp() override {
        RegistrySettings::SetUp();
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    }
    void TearDown() override {
        CoUninitialize();
        RegistrySettings::TearDown();
    }
};

TEST_F(RegistryRoundTrip, NewFilterWithoutKeyHoldsDefaults) {
    FilterHandle f;
    EXPECT_EQ(settings_of(f.settings()), ConverterSettings{});
}

TEST_F(RegistryRoundTrip, DestroyedFilterStoresItsSettingsForTheNextInstance) {
    {
        FilterHandle f;
        EXPECT_EQ(f.settings()->SetMethod(7), S_OK);
        EXPECT_EQ(f.settings()->SetFieldThreshold(10), S_OK);
        EXPECT_EQ(f.settings()->SetFrameThreshold(20), S_OK);
        EXPECT_EQ(f.settings()->SetDisplayMode(2), S_OK);
        EXPECT_FALSE(key_exists()) << "changes stay in memory while the filter lives";
    }
    const ConverterSettings stored{7, 10, 20, 2, 0};
    for (int i = 0; i < kSettingsFieldCount; ++i) {
        const StoredDword s = read_stored(kSettingsFieldRules[i].value_name);
        EXPECT_TRUE(s.present);
        EXPECT_EQ(s.type, DWORD(REG_DWORD));
        EXPECT_EQ(s.value, field_of(stored, kSettingsFieldRules[i].field))
            << kSettingsFieldRules[i].value_name;
    }
    FilterHandle next;
    uint32_t v = 0;
    next.settings()->GetMethod(&v);
    EXPECT_EQ(v, 7u);
    next.settings()->GetFieldThreshold(&v);
    EXPECT_EQ(v, 10u);
    next.settings()->GetFrameThreshold(&v);
    EXPECT_EQ(v, 20u);
    next.settings()->GetDisplayMode(&v);
    EXPECT_EQ(v, 2u);
}

TEST_F(RegistryRoundTrip, InstanceDestroyedLastDecidesWhatStaysStored) {
    reg_add("quarv_func", "REG_DWORD", "3");
    FilterHandle first;
    FilterHandle second;
    first.settings()->SetMethod(9);
    uint32_t v = 0;
    second.settings()->GetMethod(&v);
    EXPECT_EQ(v, 3u) << "each instance starts from what was stored when it was created";
    second.settings()->SetMethod(11);
    second.release();
    first.release();
    EXPECT_EQ(read_stored("quarv_func").value, 9u);
}

}  // namespace
}  // namespace quarv::test
