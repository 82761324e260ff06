#include "settings/settings.h"

#include "engine/frame_contract.h"
#include "engine/method_table.h"

namespace quarv {

const SettingsFieldRule kSettingsFieldRules[kSettingsFieldCount] = {
    {SettingsField::method, "quarv_func", uint32_t(kMethodCount - 1), kDefaultMethod, false},
    {SettingsField::field_threshold, "quarv_field_th", 255, kDefaultThreshold, false},
    {SettingsField::frame_threshold, "quarv_frame_th", 255, kDefaultThreshold, false},
    {SettingsField::display_mode, "quarv_dispmode", uint32_t(kDisplayModeCount - 1),
     kDefaultDisplayMode, false},
    {SettingsField::auto_method, "quarv_auto", 1, kDefaultAutoMethod, true},
};

const char kSettingsKeyPath[] = "Software\\Vomb\\quarv";
const char kSettingsKeyClass[] = "config";
const char kSettingsSaveFailedMessage[] = "Couldn't create PLOQ_REG_SUBKEY";

bool operator==(const ConverterSettings& a, const ConverterSettings& b) {
    return a.method == b.method && a.field_threshold == b.field_threshold &&
           a.frame_threshold == b.frame_threshold && a.display_mode == b.display_mode &&
           a.auto_method == b.auto_method;
}

const SettingsFieldRule& rule_of(SettingsField field) {
    return kSettingsFieldRules[static_cast<int>(field)];
}

uint32_t& field_of(ConverterSettings& s, SettingsField field) {
    switch (field) {
        case SettingsField::method:
            return s.method;
        case SettingsField::field_threshold:
            return s.field_threshold;
        case SettingsField::frame_threshold:
            return s.frame_threshold;
        case SettingsField::display_mode:
            return s.display_mode;
        case SettingsField::auto_method:
            break;
    }
    return s.auto_method;
}

uint32_t field_of(const ConverterSettings& s, SettingsField field) {
    return field_of(const_cast<ConverterSettings&>(s), field);
}

bool in_range(SettingsField field, uint32_t value) {
    return value <= rule_of(field).max;
}

uint32_t loaded_field_value(SettingsField field, bool read_ok, std::size_t bytes_read,
                            const uint8_t data[4], bool stored_as_dword) {
    const uint32_t fallback = rule_of(field).default_value;
    if (!read_ok || bytes_read != 4 || (rule_of(field).dword_only && !stored_as_dword))
        return fallback;
    const uint32_t value = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 |
                           uint32_t(data[3]) << 24;
    return in_range(field, value) ? value : fallback;
}

ConverterSettings bring_into_range(ConverterSettings settings) {
    for (const SettingsFieldRule& rule : kSettingsFieldRules) {
        uint32_t& value = field_of(settings, rule.field);
        if (!in_range(rule.field, value)) value = rule.default_value;
    }
    return settings;
}

}  // namespace quarv
