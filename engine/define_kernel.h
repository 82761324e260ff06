// QUARV_DEFINE_KERNEL(name, body): defines the kernel convert_<name> with the
// ConversionKernel signature, whose body sees the frames as `f` (of the type
// `FramePair` where it is used: the reference's or a vector backend's) and the
// HistoryBuffer as `history`.
#pragma once

#define QUARV_DEFINE_KERNEL(name, body)                                                       \
    void convert_##name(uint8_t* dst, const uint8_t* src, uint8_t* history, int32_t in_width, \
                        int32_t out_width, int32_t in_height) {                               \
        (void)history;                                                                        \
        const FramePair f(dst, src, in_width, out_width, in_height);                          \
        body;                                                                                 \
    }
