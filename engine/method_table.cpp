#include "engine/method_table.h"

#include "engine/fast/fast.h"
#include "engine/reference/reference.h"

namespace quarv {

#define QUARV_REFERENCE_TABLE                                                     \
    {                                                                             \
        reference::convert_p_1sample, reference::convert_p_2samples,              \
            reference::convert_p_4samples, reference::convert_p_6samples,         \
            reference::convert_p_2s_luma, reference::convert_i_1sample,           \
            reference::convert_i_2samples, reference::convert_i_2samples_alt,     \
            reference::convert_i_4samples, reference::convert_i_4samples_alt,     \
            reference::convert_i_6samples, reference::convert_i_6samples_alt,     \
            reference::convert_i_2s_luma, reference::convert_i_2s_luma_alt,       \
            reference::convert_i_2s_f_adapt, reference::convert_i_2s_f_adapt_alt, \
    }

const ConversionMethod ReferenceMethodTable[kMethodCount] = QUARV_REFERENCE_TABLE;
const ConversionMethod MethodTable[kMethodCount] = {
    fast::convert_p_1sample,        fast::convert_p_2samples,     fast::convert_p_4samples,
    fast::convert_p_6samples,       fast::convert_p_2s_luma,      fast::convert_i_1sample,
    fast::convert_i_2samples,       fast::convert_i_2samples_alt, fast::convert_i_4samples,
    fast::convert_i_4samples_alt,   fast::convert_i_6samples,     fast::convert_i_6samples_alt,
    fast::convert_i_2s_luma,        fast::convert_i_2s_luma_alt,  fast::convert_i_2s_f_adapt,
    fast::convert_i_2s_f_adapt_alt,
};

const MethodDescription kMethodDescriptions[kMethodCount] = {
    {"p_1sample", "Progressive", "1sample"},
    {"p_2samples", "Progressive", "2samples"},
    {"p_4samples", "Progressive", "4samples"},
    {"p_6samples", "Progressive", "6samples"},
    {"p_2s_luma", "Progressive", "2s+luma"},
    {"i_1sample", "Interlaced", "1sample"},
    {"i_2samples", "Interlaced", "2samples"},
    {"i_2samples_alt", "Interlaced", "2samples(alt)"},
    {"i_4samples", "Interlaced", "4samples"},
    {"i_4samples_alt", "Interlaced", "4samples(alt)"},
    {"i_6samples", "Interlaced", "6samples"},
    {"i_6samples_alt", "Interlaced", "6samples(alt)"},
    {"i_2s_luma", "Interlaced", "2s+luma"},
    {"i_2s_luma_alt", "Interlaced", "2s+luma(alt)"},
    {"i_2s_f_adapt", "Interlaced", "2s+f_adapt"},
    {"i_2s_f_adapt_alt", "Interlaced", "2s+f_adapt(alt)"},
};

int find_method(std::string_view name) {
    constexpr std::string_view prefix = "convert_";
    if (name.substr(0, prefix.size()) == prefix) name.remove_prefix(prefix.size());
    for (int i = 0; i < kMethodCount; ++i) {
        if (name == kMethodDescriptions[i].name) return i;
    }
    return -1;
}

}  // namespace quarv
