// The settings' persistence: one REG_DWORD value per field ("quarv_func",
// "quarv_field_th", "quarv_frame_th", "quarv_dispmode", "quarv_auto") under
// HKEY_CURRENT_USER\Software\Vomb\quarv, read when a filter is created and
// written when it is destroyed.
#pragma once

#include <windows.h>

#include "settings/settings.h"

namespace quarv {

// Fills every field: a stored value that is missing, not exactly 4 bytes long
// or out of range (for "quarv_auto" also one that is not a REG_DWORD) gives
// that field's default. Never fails.
void load_settings(ConverterSettings& settings);

// Creates (or opens) the key and writes the values, each field out of
// range replaced by its default. When the key cannot be created it sends the
// debug message "Couldn't create PLOQ_REG_SUBKEY" and writes nothing. Failed
// writes are not reported.
void save_settings(ConverterSettings settings);

// Where the two routines reach the platform. The defaults are the real
// registry under HKEY_CURRENT_USER and the real debug output; tests (and
// fault injection) replace them to make key creation fail or to see the
// message, without changing what the routines do.
struct SettingsRegistry {
    HKEY root = HKEY_CURRENT_USER;
    decltype(&RegCreateKeyExA) create_key = RegCreateKeyExA;
    decltype(&OutputDebugStringA) debug_output = OutputDebugStringA;
};

// The platform load_settings and save_settings use. Not synchronised: change
// it only while no filter is being created or destroyed.
SettingsRegistry& settings_registry();

void load_settings(ConverterSettings& settings, const SettingsRegistry& registry);
void save_settings(ConverterSettings settings, const SettingsRegistry& registry);

}  // namespace quarv
