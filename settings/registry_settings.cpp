#include "settings/registry_settings.h"

#include <cstring>

namespace quarv {

SettingsRegistry& settings_registry() {
    static SettingsRegistry registry;
    return registry;
}

void load_settings(ConverterSettings& settings) {
    load_settings(settings, settings_registry());
}

void save_settings(ConverterSettings settings) {
    save_settings(settings, settings_registry());
}

void load_settings(ConverterSettings& settings, const SettingsRegistry& registry) {
    HKEY key = nullptr;
    // A key that cannot be opened is no error of its own: every read below
    // then fails and every field takes its default.
    if (RegOpenKeyExA(registry.root, kSettingsKeyPath, 0, KEY_READ, &key) != ERROR_SUCCESS)
        key = nullptr;
    for (const SettingsFieldRule& rule : kSettingsFieldRules) {
        uint8_t data[4] = {};
        DWORD size = sizeof data;
        DWORD type = REG_NONE;
        // The older values ask for no type: a 4-byte value of any type reads
        // as its bytes. Auto's value loads only as a REG_DWORD.
        const bool read_ok = key != nullptr && RegQueryValueExA(key, rule.value_name, nullptr,
                                                                rule.dword_only ? &type : nullptr,
                                                                data, &size) == ERROR_SUCCESS;
        field_of(settings, rule.field) =
            loaded_field_value(rule.field, read_ok, size, data, type == REG_DWORD);
    }
    if (key) RegCloseKey(key);
}

void save_settings(ConverterSettings settings, const SettingsRegistry& registry) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    char key_class[16];
    // The class parameter is not const in the platform's declaration.
    std::strncpy(key_class, kSettingsKeyClass, sizeof key_class - 1);
    key_class[sizeof key_class - 1] = '\0';
    if (registry.create_key(registry.root, kSettingsKeyPath, 0, key_class, REG_OPTION_NON_VOLATILE,
                            KEY_WRITE, nullptr, &key, &disposition) != ERROR_SUCCESS) {
        registry.debug_output(kSettingsSaveFailedMessage);
        return;
    }
    const ConverterSettings saved = bring_into_range(settings);
    for (const SettingsFieldRule& rule : kSettingsFieldRules) {
        const DWORD value = field_of(saved, rule.field);
        // A failed write does not stop the others and is not reported.
        RegSetValueExA(key, rule.value_name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                       sizeof value);
    }
    RegCloseKey(key);
}

}  // namespace quarv
