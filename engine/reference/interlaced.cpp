// Methods 5 to 11: each field upsampled from its own chroma lines alone.
#include "engine/reference/reference.h"
#include "engine/tap_tables.h"

namespace quarv::reference {

using detail::Finish;
using detail::FramePair;
using detail::interlaced_taps;

QUARV_DEFINE_REFERENCE_KERNEL(i_1sample,
                              interlaced_taps<Finish::copy>(f, taps::one_sample, taps::one_sample))
QUARV_DEFINE_REFERENCE_KERNEL(i_2samples, interlaced_taps<Finish::shift3>(f, taps::i_2samples_near,
                                                                          taps::i_2samples_far))
QUARV_DEFINE_REFERENCE_KERNEL(i_2samples_alt,
                              interlaced_taps<Finish::shift2>(f, taps::i_2samples_alt,
                                                              taps::i_2samples_alt))
QUARV_DEFINE_REFERENCE_KERNEL(i_4samples, interlaced_taps<Finish::q15>(f, taps::i_4samples_near,
                                                                       taps::i_4samples_far))
QUARV_DEFINE_REFERENCE_KERNEL(i_4samples_alt, interlaced_taps<Finish::q15>(f, taps::i_4samples_alt,
                                                                           taps::i_4samples_alt))
QUARV_DEFINE_REFERENCE_KERNEL(i_6samples, interlaced_taps<Finish::q15>(f, taps::i_6samples_near,
                                                                       taps::i_6samples_far))
QUARV_DEFINE_REFERENCE_KERNEL(i_6samples_alt, interlaced_taps<Finish::q15>(f, taps::i_6samples_alt,
                                                                           taps::i_6samples_alt))

}  // namespace quarv::reference
