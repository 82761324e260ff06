// The straightforward kernels: one plain loop per method, written to read like
// the definition of the method. They define every method's output; faster
// kernels must produce the same bytes.
#pragma once

#include "engine/frame_contract.h"

namespace quarv::reference {

#define QUARV_KERNEL(name)                                                          \
    void name(uint8_t* dst, const uint8_t* src, uint8_t* history, int32_t in_width, \
              int32_t out_width, int32_t in_height)

QUARV_KERNEL(convert_p_1sample);
QUARV_KERNEL(convert_p_2samples);
QUARV_KERNEL(convert_p_4samples);
QUARV_KERNEL(convert_p_6samples);
QUARV_KERNEL(convert_p_2s_luma);
QUARV_KERNEL(convert_i_1sample);
QUARV_KERNEL(convert_i_2samples);
QUARV_KERNEL(convert_i_2samples_alt);
QUARV_KERNEL(convert_i_4samples);
QUARV_KERNEL(convert_i_4samples_alt);
QUARV_KERNEL(convert_i_6samples);
QUARV_KERNEL(convert_i_6samples_alt);
QUARV_KERNEL(convert_i_2s_luma);
QUARV_KERNEL(convert_i_2s_luma_alt);
QUARV_KERNEL(convert_i_2s_f_adapt);
QUARV_KERNEL(convert_i_2s_f_adapt_alt);

#undef QUARV_KERNEL

}  // namespace quarv::reference
