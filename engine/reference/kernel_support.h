// What every kernel shares: where the planes and rows of the two frames are,
// how a line number is kept inside its plane (or its field), and how a
// weighted sum becomes a byte.
//
// Sizes the frame layout is not built for (odd width or height, height below
// 2, a field without a chroma line of its own) are handled here, once, the
// same way by every kernel:
//  - an odd width converts in_width >> 1 pixel pairs per row; luma rows stay
//    in_width bytes apart, and the last, unpaired luma column is not output;
//  - an odd height converts every row; a chroma line number beyond the last
//    line is clamped to the last line (of the row's field, for the
//    interlaced views), so the extra bottom row repeats the chroma above it;
//  - a frame with no chroma line (height 1) gets neutral chroma, 128;
//  - a row of a field that owns no chroma line (height 2 or 3, odd rows)
//    takes chroma line 0, the only chroma there is.
// No kernel reads outside the input frame or writes outside bytes
// 0 .. 4 * (in_width >> 1) - 1 of rows 0 .. in_height - 1.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "engine/frame_contract.h"

namespace quarv::detail {

constexpr uint8_t kNeutralChroma = 128;

// One input frame and the output frame it is converted into, with the
// views of both that the kernels address.
struct FramePair {
    const uint8_t* luma;  // in_width bytes per row
    const uint8_t* v;     // first chroma plane
    const uint8_t* u;     // second chroma plane
    uint8_t* dst;
    std::ptrdiff_t luma_stride;
    std::ptrdiff_t dst_stride;      // bytes
    int32_t width, height, cw, ch;  // width: in_width, equal to luma_stride

    FramePair(uint8_t* d, const uint8_t* s, int32_t in_width, int32_t out_width, int32_t in_height)
        : luma(s),
          v(s + luma_plane_bytes(in_width, in_height)),
          u(s + luma_plane_bytes(in_width, in_height) + chroma_plane_bytes(in_width, in_height)),
          dst(d),
          luma_stride(in_width),
          dst_stride(std::ptrdiff_t(2) * out_width),
          width(in_width),
          height(in_height),
          cw(in_width >> 1),
          ch(in_height >> 1) {}

    const uint8_t* luma_row(int32_t y) const { return luma + y * luma_stride; }
    uint8_t* out_row(int32_t y) const { return dst + y * dst_stride; }
    const uint8_t* u_line(int32_t j) const { return u + std::ptrdiff_t(j) * cw; }
    const uint8_t* v_line(int32_t j) const { return v + std::ptrdiff_t(j) * cw; }
};

// Progressive view: a line number kept within 0 .. ch - 1 (ch >= 1).
inline int32_t clamp_line(int32_t line, int32_t ch) {
    return std::clamp(line, 0, ch - 1);
}

// The last chroma line of field p (p + 2m), or p - 2 when the field owns none.
inline int32_t field_last_line(int32_t p, int32_t ch) {
    return ((ch - 1 - p) & 1) == 0 ? ch - 1 : ch - 2;
}

// Interlaced view: a line number kept within the lines of field p. A field
// that owns no line (ch == 1, field 1) falls back to line 0.
inline int32_t clamp_field_line(int32_t line, int32_t p, int32_t ch) {
    const int32_t last = field_last_line(p, ch);
    if (last < p) return 0;
    return std::clamp(line, p, last);
}

// Q15 rounding: 0 for S <= 0, else (S + 16383) >> 15 saturated at 255.
inline uint8_t q15_to_byte(int32_t sum) {
    if (sum <= 0) return 0;
    const int32_t v = (sum + 16383) >> 15;
    return uint8_t(v > 255 ? 255 : v);
}

inline void write_group(uint8_t* out, const uint8_t* luma_row, int32_t x, uint8_t u, uint8_t v) {
    out[4 * x + 0] = luma_row[2 * x];
    out[4 * x + 1] = u;
    out[4 * x + 2] = luma_row[2 * x + 1];
    out[4 * x + 3] = v;
}

// A row whose chroma is one line copied.
inline void write_row_from_line(const FramePair& f, int32_t y, int32_t line) {
    const uint8_t* yr = f.luma_row(y);
    const uint8_t* ul = f.u_line(line);
    const uint8_t* vl = f.v_line(line);
    uint8_t* out = f.out_row(y);
    for (int32_t x = 0; x < f.cw; ++x) write_group(out, yr, x, ul[x], vl[x]);
}

// Every row with neutral chroma: the frame has no chroma line.
inline void write_rows_neutral(const FramePair& f) {
    for (int32_t y = 0; y < f.height; ++y) {
        const uint8_t* yr = f.luma_row(y);
        uint8_t* out = f.out_row(y);
        for (int32_t x = 0; x < f.cw; ++x) write_group(out, yr, x, kNeutralChroma, kNeutralChroma);
    }
}

}  // namespace quarv::detail
