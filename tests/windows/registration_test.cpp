// quarv.ax registered and unregistered by Wine's own regsvr32, the result read
// back with Wine's own reg, the filter mapper and the system device
// enumerator.
#include <windows.h>
#include <objbase.h>
#include <strmif.h>
#include <uuids.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "settings/class_ids.h"
#include "tests/windows/support/windows_test_support.h"

using dshow::ComPtr;
using quarv_test::GuidString;
using quarv_test::RunProcess;
using quarv_test::Widen;

namespace {

const std::wstring kModule = quarv_test::WindowsPath(QUARV_MODULE_PATH);
const wchar_t kFilterName[] = L"quarv to YUY2 converter";

DWORD Regsvr32(const std::wstring& options) {
    return RunProcess(L"regsvr32 " + options + L" \"" + kModule + L"\"").exit_code;
}

std::wstring Lower(std::wstring text) {
    for (auto& c : text) c = static_cast<wchar_t>(towlower(c));
    return text;
}

// What `reg query KEY /s` shows: for each key below KEY (L"" for KEY itself)
// its values by name ("(Default)" for the default value), with their data.
struct RegTree {
    DWORD exit_code = ~0u;
    std::string output;
    std::map<std::string, std::map<std::string, std::string>> keys;
};

RegTree RegQueryTree(const std::wstring& key) {
    RegTree tree;
    auto result = RunProcess(L"reg query \"" + key + L"\" /s");
    tree.exit_code = result.exit_code;
    tree.output = result.output;
    std::string root(key.begin(), key.end()), current;
    std::istringstream lines(result.output);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("HKEY_", 0) == 0) {
            current = line.size() >= root.size() ? line.substr(root.size()) : line;
            tree.keys[current];
        } else if (line.rfind("    ", 0) == 0) {
            // "    NAME    TYPE    DATA"
            size_t name_end = line.find("    ", 4);
            if (name_end == std::string::npos) continue;
            size_t type_end = line.find("    ", name_end + 4);
            std::string data = type_end == std::string::npos ? "" : line.substr(type_end + 4);
            tree.keys[current][line.substr(4, name_end - 4)] = data;
        }
    }
    return tree;
}

std::string Narrow(const std::wstring& text) {
    return std::string(text.begin(), text.end());
}

std::wstring ClassKey(REFCLSID clsid) {
    return L"HKEY_CLASSES_ROOT\\CLSID\\" + GuidString(clsid);
}

// The filters that the mapper offers for `in_subtype` (YV12 unless given) in
// and `out_subtype` out at least at `merit`.
std::vector<CLSID> MatchingFilters(DWORD merit, const GUID& out_subtype,
                                   const GUID& in_subtype = MEDIASUBTYPE_YV12) {
    std::vector<CLSID> found;
    ComPtr<IFilterMapper2> mapper;
    if (FAILED(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IFilterMapper2, mapper.put_void())))
        return found;
    const GUID in_types[] = {MEDIATYPE_Video, in_subtype};
    const GUID out_types[] = {MEDIATYPE_Video, out_subtype};
    ComPtr<IEnumMoniker> monikers;
    if (mapper->EnumMatchingFilters(monikers.put(), 0, TRUE, merit, TRUE, 1, in_types, nullptr,
                                    nullptr, FALSE, TRUE, 1, out_types, nullptr, nullptr) != S_OK)
        return found;
    ComPtr<IMoniker> moniker;
    while (monikers->Next(1, moniker.put(), nullptr) == S_OK) {
        ComPtr<IPropertyBag> bag;
        if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.put_void())))
            continue;
        VARIANT value;
        VariantInit(&value);
        CLSID clsid;
        if (SUCCEEDED(bag->Read(L"CLSID", &value, nullptr)) && value.vt == VT_BSTR &&
            SUCCEEDED(CLSIDFromString(value.bstrVal, &clsid)))
            found.push_back(clsid);
        VariantClear(&value);
    }
    return found;
}

bool Contains(const std::vector<CLSID>& list, REFCLSID clsid) {
    for (const CLSID& c : list)
        if (IsEqualCLSID(c, clsid)) return true;
    return false;
}

// Friendly name of the filter in CLSID_LegacyAmFilterCategory, empty if absent.
std::wstring NameInLegacyCategory(REFCLSID wanted) {
    ComPtr<ICreateDevEnum> devices;
    if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER,
                                IID_ICreateDevEnum, devices.put_void())))
        return L"<no device enumerator>";
    ComPtr<IEnumMoniker> monikers;
    if (devices->CreateClassEnumerator(CLSID_LegacyAmFilterCategory, monikers.put(), 0) != S_OK)
        return L"";
    ComPtr<IMoniker> moniker;
    while (monikers->Next(1, moniker.put(), nullptr) == S_OK) {
        ComPtr<IPropertyBag> bag;
        if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.put_void())))
            continue;
        VARIANT value;
        VariantInit(&value);
        CLSID clsid;
        bool match = SUCCEEDED(bag->Read(L"CLSID", &value, nullptr)) && value.vt == VT_BSTR &&
                     SUCCEEDED(CLSIDFromString(value.bstrVal, &clsid)) &&
                     IsEqualCLSID(clsid, wanted);
        VariantClear(&value);
        if (!match) continue;
        std::wstring name;
        if (SUCCEEDED(bag->Read(L"FriendlyName", &value, nullptr)) && value.vt == VT_BSTR)
            name = value.bstrVal;
        VariantClear(&value);
        return name;
    }
    return L"";
}

