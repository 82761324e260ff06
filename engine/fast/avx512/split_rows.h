// The field-adaptive rows' output stage at 512 bits (field_adaptive.inc,
// split_row): 64 pairs as two vectors whose 128-bit lanes hold pairs
// [0-7 | 16-23 | 32-39 | 48-55] (a) and [8-15 | 24-31 | 40-47 | 56-63] (b),
// the layout in which the in-lane unpacks of a line pair's 64 bytes make
// the chroma words. A mask or a luma vector is brought into it with one
// lane shuffle per vector; no chroma vector is packed or permuted, and the
// output groups, made in-lane, are put in order by a 4 x 4 transpose of
// 128-bit lanes as they are stored.
// Only included by simd_avx512.h.
#pragma once

namespace quarv::fast::QUARV_AVX512_NAMESPACE {

struct SplitRows {
    using V = __m512i;
    // Natural order (x0: pairs 0-31, x1: 32-63) to a and b.
    static void to_split(V x0, V x1, V& a, V& b) {
        a = Simd::lanes<_MM_SHUFFLE(2, 0, 2, 0)>(x0, x1);
        b = Simd::lanes<_MM_SHUFFLE(3, 1, 3, 1)>(x0, x1);
    }
    // a and b back to natural order.
    static void to_natural(V a, V b, V& x0, V& x1) {
        x0 = _mm512_permutex2var_epi64(a, _mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11), b);
        x1 = _mm512_permutex2var_epi64(a, _mm512_setr_epi64(4, 5, 12, 13, 6, 7, 14, 15), b);
    }
    // The luma of 64 pairs at p in the split layout.
    static void load_luma(const uint8_t* p, V& a, V& b) {
        to_split(Simd::load(p), Simd::load(p + 64), a, b);
    }
    // Byte masks of pairs 0..63 to word masks of pairs 0..31 (w0) and 32..63.
    static void widen_masks(V m, V& w0, V& w1) {
        w0 = _mm512_cvtepi8_epi16(_mm512_castsi512_si256(m));
        w1 = _mm512_cvtepi8_epi16(_mm512_extracti64x4_epi64(m, 1));
    }
    // Byte masks of pairs 0..63 where the words a0 (pairs 0..31), a1
    // (32..63) exceed t: the comparisons' two mask registers as one.
    static V gt_bytes(V a0, V a1, V t) {
        return _mm512_movm_epi8(
            _mm512_kunpackd(_mm512_cmpgt_epi16_mask(a1, t), _mm512_cmpgt_epi16_mask(a0, t)));
    }
    // Whether a & m has no bit set; whether every bit of a is set.
    static bool none(V a, V m) { return _mm512_test_epi64_mask(a, m) == 0; }
    static bool all(V a) { return _mm512_cmpneq_epi64_mask(a, _mm512_set1_epi64(-1)) == 0; }
    // 64 output groups from luma (la, lb) and chroma words U | V << 8 (ca, cb).
    template <bool ChromaFirst = false>
    static void store_yuy2(uint8_t* out, V la, V lb, V ca, V cb) {
        // Lane k of o0 .. o3: pairs 16k + 0-3, 4-7, 8-11, 12-15.
        const V o0 = Simd::groups_lo<ChromaFirst>(la, ca);
        const V o1 = Simd::groups_hi<ChromaFirst>(la, ca);
        const V o2 = Simd::groups_lo<ChromaFirst>(lb, cb);
        const V o3 = Simd::groups_hi<ChromaFirst>(lb, cb);
        const V t0 = Simd::lanes<_MM_SHUFFLE(1, 0, 1, 0)>(o0, o1);  // o0.0 o0.1 o1.0 o1.1
        const V t1 = Simd::lanes<_MM_SHUFFLE(1, 0, 1, 0)>(o2, o3);
        const V t2 = Simd::lanes<_MM_SHUFFLE(3, 2, 3, 2)>(o0, o1);
        const V t3 = Simd::lanes<_MM_SHUFFLE(3, 2, 3, 2)>(o2, o3);
        Simd::store(out, Simd::lanes<_MM_SHUFFLE(2, 0, 2, 0)>(t0, t1));  // pairs 0-15
        Simd::store(out + 64, Simd::lanes<_MM_SHUFFLE(3, 1, 3, 1)>(t0, t1));
        Simd::store(out + 128, Simd::lanes<_MM_SHUFFLE(2, 0, 2, 0)>(t2, t3));
        Simd::store(out + 192, Simd::lanes<_MM_SHUFFLE(3, 1, 3, 1)>(t2, t3));
    }
    // The same 64 pairs into planes: a and b's lanes in turn give the luma
    // in natural order, and their chroma words packed give it too.
    static void store_planar(uint8_t* y, uint8_t* cu, uint8_t* cv, V la, V lb, V ca, V cb) {
        const V low = Simd::set16(0x00FF);
        Simd::store(y,
                    _mm512_permutex2var_epi64(la, _mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11), lb));
        Simd::store(y + 64, _mm512_permutex2var_epi64(
                                la, _mm512_setr_epi64(4, 5, 12, 13, 6, 7, 14, 15), lb));
        Simd::store(cu, _mm512_packus_epi16(_mm512_and_si512(ca, low), _mm512_and_si512(cb, low)));
        Simd::store(cv, _mm512_packus_epi16(_mm512_srli_epi16(ca, 8), _mm512_srli_epi16(cb, 8)));
    }
};

}  // namespace quarv::fast::QUARV_AVX512_NAMESPACE
