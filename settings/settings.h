// The settings record of one filter instance and the rules that keep it
// valid: ranges, defaults, what a stored value loads as and what is saved.
// Portable: the registry itself is reached only from registry_settings.cpp
// (Windows), which applies these rules to what the registry returns.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/frame_contract.h"

namespace quarv {

// The defaults: a fresh filter's settings, and what a value that does not
// load gives; kSettingsFieldRules gives them with the ranges.
inline constexpr uint32_t kDefaultMethod = 0;
// The detection settings' defaults are the engine's.
inline constexpr uint32_t kDefaultThreshold = uint32_t(kDefaultKernelParams.field_threshold);
inline constexpr uint32_t kDefaultDisplayMode = uint32_t(kDefaultKernelParams.display_mode);
static_assert(kDefaultKernelParams.frame_threshold == kDefaultKernelParams.field_threshold);
inline constexpr uint32_t kDefaultAutoMethod = 0;

// Unsigned 32-bit fields, in the order of the registry values and of the
// record passed to save_settings: the four the filter has always had, then
// auto. Every field always holds a valid value.
struct ConverterSettings {
    uint32_t method = kDefaultMethod;              // 0..kMethodCount - 1: index into MethodTable
    uint32_t field_threshold = kDefaultThreshold;  // 0..255: KernelParams word 0
    uint32_t frame_threshold = kDefaultThreshold;  // 0..255: KernelParams word 1
    // 0..3: "hide", "both", "frame diff", "field diff"
    uint32_t display_mode = kDefaultDisplayMode;
    // 0 or 1: whether each frame's method comes from what the stream says of
    // its interlacing (the engine's auto_method) instead of `method`, which
    // stays the method of auto off.
    uint32_t auto_method = kDefaultAutoMethod;
};

bool operator==(const ConverterSettings& a, const ConverterSettings& b);
inline bool operator!=(const ConverterSettings& a, const ConverterSettings& b) {
    return !(a == b);
}

// The fields, in record order.
enum class SettingsField : int {
    method,
    field_threshold,
    frame_threshold,
    display_mode,
    auto_method,
};
constexpr int kSettingsFieldCount = 5;

struct SettingsFieldRule {
    SettingsField field;
    const char* value_name;  // the registry value under "Software\Vomb\quarv"
    uint32_t max;            // top of the range; the bottom is 0
    uint32_t default_value;
    // Whether only a REG_DWORD loads (auto's value); the four older values
    // load from any 4 bytes, whatever their type.
    bool dword_only;
};

// One rule per field, in record order.
extern const SettingsFieldRule kSettingsFieldRules[kSettingsFieldCount];

// The registry key under HKEY_CURRENT_USER and the class it is created with.
extern const char kSettingsKeyPath[];
extern const char kSettingsKeyClass[];
// The one diagnostic of the settings layer: the key could not be created.
extern const char kSettingsSaveFailedMessage[];

const SettingsFieldRule& rule_of(SettingsField field);
uint32_t& field_of(ConverterSettings& settings, SettingsField field);
uint32_t field_of(const ConverterSettings& settings, SettingsField field);

// Unsigned comparison with the top of the field's range: a value with its top
// bit set (a negative number seen as unsigned) is out of range.
bool in_range(SettingsField field, uint32_t value);

// What one field loads as, given what a read of 4 bytes returned:
// read_ok false (value missing, key missing, data longer than 4 bytes) gives
// the default; a read that delivered fewer than 4 bytes is treated as a
// missing value and also gives the default (the rest of the field would hold
// whatever the buffer held before, so the number would mean nothing); 4 bytes
// give their little-endian value when in range, else the default. The stored
// type plays no part, except for a dword_only field: a value of another type
// (stored_as_dword false) gives its default.
uint32_t loaded_field_value(SettingsField field, bool read_ok, std::size_t bytes_read,
                            const uint8_t data[4], bool stored_as_dword = true);

// The record as it is saved: every field out of range replaced by its default.
ConverterSettings bring_into_range(ConverterSettings settings);

}  // namespace quarv
