// quarv.ax as a COM server, loaded directly: its exports, version resource,
// class objects, the class factory's rules and the unload count.
#include <windows.h>
#include <objbase.h>
#include <ocidl.h>
#include <strmif.h>

#include <gtest/gtest.h>

#include <string>

#include "settings/class_ids.h"
#include "tests/windows/support/windows_test_support.h"

using dshow::ComPtr;

namespace {

const std::wstring kModule = quarv_test::WindowsPath(QUARV_MODULE_PATH);

using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
using CanUnloadNowFn = HRESULT(STDAPICALLTYPE*)();

template <class F>
F Export(HMODULE module, const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// An outer object for aggregation that counts the references it is given.
struct CountingOuter : IUnknown {
    LONG refs = 1;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (IsEqualIID(iid, IID_IUnknown)) {
            *out = this;
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override {
        return static_cast<ULONG>(InterlockedIncrement(&refs));
    }
    ULONG STDMETHODCALLTYPE Release() override {
        return static_cast<ULONG>(InterlockedDecrement(&refs));
    }
};

class Module : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(com_.result()));
        module_ = LoadLibraryW(kModule.c_str());
        ASSERT_NE(module_, nullptr) << "error " << GetLastError();
        get_class_object_ = Export<GetClassObjectFn>(module_, "DllGetClassObject");
        can_unload_now_ = Export<CanUnloadNowFn>(module_, "DllCanUnloadNow");
        ASSERT_NE(get_class_object_, nullptr);
        ASSERT_NE(can_unload_now_, nullptr);
    }
    void TearDown() override {
        if (module_) FreeLibrary(module_);
    }

    ComPtr<IClassFactory> Factory(REFCLSID clsid) {
        ComPtr<IClassFactory> factory;
        EXPECT_EQ(get_class_object_(clsid, IID_IClassFactory, factory.put_void()), S_OK);
        return factory;
    }

    quarv_test::ComScope com_;
    HMODULE module_ = nullptr;
    GetClassObjectFn get_class_object_ = nullptr;
    CanUnloadNowFn can_unload_now_ = nullptr;
};

TEST_F(Module, ExportsItsEntryPointsByNameWithOrdinalsOneToFive) {
    const char* names[] = {"DllCanUnloadNow", "DllGetClassObject", "DllMain", "DllRegisterServer",
                           "DllUnregisterServer"};
    for (int ordinal = 1; ordinal <= 5; ++ordinal) {
        SCOPED_TRACE(names[ordinal - 1]);
        FARPROC by_name = GetProcAddress(module_, names[ordinal - 1]);
        EXPECT_NE(by_name, nullptr);
        EXPECT_EQ(GetProcAddress(module_, MAKEINTRESOURCEA(ordinal)), by_name);
    }
    EXPECT_EQ(GetProcAddress(module_, MAKEINTRESOURCEA(6)), nullptr);
}

