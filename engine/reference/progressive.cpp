// Methods 0 to 3: the two chroma planes read as one progressive picture.
#include "engine/reference/reference.h"
#include "engine/tap_tables.h"

namespace quarv::reference {

using detail::Finish;
using detail::FramePair;
using detail::progressive_taps;

QUARV_DEFINE_REFERENCE_KERNEL(p_1sample, progressive_taps<Finish::copy>(f, taps::one_sample))
QUARV_DEFINE_REFERENCE_KERNEL(p_2samples, progressive_taps<Finish::round15>(f, taps::p_2samples))
QUARV_DEFINE_REFERENCE_KERNEL(p_4samples, progressive_taps<Finish::q15>(f, taps::p_4samples))
QUARV_DEFINE_REFERENCE_KERNEL(p_6samples, progressive_taps<Finish::q15>(f, taps::p_6samples))

}  // namespace quarv::reference
