// IConversionSettings: how a client (the property page, a host program) reads
// and changes the settings of a running converter filter. Clients call the
// methods by position, so the order below is fixed. Every setter refuses a
// value above the top of its field's range with E_INVALIDARG and changes
// nothing; every getter answers E_POINTER for a null out-pointer. A change
// applies from a later frame and reaches the registry when the filter is
// destroyed.
//
// Declared at namespace scope: mingw-w64 g++ 12 compiles calls through an
// interface declared in an anonymous namespace that nothing in the program
// implements into pure-virtual traps.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <cstdint>

// {BDBA4D4D-BD6D-4363-8DA7-090D860C5E12}
inline constexpr IID IID_IConversionSettings = {
    0xbdba4d4d, 0xbd6d, 0x4363, {0x8d, 0xa7, 0x09, 0x0d, 0x86, 0x0c, 0x5e, 0x12}};

struct IConversionSettings : public IUnknown {
    // method: 0..kMethodCount - 1, the index of the conversion method.
    virtual HRESULT STDMETHODCALLTYPE GetMethod(uint32_t* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetMethod(uint32_t value) = 0;
    // field_threshold: 0..255.
    virtual HRESULT STDMETHODCALLTYPE SetFieldThreshold(uint32_t value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFieldThreshold(uint32_t* value) = 0;
    // frame_threshold: 0..255.
    virtual HRESULT STDMETHODCALLTYPE SetFrameThreshold(uint32_t value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFrameThreshold(uint32_t* value) = 0;
    // display_mode: 0 "hide", 1 "both", 2 "frame diff", 3 "field diff".
    virtual HRESULT STDMETHODCALLTYPE SetDisplayMode(uint32_t value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDisplayMode(uint32_t* value) = 0;
};

// {44479D08-E551-4DBD-9A68-80FBCD9F123C}
inline constexpr IID IID_IConversionSettings2 = {
    0x44479d08, 0xe551, 0x4dbd, {0x9a, 0x68, 0x80, 0xfb, 0xcd, 0x9f, 0x12, 0x3c}};

// IConversionSettings2: IConversionSettings (its eight methods first, as
// they are) and auto. With auto on (1), each frame's method is the one the
// engine's auto table gives for what the stream says of the frame: the
// sample's own interlace flags where the upstream sets them, else the
// VIDEOINFOHEADER2's, else "unknown"; the method setting stays as it is, the
// method of auto off (0). Stored as "quarv_auto".
struct IConversionSettings2 : public IConversionSettings {
    // auto: 0 off, 1 on; any other value is refused with E_INVALIDARG.
    virtual HRESULT STDMETHODCALLTYPE GetAutoMethod(uint32_t* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetAutoMethod(uint32_t value) = 0;
    // The method converting frames now: the method setting with auto off;
    // with auto on the method of the last frame converted since streaming
    // started, or before the first one, the method auto picks from the input
    // type alone.
    virtual HRESULT STDMETHODCALLTYPE GetMethodInUse(uint32_t* value) = 0;
};
