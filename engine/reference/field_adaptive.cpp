// Methods 14 and 15: per pixel pair of every inner row, a decision between
// interpolating within the row's field and across the two fields, from a
// combing detector (the row against the other field's rows above and below)
// and a motion detector (the luma against the previous frame's, kept in the
// HistoryBuffer). Detected pairs can be marked in the picture instead.
//
// Method 15 makes the same detections and the same marks as method 14, and
// gives every pair it does not mark its field interpolation, in every display
// mode: interpolation within the field is always safe for interlaced
// material, and its marks still show where method 14 would switch.
#include <cstdlib>
#include <cstring>

#include "engine/reference/kernel_support.h"
#include "engine/reference/reference.h"

namespace quarv::reference {

using detail::FramePair;

namespace {

enum class Treatment { field, frame, mark };

// Method 14's decision table; method 15 takes its marks and otherwise
// interpolates within the field.
inline Treatment decide(int32_t display_mode, bool combs, bool motion_near) {
    switch (display_mode) {
        case kDisplayBoth:
            return combs && motion_near ? Treatment::mark : Treatment::frame;
        case kDisplayFrameDiff:
            return motion_near ? Treatment::mark : Treatment::field;
        case kDisplayFieldDiff:
            return combs ? Treatment::mark : Treatment::frame;
        default:  // kDisplayHide
            return combs && motion_near ? Treatment::field : Treatment::frame;
    }
}

// The history ends as the frame's luma. A frame without columns may come
// with no planes at all.
void keep_luma(const FramePair& f) {
    if (f.width <= 0) return;
    for (int32_t y = 0; y < f.height; ++y)
        std::memcpy(f.history_row(y), f.luma_row(y), std::size_t(f.width));
}

template <bool Alt>
void field_adaptive(const FramePair& f, const KernelParams& params) {
    const int32_t H = f.height;

    if (f.ch == 0) {
        detail::write_rows_neutral(f);
        keep_luma(f);
        return;
    }

    auto Y = [&](int32_t y, int32_t c) -> int32_t { return f.luma[y * f.luma_stride + c]; };
    auto left = [](int32_t x) { return x > 0 ? 2 * x - 1 : 0; };
    // Motion flag of pair x of row y, stored over the previous luma of column
    // 2x once that value has been compared.
    auto store_motion = [&](int32_t y, int32_t x) {
        uint8_t* prev = f.history_row(y);
        const int32_t l = left(x);
        const int32_t diff = std::abs(Y(y, l) - prev[l]) + std::abs(Y(y, 2 * x) - prev[2 * x]) +
                             std::abs(Y(y, 2 * x + 1) - prev[2 * x + 1]);
        prev[2 * x] = diff >= params.frame_threshold ? 1 : 0;
    };
    auto moving = [&](int32_t y, int32_t x) -> int32_t { return f.history_row(y)[2 * x]; };

    detail::write_row_from_line(f, 0, 0);
    for (int32_t x = 0; x < f.cw; ++x) store_motion(0, x);
    if (H > 1)
        for (int32_t x = 0; x < f.cw; ++x) store_motion(1, x);

    for (int32_t y = 1; y < H - 1; ++y) {
        const int32_t p = y & 1;
        const int32_t phase = y & 3;
        // Field interpolation: own line and the field's partner line.
        const int32_t own_field = detail::clamp_field_line(p + 2 * (y >> 2), p, f.ch);
        const int32_t partner =
            detail::clamp_field_line(phase <= 1 ? own_field - 2 : own_field + 2, p, f.ch);
        int32_t w_own, w_partner, shift;
        if (Alt) {
            w_own = 3, w_partner = 1, shift = 2;
        } else if (phase == 0 || phase == 3) {
            w_own = 7, w_partner = 1, shift = 3;
        } else {
            w_own = 5, w_partner = 3, shift = 3;
        }
        // Frame interpolation (method 14): progressive own line and its neighbour.
        const int32_t k = y >> 1;
        const int32_t k_side = detail::clamp_line(k + ((y & 1) ? 1 : -1), f.ch);

        const detail::ChromaLine uf = f.u_line(own_field);
        const detail::ChromaLine un = f.u_line(partner);
        const detail::ChromaLine vf = f.v_line(own_field);
        const detail::ChromaLine vn = f.v_line(partner);
        const detail::ChromaLine uk = f.u_line(k);
        const detail::ChromaLine us = f.u_line(k_side);
        const detail::ChromaLine vk = f.v_line(k);
        const detail::ChromaLine vs = f.v_line(k_side);
        const uint8_t* yr = f.luma_row(y);
        const detail::OutRow out = f.out_row(y);

        for (int32_t x = 0; x < f.cw; ++x) {
            store_motion(y + 1, x);
            const int32_t l = left(x);
            int32_t field_diff = 0;
            for (int32_t c : {l, 2 * x, 2 * x + 1})
                field_diff += std::abs(2 * Y(y, c) - Y(y - 1, c) - Y(y + 1, c));
            const bool combs = field_diff >= params.field_threshold;
            const bool motion_near = moving(y - 1, x) + moving(y, x) + moving(y + 1, x) >= 1;

            Treatment t = decide(params.display_mode, combs, motion_near);
            if (Alt && t != Treatment::mark) t = Treatment::field;
            switch (t) {
                case Treatment::mark:
                    out.put(x, uint8_t(255 - yr[2 * x]), 127, uint8_t(255 - yr[2 * x + 1]), 127);
                    break;
                case Treatment::field:
                    detail::write_group(out, yr, x,
                                        uint8_t((w_own * uf[x] + w_partner * un[x]) >> shift),
                                        uint8_t((w_own * vf[x] + w_partner * vn[x]) >> shift));
                    break;
                case Treatment::frame:
                    detail::write_group(out, yr, x, uint8_t((7 * uk[x] + us[x]) >> 3),
                                        uint8_t((7 * vk[x] + vs[x]) >> 3));
                    break;
            }
        }
    }

    if (H > 1) detail::write_row_from_line(f, H - 1, f.ch - 1);
    keep_luma(f);
}

}  // namespace

QUARV_DEFINE_REFERENCE_KERNEL(i_2s_f_adapt, field_adaptive<false>(f, params))
QUARV_DEFINE_REFERENCE_KERNEL(i_2s_f_adapt_alt, field_adaptive<true>(f, params))

}  // namespace quarv::reference
