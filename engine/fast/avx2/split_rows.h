// AVX2's strategy for one family of methods, beside its vector operations;
// only included by simd_avx2.h, after its Simd.
#pragma once

namespace quarv::fast::QUARV_AVX2_NAMESPACE {

// The field-adaptive rows' output stage (field_adaptive.inc, split_row):
// 32 pairs as two vectors whose 128-bit lanes hold pairs [0-7 | 16-23] (a)
// and [8-15 | 24-31] (b). The in-lane unpacks of a line pair's bytes make
// chroma words in that layout, and store_yuy2 takes it as it is, so a mask
// or a luma vector is brought into it with one permute per vector and no
// chroma vector is packed or permuted.
struct SplitRows {
    using V = __m256i;
    // The luma of 32 pairs at p in that layout.
    static void load_luma(const uint8_t* p, V& a, V& b) { Simd::load_luma(p, a, b); }
    // Natural order (x0: pairs 0-15, x1: 16-31) to a and b.
    static void to_split(V x0, V x1, V& a, V& b) {
        a = _mm256_permute2x128_si256(x0, x1, 0x20);
        b = _mm256_permute2x128_si256(x0, x1, 0x31);
    }
    // a and b back to natural order.
    static void to_natural(V a, V b, V& x0, V& x1) { to_split(a, b, x0, x1); }
    // Byte masks of pairs 0..31 to word masks of pairs 0..15 (w0) and 16..31.
    static void widen_masks(V m, V& w0, V& w1) {
        w0 = _mm256_cvtepi8_epi16(_mm256_castsi256_si128(m));
        w1 = _mm256_cvtepi8_epi16(_mm256_extracti128_si256(m, 1));
    }
    // Byte masks of pairs 0..31 where the words a0 (pairs 0..15), a1
    // (16..31) exceed t.
    static V gt_bytes(V a0, V a1, V t) {
        return Simd::pack_masks(_mm256_cmpgt_epi16(a0, t), _mm256_cmpgt_epi16(a1, t));
    }
    // Whether a & m has no bit set; whether every bit of a is set.
    static bool none(V a, V m) { return _mm256_testz_si256(a, m); }
    static bool all(V a) { return _mm256_testc_si256(a, _mm256_set1_epi32(-1)); }
    // 32 output groups from luma (la, lb) and chroma words U | V << 8 (ca, cb).
    template <bool ChromaFirst = false>
    static void store_yuy2(uint8_t* out, V la, V lb, V ca, V cb) {
        const V o0 = Simd::groups_lo<ChromaFirst>(la, ca);  // pairs 0-3 | 16-19
        const V o1 = Simd::groups_hi<ChromaFirst>(la, ca);  // 4-7 | 20-23
        const V o2 = Simd::groups_lo<ChromaFirst>(lb, cb);  // 8-11 | 24-27
        const V o3 = Simd::groups_hi<ChromaFirst>(lb, cb);  // 12-15 | 28-31
        Simd::store(out, _mm256_permute2x128_si256(o0, o1, 0x20));
        Simd::store(out + 32, _mm256_permute2x128_si256(o2, o3, 0x20));
        Simd::store(out + 64, _mm256_permute2x128_si256(o0, o1, 0x31));
        Simd::store(out + 96, _mm256_permute2x128_si256(o2, o3, 0x31));
    }
    // The same 32 pairs into planes: a and b's lanes put together give the
    // luma in natural order, and their chroma words packed give it too.
    static void store_planar(uint8_t* y, uint8_t* cu, uint8_t* cv, V la, V lb, V ca, V cb) {
        const V low = _mm256_set1_epi16(0x00FF);
        Simd::store(y, _mm256_permute2x128_si256(la, lb, 0x20));
        Simd::store(y + 32, _mm256_permute2x128_si256(la, lb, 0x31));
        Simd::store(cu, _mm256_packus_epi16(_mm256_and_si256(ca, low), _mm256_and_si256(cb, low)));
        Simd::store(cv, _mm256_packus_epi16(_mm256_srli_epi16(ca, 8), _mm256_srli_epi16(cb, 8)));
    }
};

}  // namespace quarv::fast::QUARV_AVX2_NAMESPACE
