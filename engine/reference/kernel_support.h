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
#include "engine/kernel_frame.h"

namespace quarv::detail {

constexpr uint8_t kNeutralChroma = 128;

// One chroma line of a plane as the kernels index it: sample x of the
// line, whether the plane is planar or interleaved.
struct ChromaLine {
    const uint8_t* p;
    std::ptrdiff_t step;  // 1 planar, 2 interleaved
    uint8_t operator[](int32_t x) const { return p[x * step]; }
};

// One output row in any output form: pair x's luma and chroma put where the
// form keeps them.
struct OutRow {
    uint8_t* p;  // packed row, or the luma row
    uint8_t* u;  // planar chroma rows
    uint8_t* v;
    OutputForm form;

    void put(int32_t x, uint8_t y0, uint8_t cu, uint8_t y1, uint8_t cv) const {
        switch (form) {
            case OutputForm::luma_first:
                p[4 * x + 0] = y0, p[4 * x + 1] = cu, p[4 * x + 2] = y1, p[4 * x + 3] = cv;
                break;
            case OutputForm::chroma_first:
                p[4 * x + 0] = cu, p[4 * x + 1] = y0, p[4 * x + 2] = cv, p[4 * x + 3] = y1;
                break;
            case OutputForm::planar:
                p[2 * x] = y0, p[2 * x + 1] = y1, u[x] = cu, v[x] = cv;
                break;
        }
    }
};

// One input frame and the output frame it is converted into, with the
// views of both that the kernels address.
struct FramePair {
    const uint8_t* luma;
    const uint8_t* u;
    const uint8_t* v;
    std::ptrdiff_t luma_stride, u_stride, v_stride, step;
    KernelFrame out;  // the output planes and the history area
    int32_t width, height, cw, ch;

    explicit FramePair(const KernelFrame& k)
        : luma(k.luma),
          u(k.u),
          v(k.v),
          luma_stride(k.luma_stride),
          u_stride(k.u_stride),
          v_stride(k.v_stride),
          step(k.chroma_form == ChromaForm::interleaved ? 2 : 1),
          out(k),
          width(k.width),
          height(k.height),
          cw(k.width >> 1),
          ch(k.height >> 1) {}

    const uint8_t* luma_row(int32_t y) const { return luma + y * luma_stride; }
    OutRow out_row(int32_t y) const {
        if (out.output_form == OutputForm::planar)
            return {out.out + y * out.out_stride, out.out_u + y * out.out_u_stride,
                    out.out_v + y * out.out_v_stride, OutputForm::planar};
        return {out.out + y * out.out_stride, nullptr, nullptr, out.output_form};
    }
    ChromaLine u_line(int32_t j) const { return {u + j * u_stride, step}; }
    ChromaLine v_line(int32_t j) const { return {v + j * v_stride, step}; }
    uint8_t* history_row(int32_t y) const { return out.history + y * out.history_stride; }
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

inline void write_group(const OutRow& out, const uint8_t* luma_row, int32_t x, uint8_t u,
                        uint8_t v) {
    out.put(x, luma_row[2 * x], u, luma_row[2 * x + 1], v);
}

// A row whose chroma is one line copied.
inline void write_row_from_line(const FramePair& f, int32_t y, int32_t line) {
    const uint8_t* yr = f.luma_row(y);
    const ChromaLine ul = f.u_line(line);
    const ChromaLine vl = f.v_line(line);
    const OutRow out = f.out_row(y);
    for (int32_t x = 0; x < f.cw; ++x) write_group(out, yr, x, ul[x], vl[x]);
}

// Every row with neutral chroma: the frame has no chroma line.
inline void write_rows_neutral(const FramePair& f) {
    for (int32_t y = 0; y < f.height; ++y) {
        const uint8_t* yr = f.luma_row(y);
        const OutRow out = f.out_row(y);
        for (int32_t x = 0; x < f.cw; ++x) write_group(out, yr, x, kNeutralChroma, kNeutralChroma);
    }
}

}  // namespace quarv::detail