struct ClassEntry {
    const CLSID* clsid;
    const wchar_t* name;
};
const ClassEntry kClasses[] = {
    {&CLSID_ConverterFilter, L"quarv to YUY2 converter"},
    {&CLSID_ConverterPropertyPage, L"QUARV Configuration"},
};

class Registration : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(com_.result()));
        ASSERT_EQ(Regsvr32(L"/s"), 0u);
    }

    // Everything a registration leaves behind, as the platform's tools see it.
    void ExpectRegistered() {
        for (const ClassEntry& entry : kClasses) {
            SCOPED_TRACE(Narrow(entry.name));
            RegTree tree = RegQueryTree(ClassKey(*entry.clsid));
            ASSERT_EQ(tree.exit_code, 0u) << tree.output;
            EXPECT_EQ(tree.keys[""]["(Default)"], Narrow(entry.name)) << tree.output;
            auto& server = tree.keys["\\InprocServer32"];
            EXPECT_EQ(Lower(Widen(server["(Default)"])), Lower(kModule)) << tree.output;
            EXPECT_EQ(server["ThreadingModel"], "Both") << tree.output;
            EXPECT_EQ(tree.keys.size(), 2u) << tree.output;
        }
        EXPECT_TRUE(
            Contains(MatchingFilters(MERIT_DO_NOT_USE, MEDIASUBTYPE_YUY2), CLSID_ConverterFilter));
        EXPECT_EQ(NameInLegacyCategory(CLSID_ConverterFilter), kFilterName);
    }

    void ExpectNothingRegistered() {
        for (const ClassEntry& entry : kClasses) {
            RegTree tree = RegQueryTree(ClassKey(*entry.clsid));
            EXPECT_NE(tree.exit_code, 0u) << tree.output;
            EXPECT_TRUE(tree.keys.empty()) << tree.output;
        }
        EXPECT_FALSE(
            Contains(MatchingFilters(MERIT_DO_NOT_USE, MEDIASUBTYPE_YUY2), CLSID_ConverterFilter));
        EXPECT_EQ(NameInLegacyCategory(CLSID_ConverterFilter), L"");
    }

    quarv_test::ComScope com_;
};

TEST_F(Registration, WritesClassKeysAndTheFilterEntry) {
    ExpectRegistered();
}

TEST_F(Registration, MeritKeepsAutomaticGraphBuildingAway) {
    EXPECT_TRUE(
        Contains(MatchingFilters(MERIT_DO_NOT_USE, MEDIASUBTYPE_YUY2), CLSID_ConverterFilter));
    EXPECT_FALSE(
        Contains(MatchingFilters(MERIT_DO_NOT_USE + 1, MEDIASUBTYPE_YUY2), CLSID_ConverterFilter));
}

