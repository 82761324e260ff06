// Stored settings of every type and size, through the real registry of Wine:
// each field is decided alone and never holds a value out of its range; a
// key without values gives the defaults; a save that cannot create the key
// sends its one message and leaves what was stored as it was.
//
// The key lives under a root of the test's own (FilterTest), so these tests
// run beside the others without the registry lock.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "engine/method_table.h"
#include "filter_test_support.h"
#include "settings/registry_settings.h"
#include "settings/settings.h"

namespace quarv::test {
namespace {

const char* const kPath = "Software\\Vomb\\quarv";

struct FieldInfo {
    const char* value_name;
    uint32_t top;
    uint32_t fallback;
    uint32_t ConverterSettings::*member;
};
const FieldInfo kFields[] = {
    {"quarv_func", uint32_t(kMethodCount - 1), 0, &ConverterSettings::method},
    {"quarv_field_th", 255, 32, &ConverterSettings::field_threshold},
    {"quarv_frame_th", 255, 32, &ConverterSettings::frame_threshold},
    {"quarv_dispmode", 3, 0, &ConverterSettings::display_mode},
};

class RegistryFaults : public FilterTest {
  protected:
    void SetUp() override {
        FilterTest::SetUp();
        root_ = settings_registry().root;
        RegDeleteTreeA(root_, "Software");
    }
    HKEY OpenKey() {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExA(root_, kPath, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        return key;
    }
    void Store(const char* name, DWORD type, const std::vector<uint8_t>& data) {
        HKEY key = OpenKey();
        ASSERT_EQ(RegSetValueExA(key, name, 0, type, data.empty() ? nullptr : data.data(),
                                 DWORD(data.size())),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    void StoreDword(const char* name, uint32_t value) {
        std::vector<uint8_t> data(4);
        std::memcpy(data.data(), &value, 4);
        Store(name, REG_DWORD, data);
    }
    // What is stored under name: type and bytes (present false when missing).
    struct Stored {
        bool present = false;
        DWORD type = 0;
        std::vector<uint8_t> data;
    };
    Stored Read(const char* name) {
        Stored s;
        HKEY key = nullptr;
        if (RegOpenKeyExA(root_, kPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return s;
        BYTE data[64] = {};
        DWORD size = sizeof data;
        s.present = RegQueryValueExA(key, name, nullptr, &s.type, data, &size) == ERROR_SUCCESS;
        if (s.present) s.data.assign(data, data + size);
        RegCloseKey(key);
        return s;
    }
    HKEY root_ = nullptr;
};

std::vector<uint8_t> le_bytes(uint64_t value, std::size_t size) {
    std::vector<uint8_t> bytes;
    for (std::size_t i = 0; i < size; ++i) bytes.push_back(uint8_t(i < 8 ? value >> (8 * i) : 0));
    return bytes;
}

const char* type_name(DWORD type) {
    switch (type) {
        case REG_NONE:
            return "REG_NONE";
        case REG_SZ:
            return "REG_SZ";
        case REG_EXPAND_SZ:
            return "REG_EXPAND_SZ";
        case REG_BINARY:
            return "REG_BINARY";
        case REG_DWORD:
            return "REG_DWORD";
        case REG_DWORD_BIG_ENDIAN:
            return "REG_DWORD_BIG_ENDIAN";
        case REG_MULTI_SZ:
            return "REG_MULTI_SZ";
        case REG_QWORD:
            return "REG_QWORD";
        default:
            return "?";
    }
}

// One value of one field stored as the case says, the three others as valid
// REG_DWORDs: only the 4-byte values count, read as little-endian numbers
// whatever their type, and only when in range.
TEST_F(RegistryFaults, EveryTypeAndSizeOfOneValueDecidesOnlyItsField) {
    struct Content {
        DWORD type;
        std::vector<uint8_t> data;
    };
    const ConverterSettings others{7, 10, 20, 2};
    int cases = 0;
    for (const FieldInfo& field : kFields) {
        std::vector<Content> contents;
        for (DWORD type : {DWORD(REG_BINARY), DWORD(REG_NONE)})
            for (std::size_t size = 0; size <= 8; ++size)
                for (uint64_t value : {uint64_t(field.top), uint64_t(field.top) + 1})
                    contents.push_back({type, le_bytes(value, size)});
        for (uint64_t value : {uint64_t(0), uint64_t(field.top), uint64_t(field.top) + 1,
                               uint64_t(0x80000000u), uint64_t(0xFFFFFFFFu)}) {
            contents.push_back({REG_DWORD, le_bytes(value, 4)});
            contents.push_back({REG_DWORD_BIG_ENDIAN, le_bytes(value, 4)});
            contents.push_back({REG_QWORD, le_bytes(value, 8)});
        }
        contents.push_back({REG_SZ, {'a', 'b', 'c', 0}});
        contents.push_back({REG_SZ, {'1', 0}});
        contents.push_back({REG_EXPAND_SZ, {'7', '7', 0}});
        contents.push_back({REG_MULTI_SZ, {'2', 0, 0}});

        for (const Content& c : contents) {
            RegDeleteTreeA(root_, "Software");
            for (const FieldInfo& other : kFields)
                if (&other != &field) StoreDword(other.value_name, others.*other.member);
            Store(field.value_name, c.type, c.data);
            uint32_t expected = field.fallback;
            if (c.data.size() == 4) {
                uint32_t read = 0;
                std::memcpy(&read, c.data.data(), 4);
                if (read <= field.top) expected = read;
            }
            ConverterSettings loaded{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
            load_settings(loaded);
            std::ostringstream what;
            what << field.value_name << " as " << type_name(c.type) << " of " << c.data.size()
                 << " bytes";
            SCOPED_TRACE(what.str());
            for (const FieldInfo& f : kFields) {
                const uint32_t want = &f == &field ? expected : others.*f.member;
                EXPECT_EQ(loaded.*f.member, want) << f.value_name;
                EXPECT_LE(loaded.*f.member, f.top) << f.value_name;
            }
            ++cases;
        }
    }
    std::printf("registry faults: %d stored values of every type and size loaded\n", cases);
}

TEST_F(RegistryFaults, KeyWithoutValuesLoadsDefaults) {
    RegCloseKey(OpenKey());
    ConverterSettings loaded{9, 9, 9, 9};
    load_settings(loaded);
    EXPECT_EQ(loaded, ConverterSettings{});
}

TEST_F(RegistryFaults, EveryValueBadGivesAFilterOfDefaults) {
    Store("quarv_func", REG_BINARY, le_bytes(3, 8));
    StoreDword("quarv_field_th", 0xFFFFFFFFu);
    Store("quarv_frame_th", REG_SZ, {'3', '2', 0});
    Store("quarv_dispmode", REG_NONE, {});
    FilterHandle f;
    EXPECT_EQ(settings_of(f.settings()), ConverterSettings{});
}

std::vector<std::string> g_messages;
void WINAPI capture(LPCSTR text) {
    g_messages.emplace_back(text);
}
LONG WINAPI deny_create(HKEY, LPCSTR, DWORD, LPSTR, DWORD, REGSAM, LPSECURITY_ATTRIBUTES, PHKEY,
                        LPDWORD) {
    return ERROR_ACCESS_DENIED;
}

// What an earlier instance stored stays stored, value for value and type for
// type, when this one's save cannot get at the key; also when the values
// stored are not the filter's own form.
TEST_F(RegistryFaults, SaveThatCannotCreateTheKeyLeavesStoredValuesAsTheyWere) {
    save_settings(ConverterSettings{7, 10, 20, 2});
    Store("quarv_dispmode", REG_BINARY, le_bytes(1, 6));
    std::vector<Stored> before;
    for (const FieldInfo& f : kFields) before.push_back(Read(f.value_name));
    ASSERT_TRUE(before[0].present);

    g_messages.clear();
    settings_registry().create_key = deny_create;
    settings_registry().debug_output = capture;
    {
        // The filter's own save, when it is destroyed, goes the same way.
        FilterHandle f;
        ASSERT_EQ(f.settings()->SetMethod(1), S_OK);
        ASSERT_EQ(f.settings()->SetFieldThreshold(2), S_OK);
    }
    save_settings(ConverterSettings{3, 4, 5, 3});
    ASSERT_EQ(g_messages.size(), 2u) << "one message per save";
    for (const std::string& m : g_messages) EXPECT_EQ(m, "Couldn't create PLOQ_REG_SUBKEY");
    for (std::size_t i = 0; i < std::size(kFields); ++i) {
        const Stored after = Read(kFields[i].value_name);
        EXPECT_EQ(after.present, before[i].present) << kFields[i].value_name;
        EXPECT_EQ(after.type, before[i].type) << kFields[i].value_name;
        EXPECT_EQ(after.data, before[i].data) << kFields[i].value_name;
    }
}

}  // namespace
}  // namespace quarv::test
