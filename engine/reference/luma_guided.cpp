// Methods 4, 12 and 13: two chroma lines blended with a weight that the luma
// around each pixel pair chooses from a 256-entry table.
#include "engine/luma_weights.h"
#include "engine/reference/kernel_support.h"
#include "engine/reference/reference.h"

namespace quarv::reference {

using detail::FramePair;

namespace {

// The row's lines, guide rows and table, fixed before its pixel loop.
struct BlendRow {
    int32_t own;       // M
    int32_t other;     // O
    int32_t partner;   // picture row served by the same own line
    int32_t opposite;  // nearest picture row served by the other line
    const int32_t* weights;
};

inline uint8_t blend(int32_t h, uint8_t other, uint8_t own) {
    return uint8_t(((32768 - h) * other + h * own + 16383) >> 15);
}

void write_blend_row(const FramePair& f, int32_t y, const BlendRow& r) {
    const uint8_t* yr = f.luma_row(y);
    const uint8_t* ya = f.luma_row(r.partner);
    const uint8_t* yb = f.luma_row(r.opposite);
    const detail::ChromaLine um = f.u_line(r.own);
    const detail::ChromaLine uo = f.u_line(r.other);
    const detail::ChromaLine vm = f.v_line(r.own);
    const detail::ChromaLine vo = f.v_line(r.other);
    const detail::OutRow out = f.out_row(y);
    for (int32_t x = 0; x < f.cw; ++x) {
        const int32_t h = r.weights[luma_guide_index(yr[2 * x], ya[2 * x], yb[2 * x])];
        detail::write_group(out, yr, x, blend(h, uo[x], um[x]), blend(h, vo[x], vm[x]));
    }
}

// Methods 12 and 13 share their lines and guide rows; only the tables differ.
void interlaced_luma(const FramePair& f, const int32_t* near_table, const int32_t* far_table) {
    if (f.ch == 0) return detail::write_rows_neutral(f);
    for (int32_t y = 0; y < f.height; ++y) {
        const int32_t phase = y & 3;
        const int32_t p = y & 1;
        BlendRow r;
        r.own = p + 2 * (y >> 2);
        if (phase <= 1) {
            r.other = r.own - 2;
            r.partner = y + 2;
            r.opposite = y - 2;
        } else {
            r.other = r.own + 2;
            r.partner = y - 2;
            r.opposite = y + 2;
        }
        r.weights = (phase == 0 || phase == 3) ? near_table : far_table;
        if (r.other < 0 || r.other >= f.ch) {
            r.other = r.own;
        } else if (r.own >= f.ch) {
            r.own = r.other;
        }
        // Only frames of height 2 or an odd height get here with no own line
        // inside the plane: the row's field then has at most its last line.
        if (r.own >= f.ch) r.own = r.other = detail::clamp_field_line(r.own, p, f.ch);
        if (y < 2 || y >= f.height - 2) r.partner = r.opposite = y;
        write_blend_row(f, y, r);
    }
}

void progressive_luma(const FramePair& f) {
    if (f.ch == 0) return detail::write_rows_neutral(f);
    detail::write_row_from_line(f, 0, 0);
    for (int32_t y = 1; y < f.height - 1; ++y) {
        const int32_t s = (y & 1) ? 1 : -1;
        BlendRow r;
        r.own = y >> 1;
        // Clamped for odd heights only: the last middle row of an even
        // height has its next line inside the plane.
        r.other = detail::clamp_line(r.own + s, f.ch);
        r.partner = y - s;
        r.opposite = y + s;
        r.weights = luma_weights_3_4;
        write_blend_row(f, y, r);
    }
    if (f.height > 1) detail::write_row_from_line(f, f.height - 1, f.ch - 1);
}

}  // namespace

QUARV_DEFINE_REFERENCE_KERNEL(p_2s_luma, progressive_luma(f))
QUARV_DEFINE_REFERENCE_KERNEL(i_2s_luma, interlaced_luma(f, luma_weights_5_8, luma_weights_7_8))
QUARV_DEFINE_REFERENCE_KERNEL(i_2s_luma_alt, interlaced_luma(f, luma_weights_3_4, luma_weights_3_4))

}  // namespace quarv::reference
