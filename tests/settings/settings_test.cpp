// The settings rules: defaults, ranges, what a registry read loads as, and
// what a record is saved as.
#include "settings/settings.h"

#include "engine/method_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

namespace quarv {
namespace {

TEST(ConverterSettings, DefaultsAreMethod0Thresholds32DisplayHide) {
    const ConverterSettings s;
    EXPECT_EQ(s.method, 0u);
    EXPECT_EQ(s.field_threshold, 32u);
    EXPECT_EQ(s.frame_threshold, 32u);
    EXPECT_EQ(s.display_mode, 0u);
}

// The four older fields first, as they always were; auto after them.
TEST(ConverterSettings, RecordIsWordsInRegistryOrder) {
    static_assert(sizeof(ConverterSettings) == 4 * kSettingsFieldCount, "32-bit fields");
    ConverterSettings s{1, 2, 3, 4, 5};
    uint32_t words[kSettingsFieldCount];
    std::memcpy(words, &s, sizeof words);
    for (int i = 0; i < kSettingsFieldCount; ++i) EXPECT_EQ(words[i], uint32_t(i + 1));
    EXPECT_EQ(ConverterSettings().auto_method, 0u) << "auto starts off";
    const char* names[] = {"quarv_func", "quarv_field_th", "quarv_frame_th", "quarv_dispmode",
                           "quarv_auto"};
    for (int i = 0; i < kSettingsFieldCount; ++i) {
        EXPECT_STREQ(kSettingsFieldRules[i].value_name, names[i]);
        EXPECT_EQ(field_of(s, kSettingsFieldRules[i].field), words[i]);
    }
}

struct LoadCase {
    const char* name;
    SettingsField field;
    bool read_ok;
    std::size_t bytes_read;
    uint32_t stored;
    uint32_t expected;
    bool stored_as_dword = true;
};
void PrintTo(const LoadCase& c, std::ostream* os) {
    *os << c.name;
}

class LoadedFieldValue : public testing::TestWithParam<LoadCase> {};

TEST_P(LoadedFieldValue, DecidesEachFieldAlone) {
    const LoadCase& c = GetParam();
    const uint8_t data[4] = {uint8_t(c.stored), uint8_t(c.stored >> 8), uint8_t(c.stored >> 16),
                             uint8_t(c.stored >> 24)};
    EXPECT_EQ(loaded_field_value(c.field, c.read_ok, c.bytes_read, data, c.stored_as_dword),
              c.expected);
}

constexpr SettingsField kMethod = SettingsField::method;
constexpr SettingsField kField = SettingsField::field_threshold;
constexpr SettingsField kFrame = SettingsField::frame_threshold;
constexpr SettingsField kDisplay = SettingsField::display_mode;
constexpr SettingsField kAuto = SettingsField::auto_method;

INSTANTIATE_TEST_SUITE_P(
    Cases, LoadedFieldValue,
    testing::Values(LoadCase{"method_top_of_range", kMethod, true, 4, 15, 15},
                    LoadCase{"method_past_range", kMethod, true, 4, uint32_t(kMethodCount), 0},
                    LoadCase{"method_zero", kMethod, true, 4, 0, 0},
                    LoadCase{"field_threshold_top", kField, true, 4, 255, 255},
                    LoadCase{"field_threshold_past", kField, true, 4, 256, 32},
                    LoadCase{"field_threshold_zero", kField, true, 4, 0, 0},
                    LoadCase{"frame_threshold_top", kFrame, true, 4, 255, 255},
                    LoadCase{"frame_threshold_past", kFrame, true, 4, 256, 32},
                    LoadCase{"display_mode_top", kDisplay, true, 4, 3, 3},
                    LoadCase{"display_mode_past", kDisplay, true, 4, 4, 0},
                    // Unsigned comparison: a "negative" stored number is out of range.
                    LoadCase{"method_top_bit", kMethod, true, 4, 0x80000000u, 0},
                    LoadCase{"field_threshold_minus_one", kField, true, 4, 0xFFFFFFFFu, 32},
                    LoadCase{"display_mode_top_bit_plus_one", kDisplay, true, 4, 0x80000001u, 0},
                    // Little-endian: only the low byte set is a small number.
                    LoadCase{"bytes_little_endian", kFrame, true, 4, 0x000000C8u, 200},
                    LoadCase{"high_byte_only_is_huge", kFrame, true, 4, 0xC8000000u, 32},
                    // A failed read: missing value or key, or data longer than 4 bytes.
                    LoadCase{"read_failed", kMethod, false, 0, 7, 0},
                    LoadCase{"read_failed_with_bytes", kField, false, 4, 7, 32},
                    // Shorter than 4 bytes counts as missing.
                    LoadCase{"three_bytes", kMethod, true, 3, 5, 0},
                    LoadCase{"one_byte", kField, true, 1, 100, 32},
                    LoadCase{"zero_bytes", kDisplay, true, 0, 2, 0},
                    LoadCase{"more_than_four_reported", kMethod, true, 5, 5, 0},
                    // Auto: absent, of another type or out of range is off;
                    // the older values' type plays no part.
                    LoadCase{"auto_on", kAuto, true, 4, 1, 1},
                    LoadCase{"auto_off", kAuto, true, 4, 0, 0},
                    LoadCase{"auto_2", kAuto, true, 4, 2, 0},
                    LoadCase{"auto_top_bit", kAuto, true, 4, 0x80000001u, 0},
                    LoadCase{"auto_absent", kAuto, false, 0, 1, 0},
                    LoadCase{"auto_not_a_dword", kAuto, true, 4, 1, 0, false},
                    LoadCase{"method_not_a_dword", kMethod, true, 4, 7, 7, false}),
    [](const testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

struct SaveCase {
    const char* name;
    ConverterSettings record;
    ConverterSettings saved;
};
void PrintTo(const SaveCase& c, std::ostream* os) {
    *os << c.name;
}

class BringIntoRange : public testing::TestWithParam<SaveCase> {};

TEST_P(BringIntoRange, ReplacesOnlyFieldsOutOfRange) {
    EXPECT_EQ(bring_into_range(GetParam().record), GetParam().saved);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BringIntoRange,
    testing::Values(SaveCase{"all_in_range", {15, 255, 0, 3}, {15, 255, 0, 3}},
                    SaveCase{"method_20", {20, 10, 20, 2}, {0, 10, 20, 2}},
                    SaveCase{"field_threshold_256", {7, 256, 20, 2}, {7, 32, 20, 2}},
                    SaveCase{"frame_threshold_256", {7, 10, 256, 2}, {7, 10, 32, 2}},
                    SaveCase{"display_mode_4", {7, 10, 20, 4}, {7, 10, 20, 0}},
                    SaveCase{"auto_on", {7, 10, 20, 2, 1}, {7, 10, 20, 2, 1}},
                    SaveCase{"auto_2", {7, 10, 20, 2, 2}, {7, 10, 20, 2, 0}},
                    SaveCase{"all_top_bit",
                             {0x80000000u, 0xFFFFFFFFu, 0x80000000u, 0xFFFFFFFFu},
                             {0, 32, 32, 0}}),
    [](const testing::TestParamInfo<SaveCase>& info) { return std::string(info.param.name); });

TEST(SettingsKey, PathClassAndMessageAreTheSystemsOwn) {
    EXPECT_STREQ(kSettingsKeyPath, "Software\\Vomb\\quarv");
    EXPECT_STREQ(kSettingsKeyClass, "config");
    EXPECT_STREQ(kSettingsSaveFailedMessage, "Couldn't create PLOQ_REG_SUBKEY");
}

}  // namespace
}  // namespace quarv