TEST_F(Module, CarriesItsVersionResource) {
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(kModule.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::string block(size, '\0');
    ASSERT_TRUE(GetFileVersionInfoW(kModule.c_str(), 0, size, block.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(5, 1));
    EXPECT_EQ(fixed->dwFileVersionLS, MAKELONG(0, 2));
    EXPECT_EQ(fixed->dwProductVersionMS, MAKELONG(5, 1));
    EXPECT_EQ(fixed->dwProductVersionLS, MAKELONG(0, 2));

    struct {
        const wchar_t* name;
        const wchar_t* value;
    } const strings[] = {
        {L"FileVersion", L"1, 5, 2, 0"},
        {L"ProductVersion", L"1, 5, 2, 0"},
        {L"InternalName", L"quarv"},
        {L"OriginalFilename", L"quarv.ax"},
    };
    for (const auto& s : strings) {
        std::wstring path = std::wstring(L"\\StringFileInfo\\040904b0\\") + s.name;
        wchar_t* value = nullptr;
        ASSERT_TRUE(
            VerQueryValueW(block.data(), path.c_str(), reinterpret_cast<void**>(&value), &length))
            << std::string(path.begin(), path.end());
        EXPECT_STREQ(value, s.value);
    }
}

TEST_F(Module, HandsOutClassObjectsOnlyForItsClassesAndFactoryInterfaces) {
    const CLSID kUnknownClass = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
    struct Case {
        const char* what;
        const CLSID* clsid;
        const IID* iid;
        HRESULT expected;
    } const cases[] = {
        {"filter, IClassFactory", &CLSID_ConverterFilter, &IID_IClassFactory, S_OK},
        {"filter, IUnknown", &CLSID_ConverterFilter, &IID_IUnknown, S_OK},
        {"page, IClassFactory", &CLSID_ConverterPropertyPage, &IID_IClassFactory, S_OK},
        {"filter, IBaseFilter", &CLSID_ConverterFilter, &IID_IBaseFilter, E_NOINTERFACE},
        {"unknown class", &kUnknownClass, &IID_IClassFactory, CLASS_E_CLASSNOTAVAILABLE},
        {"null class", &GUID_NULL, &IID_IClassFactory, CLASS_E_CLASSNOTAVAILABLE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ComPtr<IUnknown> object;
        EXPECT_EQ(get_class_object_(*c.clsid, *c.iid, object.put_void()), c.expected);
        EXPECT_EQ(static_cast<bool>(object), c.expected == S_OK);
    }
    EXPECT_EQ(get_class_object_(CLSID_ConverterFilter, IID_IClassFactory, nullptr), E_POINTER);
}

TEST_F(Module, FactoryRefusesAnOuterObjectWithAnyInterfaceButIUnknown) {
    for (const CLSID* clsid : {&CLSID_ConverterFilter, &CLSID_ConverterPropertyPage}) {
        ComPtr<IClassFactory> factory = Factory(*clsid);
        ASSERT_TRUE(factory);
        CountingOuter outer;
        void* out = reinterpret_cast<void*>(1);
        EXPECT_EQ(factory->CreateInstance(&outer, IID_IBaseFilter, &out), E_NOINTERFACE);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(outer.refs, 1);
    }
}

TEST_F(Module, AggregatedFilterHandsItsReferencesToTheOuterObject) {
    ComPtr<IClassFactory> factory = Factory(CLSID_ConverterFilter);
    ASSERT_TRUE(factory);
    CountingOuter outer;
    ComPtr<IUnknown> inner;
    ASSERT_EQ(factory->CreateInstance(&outer, IID_IUnknown, inner.put_void()), S_OK);
    LONG before = outer.refs;
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(inner->QueryInterface(IID_IBaseFilter, filter.put_void()), S_OK);
    EXPECT_EQ(outer.refs, before + 1);  // the interface's AddRef went outside
    // The interface's QueryInterface goes to the outer object, which has no
    // IBaseFilter of its own.
    ComPtr<IBaseFilter> again;
    EXPECT_EQ(filter->QueryInterface(IID_IBaseFilter, again.put_void()), E_NOINTERFACE);
    filter.reset();
    EXPECT_EQ(outer.refs, before);
}

TEST_F(Module, PropertyPageIsCreated) {
    ComPtr<IClassFactory> factory = Factory(CLSID_ConverterPropertyPage);
    ASSERT_TRUE(factory);
    ComPtr<IPropertyPage> page;
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IPropertyPage, page.put_void()), S_OK);
    EXPECT_TRUE(page);
}

TEST_F(Module, CanUnloadOnlyWithoutObjectsAndLocks) {
    EXPECT_EQ(can_unload_now_(), S_OK);
    ComPtr<IClassFactory> factory = Factory(CLSID_ConverterFilter);
    ASSERT_TRUE(factory);
    EXPECT_EQ(can_unload_now_(), S_FALSE);  // a class object is alive
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    factory.reset();
    EXPECT_EQ(can_unload_now_(), S_FALSE);  // the server lock remains
    factory = Factory(CLSID_ConverterFilter);
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IBaseFilter, filter.put_void()), S_OK);
    factory.reset();
    EXPECT_EQ(can_unload_now_(), S_FALSE);  // the filter is alive
    filter.reset();
    EXPECT_EQ(can_unload_now_(), S_OK);
}

}  // namespace
