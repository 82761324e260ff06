// The creation functions of g_Templates: the two classes' own.
#include "filter/converter_filter.h"
#include "module/factory_table.h"
#include "page/converter_property_page.h"

namespace quarv {

dshow::CUnknown* CreateConverterFilter(IUnknown* outer, HRESULT* hr) {
    return ConverterFilter::CreateInstance(outer, hr);
}

dshow::CUnknown* CreateConverterPropertyPage(IUnknown* outer, HRESULT* hr) {
    return ConverterPropertyPage::CreateInstance(outer, hr);
}

}  // namespace quarv