// Every input subtype to every output subtype, and nothing else.
TEST_F(Registration, PinsOfferTheConvertedSubtypes) {
    // {30323449-0000-0010-8000-00AA00389B71}, which mingw-w64's uuids.h lacks.
    const GUID i420 = {
        0x30323449, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
    const GUID inputs[] = {MEDIASUBTYPE_YV12, i420, MEDIASUBTYPE_IYUV, MEDIASUBTYPE_NV12};
    const GUID outputs[] = {MEDIASUBTYPE_YUY2, MEDIASUBTYPE_UYVY};
    for (const GUID& in : inputs)
        for (const GUID& out : outputs)
            EXPECT_TRUE(Contains(MatchingFilters(MERIT_DO_NOT_USE, out, in), CLSID_ConverterFilter))
                << GuidString(in) << " -> " << GuidString(out);
    EXPECT_FALSE(
        Contains(MatchingFilters(MERIT_DO_NOT_USE, MEDIASUBTYPE_YVYU), CLSID_ConverterFilter));
    EXPECT_FALSE(Contains(MatchingFilters(MERIT_DO_NOT_USE, MEDIASUBTYPE_YUY2, MEDIASUBTYPE_YUY2),
                          CLSID_ConverterFilter));
}

// The filter mapper's record of the pins keeps the registration's order: the
// input types YV12, I420, IYUV, NV12, then the output types YUY2, UYVY (the
// specified pair first). Read from the FilterData value of the filter's entry
// in the category: each media-type record ("0ty3", its first byte counting
// up) holds the offsets of its major and minor type within the value.
TEST_F(Registration, PinTypesAreRecordedInTheirOrder) {
    const std::wstring key = L"CLSID\\{083863F1-70DE-11D0-BD40-00A0C911CE86}\\Instance\\" +
                             GuidString(CLSID_ConverterFilter);
    HKEY entry = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &entry), ERROR_SUCCESS);
    std::vector<BYTE> data(4096);
    DWORD size = DWORD(data.size());
    const LONG read = RegQueryValueExW(entry, L"FilterData", nullptr, nullptr, data.data(), &size);
    RegCloseKey(entry);
    ASSERT_EQ(read, ERROR_SUCCESS);
    data.resize(size);
    const auto dword_at = [&](std::size_t offset) {
        DWORD v = 0;
        if (offset + 4 <= data.size()) std::memcpy(&v, &data[offset], 4);
        return v;
    };
    std::vector<GUID> minors;
    for (std::size_t at = 0; at + 16 <= data.size(); at += 4) {
        if (data[at] < '0' || data[at + 1] != 't' || data[at + 2] != 'y' || data[at + 3] != '3')
            continue;
        const DWORD minor = dword_at(at + 12);
        ASSERT_LE(std::size_t(minor) + sizeof(GUID), data.size());
        GUID g;
        std::memcpy(&g, &data[minor], sizeof g);
        minors.push_back(g);
    }
    // {30323449-0000-0010-8000-00AA00389B71}, which mingw-w64's uuids.h lacks.
    const GUID i420 = {
        0x30323449, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
    const GUID expected[] = {MEDIASUBTYPE_YV12, i420,
                             MEDIASUBTYPE_IYUV, MEDIASUBTYPE_NV12,
                             MEDIASUBTYPE_YUY2, MEDIASUBTYPE_UYVY};
    ASSERT_EQ(minors.size(), std::size(expected));
    for (std::size_t i = 0; i < minors.size(); ++i)
        EXPECT_TRUE(IsEqualGUID(minors[i], expected[i]))
            << i << ": " << Narrow(GuidString(minors[i]));
}

TEST_F(Registration, RegisteringTwiceKeepsTheSameEntries) {
    ASSERT_EQ(Regsvr32(L"/s"), 0u);
    ExpectRegistered();
}

// A registered module, and one whose class keys someone deleted by hand
// (missing class keys are no error): everything goes, regsvr32 succeeds.
TEST_F(Registration, UnregisteringRemovesEverything) {
    EXPECT_EQ(Regsvr32(L"/s /u"), 0u);
    ExpectNothingRegistered();

    ASSERT_EQ(Regsvr32(L"/s"), 0u);
    for (const ClassEntry& entry : kClasses)
        ASSERT_EQ(RunProcess(L"reg delete \"" + ClassKey(*entry.clsid) + L"\" /f").exit_code, 0u);
    ASSERT_TRUE(
        Contains(MatchingFilters(MERIT_DO_NOT_USE, MEDIASUBTYPE_YUY2), CLSID_ConverterFilter));
    EXPECT_EQ(Regsvr32(L"/s /u"), 0u);
    ExpectNothingRegistered();
    ASSERT_EQ(Regsvr32(L"/s"), 0u);
}

// A module that is not registered: the class keys are no error, the filter
// the mapper does not know is, and DllUnregisterServer answers exactly what
// the mapper does.
TEST_F(Registration, UnregisteringAModuleThatIsNotRegisteredFailsWithTheMappersAnswer) {
    ASSERT_EQ(Regsvr32(L"/s /u"), 0u);
    EXPECT_NE(Regsvr32(L"/s /u"), 0u);
    ExpectNothingRegistered();

    ComPtr<IFilterMapper2> mapper;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IFilterMapper2, mapper.put_void()),
              S_OK);
    const HRESULT mappers_answer =
        mapper->UnregisterFilter(&CLSID_LegacyAmFilterCategory, nullptr, CLSID_ConverterFilter);
    EXPECT_TRUE(FAILED(mappers_answer));
    HMODULE module = LoadLibraryW(kModule.c_str());
    ASSERT_NE(module, nullptr);
    using Entry = HRESULT(STDAPICALLTYPE*)();
    // Through void*: FARPROC and the entry point's type are unrelated.
    const auto unregister = reinterpret_cast<Entry>(
        reinterpret_cast<void*>(GetProcAddress(module, "DllUnregisterServer")));
    ASSERT_NE(unregister, nullptr);
    EXPECT_EQ(unregister(), mappers_answer);
    FreeLibrary(module);
    ExpectNothingRegistered();
    ASSERT_EQ(Regsvr32(L"/s"), 0u);
}

TEST_F(Registration, RegisteredFilterIsCreatedThroughCom) {
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(CoCreateInstance(CLSID_ConverterFilter, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IBaseFilter, filter.put_void()),
              S_OK);
    CLSID clsid = {};
    EXPECT_EQ(filter->GetClassID(&clsid), S_OK);
    EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_ConverterFilter));
}

}  // namespace
