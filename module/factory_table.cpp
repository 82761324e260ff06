#include "module/factory_table.h"

#include <uuids.h>

#include "dshow/factory_template.h"
#include "filter/media_type_rules.h"
#include "settings/class_ids.h"

namespace quarv {
namespace {

static_assert(sizeof(Guid) == sizeof(GUID), "GUID layouts agree");
const GUID* platform_guid(const Guid& guid) {
    return reinterpret_cast<const GUID*>(&guid);
}

// The pin types in the filter's own order: YV12 and YUY2 first, the other
// subtypes after them.
static_assert(kInputSubtypeCount == 4 && kOutputSubtypeCount == 2, "one entry per subtype");
const REGPINTYPES kInputTypes[kInputSubtypeCount] = {
    {&MEDIATYPE_Video, platform_guid(kInputSubtypes[0].subtype)},
    {&MEDIATYPE_Video, platform_guid(kInputSubtypes[1].subtype)},
    {&MEDIATYPE_Video, platform_guid(kInputSubtypes[2].subtype)},
    {&MEDIATYPE_Video, platform_guid(kInputSubtypes[3].subtype)},
};
const REGPINTYPES kOutputTypes[kOutputSubtypeCount] = {
    {&MEDIATYPE_Video, platform_guid(kOutputSubtypes[0].subtype)},
    {&MEDIATYPE_Video, platform_guid(kOutputSubtypes[1].subtype)},
};

const REGFILTERPINS kPins[] = {
    // name, rendered, output, zero, many, connects-to filter, connects-to pin, types
    {nullptr, FALSE, FALSE, FALSE, FALSE, nullptr, nullptr, kInputSubtypeCount, kInputTypes},
    {nullptr, FALSE, TRUE, FALSE, FALSE, nullptr, nullptr, kOutputSubtypeCount, kOutputTypes},
};

}  // namespace

const REGFILTER2 kFilterRegistration = {1, MERIT_DO_NOT_USE, {{2, kPins}}};

}  // namespace quarv

// Neither entry carries setup data: DllRegisterServer enters the filter in
// the mapper itself.
const dshow::CFactoryTemplate g_Templates[] = {
    {quarv::kFilterName, &CLSID_ConverterFilter, quarv::CreateConverterFilter, nullptr, nullptr},
    {quarv::kPropertyPageName, &CLSID_ConverterPropertyPage, quarv::CreateConverterPropertyPage,
     nullptr, nullptr},
};
const int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);
