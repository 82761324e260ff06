#include "module/factory_table.h"

#include <uuids.h>

#include "dshow/factory_template.h"
#include "settings/class_ids.h"

namespace quarv {
namespace {

const REGPINTYPES kInputTypes[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_YV12}};
const REGPINTYPES kOutputTypes[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_YUY2}};

const REGFILTERPINS kPins[] = {
    // name, rendered, output, zero, many, connects-to filter, connects-to pin, types
    {nullptr, FALSE, FALSE, FALSE, FALSE, nullptr, nullptr, 1, kInputTypes},
    {nullptr, FALSE, TRUE, FALSE, FALSE, nullptr, nullptr, 1, kOutputTypes},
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
