// The tap-table kernels of the progressive and interlaced families: per row,
// a set of chroma lines with integer weights, resolved once; per pixel pair,
// a weighted sum turned into a byte.
#pragma once

#include <cstdint>

#include "engine/reference/kernel_support.h"

namespace quarv::detail {

struct Tap {
    int32_t offset;  // lines away from the own line, in the row's direction
    int32_t weight;
};

// How a weighted sum becomes a byte.
enum class Finish {
    copy,     // a single tap of weight 1
    round15,  // (S + 16383) >> 15, weights positive and adding up to 32768
    q15,      // the Q15 rounding rule with saturation
    shift3,   // S >> 3, weights adding up to 8
    shift2,   // S >> 2, weights adding up to 4
};

template <Finish F>
inline uint8_t finish(int32_t sum) {
    if constexpr (F == Finish::copy) return uint8_t(sum);
    if constexpr (F == Finish::round15) return uint8_t((sum + 16383) >> 15);
    if constexpr (F == Finish::q15) return q15_to_byte(sum);
    if constexpr (F == Finish::shift3) return uint8_t(sum >> 3);
    if constexpr (F == Finish::shift2) return uint8_t(sum >> 2);
}

constexpr int kMaxTaps = 6;

// One row: the resolved lines and their weights.
struct RowTaps {
    ChromaLine u[kMaxTaps];
    ChromaLine v[kMaxTaps];
    int32_t weight[kMaxTaps];
    int count;
};

template <Finish F>
inline void write_row_taps(const FramePair& f, int32_t y, const RowTaps& taps) {
    const uint8_t* yr = f.luma_row(y);
    const OutRow out = f.out_row(y);
    for (int32_t x = 0; x < f.cw; ++x) {
        int32_t su = 0, sv = 0;
        for (int i = 0; i < taps.count; ++i) {
            su += taps.weight[i] * taps.u[i][x];
            sv += taps.weight[i] * taps.v[i][x];
        }
        write_group(out, yr, x, finish<F>(su), finish<F>(sv));
    }
}

// Progressive view: own line k = y >> 1, side s = +1 for odd rows, -1 for
// even rows; tap j reads line k + j * s clamped to the plane.
template <Finish F, int N>
void progressive_taps(const FramePair& f, const Tap (&set)[N]) {
    static_assert(N <= kMaxTaps);
    if (f.ch == 0) return write_rows_neutral(f);
    for (int32_t y = 0; y < f.height; ++y) {
        const int32_t k = y >> 1;
        const int32_t s = (y & 1) ? 1 : -1;
        RowTaps taps{};
        taps.count = N;
        for (int i = 0; i < N; ++i) {
            const int32_t line = clamp_line(k + set[i].offset * s, f.ch);
            taps.u[i] = f.u_line(line);
            taps.v[i] = f.v_line(line);
            taps.weight[i] = set[i].weight;
        }
        write_row_taps<F>(f, y, taps);
    }
}

// Interlaced view: field p = y & 1, own line M = p + 2 * (y >> 2), direction
// t = -1 for y mod 4 in {0, 1} and +1 for {2, 3}; near rows (y mod 4 in
// {0, 3}) and far rows ({1, 2}) may have their own tap sets. Tap j reads
// line M + 2 * t * j clamped to the lines of field p.
template <Finish F, int N>
void interlaced_taps(const FramePair& f, const Tap (&near)[N], const Tap (&far)[N]) {
    static_assert(N <= kMaxTaps);
    if (f.ch == 0) return write_rows_neutral(f);
    for (int32_t y = 0; y < f.height; ++y) {
        const int32_t p = y & 1;
        const int32_t phase = y & 3;
        const int32_t own = p + 2 * (y >> 2);
        const int32_t t = phase <= 1 ? -1 : 1;
        const Tap* set = (phase == 0 || phase == 3) ? near : far;
        RowTaps taps{};
        taps.count = N;
        for (int i = 0; i < N; ++i) {
            const int32_t line = clamp_field_line(own + 2 * t * set[i].offset, p, f.ch);
            taps.u[i] = f.u_line(line);
            taps.v[i] = f.v_line(line);
            taps.weight[i] = set[i].weight;
        }
        write_row_taps<F>(f, y, taps);
    }
}

}  // namespace quarv::detail
