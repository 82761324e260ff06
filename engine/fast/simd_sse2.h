// The 128-bit vector operations the fast kernels are written in, for SSE2
// (the baseline of every x86-64 processor). kernels.inc is compiled over
// this backend and over the AVX2 and AVX-512 ones; all give the same bytes.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "engine/fast/simd_byte_copies.h"
#include "engine/fast/simd_word_masks.h"

namespace quarv::fast::sse2 {

struct Simd : WordMasks<Simd>, ByteCopies<Simd> {
    using V = __m128i;
    // Pixel pairs per vector step: 16 chroma bytes of a line, 32 luma bytes.
    static constexpr int kPairs = 16;
    static constexpr int kLanes = 1;

    static V load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
    static void store(void* p, V v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
    static V zero() { return _mm_setzero_si128(); }
    static V set16(int v) { return _mm_set1_epi16(int16_t(v)); }
    static V set8(int v) { return _mm_set1_epi8(char(v)); }
    static V set32(int v) { return _mm_set1_epi32(v); }

    static V and_(V a, V b) { return _mm_and_si128(a, b); }
    static V andnot(V a, V b) { return _mm_andnot_si128(a, b); }  // ~a & b
    static V or_(V a, V b) { return _mm_or_si128(a, b); }
    static V xor_(V a, V b) { return _mm_xor_si128(a, b); }
    static V select(V m, V a, V b) { return or_(and_(m, a), andnot(m, b)); }

    static V add16(V a, V b) { return _mm_add_epi16(a, b); }
    static V sub16(V a, V b) { return _mm_sub_epi16(a, b); }
    static V add32(V a, V b) { return _mm_add_epi32(a, b); }
    static V subs_u8(V a, V b) { return _mm_subs_epu8(a, b); }
    static V sub8(V a, V b) { return _mm_sub_epi8(a, b); }
    static V avg_u8(V a, V b) { return _mm_avg_epu8(a, b); }      // (a + b + 1) >> 1
    static V mulhu16(V a, V b) { return _mm_mulhi_epu16(a, b); }  // unsigned words
    static V madd(V a, V b) { return _mm_madd_epi16(a, b); }
    static V max16(V a, V b) { return _mm_max_epi16(a, b); }
    static V min16(V a, V b) { return _mm_min_epi16(a, b); }
    static V cmpgt16(V a, V b) { return _mm_cmpgt_epi16(a, b); }
    static V cmpeq16(V a, V b) { return _mm_cmpeq_epi16(a, b); }
    static bool all_ones(V m) { return _mm_movemask_epi8(m) == 0xFFFF; }

    template <int N>
    static V srli16(V a) {
        return _mm_srli_epi16(a, N);
    }
    template <int N>
    static V slli16(V a) {
        return _mm_slli_epi16(a, N);
    }
    template <int N>
    static V srli32(V a) {
        return _mm_srli_epi32(a, N);
    }
    template <int N>
    static V slli32(V a) {
        return _mm_slli_epi32(a, N);
    }
    template <int N>
    static V srai32(V a) {
        return _mm_srai_epi32(a, N);
    }

    static V packs32(V a, V b) { return _mm_packs_epi32(a, b); }
    // Bytes 0..7 (lo) or 8..15 (hi) of each 128-bit lane as words, and
    // such words back to bytes, saturated to 0..255.
    static V bytes_lo(V a) { return _mm_unpacklo_epi8(a, zero()); }
    static V bytes_hi(V a) { return _mm_unpackhi_epi8(a, zero()); }
    static V interleave_lo8(V a, V b) { return _mm_unpacklo_epi8(a, b); }
    static V interleave_hi8(V a, V b) { return _mm_unpackhi_epi8(a, b); }
    static V pack_bytes(V lo, V hi) { return _mm_packus_epi16(lo, hi); }
    static V unpacklo16(V a, V b) { return _mm_unpacklo_epi16(a, b); }
    static V unpackhi16(V a, V b) { return _mm_unpackhi_epi16(a, b); }

    // Words [prev's last word, a's words 0 .. n-2]: each pair's left
    // neighbour's value, carried over from the vector before.
    static V shift_in_word(V a, V prev) {
        return or_(_mm_slli_si128(a, 2), _mm_srli_si128(prev, 14));
    }
    // A vector whose last word is v (the carry for the first step of a row).
    static V carry_word(int v) { return _mm_insert_epi16(zero(), v, 7); }

    // Two vectors of word masks, one per pair (pairs in natural order), to
    // one vector of byte masks in natural pair order.
    static V pack_masks(V m0, V m1) { return _mm_packs_epi16(m0, m1); }

    static V abs16(V a) { return max16(a, sub16(zero(), a)); }  // (pabsw is SSSE3)
    // Each word: the sum of its two bytes.
    static V add_byte_pairs(V a) { return add16(and_(a, set16(0x00FF)), srli16<8>(a)); }

    // The field-adaptive rows' masks (WordMasks): vectors of word masks.
    using M = V;

    // The luma of kPairs pairs (2 * kPairs bytes) in the layout store_yuy2 wants.
    static void load_luma(const uint8_t* p, V& l0, V& l1) {
        l0 = load(p);
        l1 = load(p + 16);
    }
    // Luma bytes and interleaved chroma bytes (C0 C1) into output groups:
    // Y0 C0 Y1 C1, or C0 Y0 C1 Y1 when ChromaFirst.
    template <bool ChromaFirst>
    static V groups_lo(V l, V c) {
        return ChromaFirst ? _mm_unpacklo_epi8(c, l) : _mm_unpacklo_epi8(l, c);
    }
    template <bool ChromaFirst>
    static V groups_hi(V l, V c) {
        return ChromaFirst ? _mm_unpackhi_epi8(c, l) : _mm_unpackhi_epi8(l, c);
    }
    // 4 * kPairs packed output bytes from luma loaded by load_luma and the
    // pairs' U and V bytes in natural order.
    template <bool ChromaFirst = false>
    static void store_yuy2(uint8_t* out, V l0, V l1, V u, V v) {
        const V uv_lo = _mm_unpacklo_epi8(u, v);
        const V uv_hi = _mm_unpackhi_epi8(u, v);
        store(out, groups_lo<ChromaFirst>(l0, uv_lo));
        store(out + 16, groups_hi<ChromaFirst>(l0, uv_lo));
        store(out + 32, groups_lo<ChromaFirst>(l1, uv_hi));
        store(out + 48, groups_hi<ChromaFirst>(l1, uv_hi));
    }
    // The same from luma loaded in natural order (two plain loads).
    template <bool ChromaFirst = false>
    static void store_yuy2_natural(uint8_t* out, V l0, V l1, V u, V v) {
        store_yuy2<ChromaFirst>(out, l0, l1, u, v);
    }
    // Planar output: luma as load_luma (or a natural load) gave it, chroma
    // in natural order.
    static void store_planar(uint8_t* y, uint8_t* cu, uint8_t* cv, V l0, V l1, V u, V v) {
        store(y, l0);
        store(y + 16, l1);
        store(cu, u);
        store(cv, v);
    }
    static void store_planar_natural(uint8_t* y, uint8_t* cu, uint8_t* cv, V l0, V l1, V u, V v) {
        store_planar(y, cu, cv, l0, l1, u, v);
    }
    // Chroma as an interleaved line holds it, C0 C1 per pair (c0: pairs 0 .. kPairs / 2 - 1,
    // c1: the rest), into packed rows beside luma in natural order: C0 goes where
    // YUY2 (or UYVY) puts U, C1 where it puts V.
    template <bool ChromaFirst = false>
    static void store_yuy2_pairs(uint8_t* out, V l0, V l1, V c0, V c1) {
        store(out, groups_lo<ChromaFirst>(l0, c0));
        store(out + 16, groups_hi<ChromaFirst>(l0, c0));
        store(out + 32, groups_lo<ChromaFirst>(l1, c1));
        store(out + 48, groups_hi<ChromaFirst>(l1, c1));
    }
    // The same chroma split into its C0 bytes (even) and C1 bytes (odd),
    // each in natural order.
    static void deinterleave(V c0, V c1, V& even, V& odd) {
        const V low = set16(0x00FF);
        even = _mm_packus_epi16(_mm_and_si128(c0, low), _mm_and_si128(c1, low));
        odd = _mm_packus_epi16(_mm_srli_epi16(c0, 8), _mm_srli_epi16(c1, 8));
    }
    // Each pair's two bytes swapped: C1 C0 (an NV21 source, a YVYU row).
    static V swap_pairs(V c) { return _mm_or_si128(_mm_srli_epi16(c, 8), _mm_slli_epi16(c, 8)); }
    // kPairs samples of one plane of an interleaved chroma line: the even
    // (odd = 0) or odd bytes of the 2 * kPairs bytes at p, in natural order.
    static V load_deinterleaved(const uint8_t* p, int odd) {
        const __m128i shift = _mm_cvtsi32_si128(8 * odd);
        const V low = set16(0x00FF);
        const V a = _mm_and_si128(_mm_srl_epi16(load(p), shift), low);
        const V b = _mm_and_si128(_mm_srl_epi16(load(p + 16), shift), low);
        return _mm_packus_epi16(a, b);
    }
};

}  // namespace quarv::fast::sse2
