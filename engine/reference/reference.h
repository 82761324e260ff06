// The straightforward kernels: one plain loop per method, written to read like
// the definition of the method. They define every method's output; faster
// kernels must produce the same bytes.
#pragma once

#include "engine/frame_contract.h"

namespace quarv::reference {

#define QUARV_METHOD(index, name, column, label) ConversionKernel convert_##name;
#include "engine/method_list.inc"
#undef QUARV_METHOD

}  // namespace quarv::reference
