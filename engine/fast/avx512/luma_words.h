// AVX-512's strategy for the luma-guided methods (avx512/luma_rows.inc):
// the 256 weights of a table held in eight registers and looked up 32 at a
// time, the guidance indices worked out in bytes; beside the backend's
// vector operations, only included by simd_avx512.h, after its Simd.
#pragma once

namespace quarv::fast::QUARV_AVX512_NAMESPACE {

struct LumaWords {
    using V = __m512i;

    // 32 bytes at p as words, in natural order; the bytes of 64 pairs' two
    // halves as such words (lo: pairs 0-31, hi: 32-63) back to bytes in
    // natural order.
    static V widen(const uint8_t* p) {
        return _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
    }
    static V pack_halves(V lo, V hi) {
        return _mm512_permutexvar_epi64(_mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7),
                                        _mm512_packus_epi16(lo, hi));
    }

    // A table of 256 words held in eight registers, looked up 32 words at a
    // time (vpermt2w on 64-entry halves, picked by the index's bits 6 and 7).
    struct WordTable {
        V t[8];
    };
    // The 256 weights 0..32768 as words, 32768 held as 32767
    // (luma_guided.inc), so that every entry is a positive signed word.
    static WordTable word_table(const int32_t* values) {
        WordTable w;
        const V cap = Simd::set32(32767);
        for (int i = 0; i < 8; ++i) {
            const __m256i lo =
                _mm512_cvtepi32_epi16(_mm512_min_epi32(Simd::load(values + 32 * i), cap));
            const __m256i hi =
                _mm512_cvtepi32_epi16(_mm512_min_epi32(Simd::load(values + 32 * i + 16), cap));
            w.t[i] = _mm512_inserti64x4(_mm512_castsi256_si512(lo), hi, 1);
        }
        return w;
    }
    // Words w[index] for word indices 0..255.
    static V lookup(const WordTable& w, V index) {
        const V r0 = _mm512_permutex2var_epi16(w.t[0], index, w.t[1]);
        const V r1 = _mm512_permutex2var_epi16(w.t[2], index, w.t[3]);
        const V r2 = _mm512_permutex2var_epi16(w.t[4], index, w.t[5]);
        const V r3 = _mm512_permutex2var_epi16(w.t[6], index, w.t[7]);
        const __mmask32 b6 = _mm512_test_epi16_mask(index, Simd::set16(64));
        const __mmask32 b7 = _mm512_test_epi16_mask(index, Simd::set16(128));
        return _mm512_mask_blend_epi16(b7, _mm512_mask_blend_epi16(b6, r0, r1),
                                       _mm512_mask_blend_epi16(b6, r2, r3));
    }
    // Whether every index of a and of b lies in 64..191, the middle half of
    // the table, which lookup_middle reads with half the work.
    static bool all_middle(V a, V b) {
        const V k64 = Simd::set16(64), k128 = Simd::set16(128);
        return (_mm512_cmplt_epu16_mask(Simd::sub16(a, k64), k128) &
                _mm512_cmplt_epu16_mask(Simd::sub16(b, k64), k128)) == ~__mmask32(0);
    }
    // Words w[index] for word indices 64..191.
    static V lookup_middle(const WordTable& w, V index) {
        const V r1 = _mm512_permutex2var_epi16(w.t[2], index, w.t[3]);
        const V r2 = _mm512_permutex2var_epi16(w.t[4], index, w.t[5]);
        return _mm512_mask_blend_epi16(_mm512_test_epi16_mask(index, Simd::set16(128)), r1, r2);
    }
    // The first column of each of the 64 pairs at p (luma) as bytes in the
    // order of a step's two halves (pairs 0-31 and 32-63) in each lane:
    // lane k holds pairs 8k .. 8k + 7, then 32 + 8k .. 39 + 8k, so that the
    // weights of indices in this order come out as the words of pairs 0-31
    // (h0) and 32-63 (h1) in natural order. No lane crossing.
    static V luma_even_bytes_by_halves(const uint8_t* p) {
        const V low = Simd::set16(0x00FF);
        return _mm512_packus_epi16(Simd::and_(Simd::load(p), low),
                                   Simd::and_(Simd::load(p + 64), low));
    }
    // Whether every index of a row guided by three of these rows' bytes is
    // 127, told from their least and greatest (as AVX2's LumaBytes::centred,
    // where the reasoning is): dark or bright regions of little contrast.
    static bool centred(V a, V b, V c, V d) {
        const V lo = _mm512_min_epu8(_mm512_min_epu8(a, b), _mm512_min_epu8(c, d));
        const V hi = _mm512_max_epu8(_mm512_max_epu8(a, b), _mm512_max_epu8(c, d));
        const V spread = _mm512_subs_epu8(hi, lo);
        const V lit = _mm512_adds_epu8(_mm512_adds_epu8(hi, spread), Simd::set8(1));
        const V bright = _mm512_subs_epu8(lo, spread);
        return _mm512_test_epi8_mask(Simd::andnot(bright, lit), Simd::set8(char(0x80))) == 0;
    }
    // luma_guide_index of 64 pairs on unsigned bytes, worked out as the AVX2
    // backend's byte rows do (avx2/luma_bytes.h, LumaBytes::weights, where
    // the steps are explained): half the operations of the word form. The
    // indices as bytes in natural order; false, with `index` unset, where
    // every index is 127.
    static bool guide_indices(V y0, V a, V b, V& index) {
        const V lo = _mm512_min_epu8(a, b), hi = _mm512_max_epu8(a, b);
        const V le = _mm512_movm_epi8(_mm512_cmpeq_epi8_mask(lo, a));  // a <= b
        const V mid = _mm512_avg_epu8(Simd::xor_(a, le), Simd::xor_(b, le));
        const V y = Simd::xor_(y0, le);
        const V dp = _mm512_subs_epu8(mid, y), dm = _mm512_subs_epu8(y, mid);
        const V k127 = Simd::set8(127);
        const V pp = _mm512_subs_epu8(hi, k127), pm = _mm512_subs_epu8(k127, hi);
        const V qp = _mm512_subs_epu8(lo, k127), qm = _mm512_subs_epu8(k127, lo);
        const V fp = _mm512_min_epu8(dp, _mm512_subs_epu8(pp, _mm512_subs_epu8(dp, pp)));
        const V fm = _mm512_min_epu8(dm, _mm512_subs_epu8(qm, _mm512_subs_epu8(dm, qm)));
        const __mmask64 keep = _mm512_cmpeq_epi8_mask(
            Simd::or_(_mm512_subs_epu8(qp, dp), _mm512_subs_epu8(pm, dm)), Simd::zero());
        const V f = _mm512_maskz_sub_epi8(keep, fp, fm);
        if (_mm512_test_epi8_mask(f, f) == 0) return false;
        index = _mm512_add_epi8(k127, f);
        return true;
    }
    // The weights of 64 indices as words: h0 those of bytes 0-7 of each
    // lane, h1 those of bytes 8-15 (for indices in the order of
    // luma_even_bytes_by_halves, pairs 0-31 and 32-63): half the table where
    // every index lies in its middle half (where the picture is mid grey),
    // else the whole.
    static void weights_of(const WordTable& t, V index, V& h0, V& h1) {
        const V g0 = _mm512_unpacklo_epi8(index, Simd::zero()),
                g1 = _mm512_unpackhi_epi8(index, Simd::zero());
        if (all_middle(g0, g1)) {
            h0 = lookup_middle(t, g0);
            h1 = lookup_middle(t, g1);
        } else {
            h0 = lookup(t, g0);
            h1 = lookup(t, g1);
        }
    }
};

}  // namespace quarv::fast::QUARV_AVX512_NAMESPACE
