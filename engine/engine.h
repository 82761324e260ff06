// The conversion engine: 4:2:0 frames (YV12, I420, NV12, NV21) to 4:2:2
// frames (YUY2, UYVY, YVYU, planar) by one of the vertical chroma upsampling
// methods of the method list. Portable C++17, no dependency beyond the
// standard library.
//
// Hosts convert through a Converter per stream (converter.h), from a source
// view into a destination view of any layouts (frame_views.h). This header
// is the fixed contract beside it: a contiguous YV12 frame into YUY2 rows,
// whose caller fills FrameBuffers and FrameGeometry and calls
// run_conversion_step, which checks every buffer extent, writes KernelParams
// into the HistoryBuffer's tail and calls MethodTable[method].
#pragma once

#include "engine/conversion_step.h"
#include "engine/frame_contract.h"
#include "engine/luma_weights.h"
#include "engine/method_table.h"
