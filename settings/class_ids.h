// Class identifiers of the system's two COM classes, the filter and its
// property page. Beside IConversionSettings, which both classes and their
// clients share: the filter names the page (ISpecifyPropertyPages), the
// module registers both, and hosts create the filter by its identifier.
#pragma once

#include <windows.h>

// {5059DD79-BBFF-4416-93B4-E76ADC02C6A4} — "quarv to YUY2 converter"
inline constexpr CLSID CLSID_ConverterFilter = {
    0x5059dd79, 0xbbff, 0x4416, {0x93, 0xb4, 0xe7, 0x6a, 0xdc, 0x02, 0xc6, 0xa4}};

// {EC07E50D-579B-42EF-9E38-95A1A022231B} — "QUARV Configuration"
inline constexpr CLSID CLSID_ConverterPropertyPage = {
    0xec07e50d, 0x579b, 0x42ef, {0x9e, 0x38, 0x95, 0xa1, 0xa0, 0x22, 0x23, 0x1b}};
