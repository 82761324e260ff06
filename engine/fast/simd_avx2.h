// The 256-bit vector operations of the fast kernels, for processors with
// AVX2 (chosen at run time). Every operation works within each 128-bit lane
// as its SSE2 counterpart does, except where a comment says otherwise, so
// kernels.inc computes the same bytes over either backend.
// AVX2's strategies for the luma-guided rows (avx2/luma_bytes.h) and the
// field-adaptive ones (avx2/split_rows.h) are in files of their own.
// Only included by a translation unit compiled with -mavx2.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "engine/fast/simd_byte_copies.h"
#include "engine/fast/simd_word_masks.h"

// (The VNNI backend, compiled with more instructions allowed, includes these
// operations under a namespace of its own, QUARV_AVX2_NAMESPACE: no inline
// function is shared between translation units of different options.)
#ifndef QUARV_AVX2_NAMESPACE
#define QUARV_AVX2_NAMESPACE avx2
#endif

namespace quarv::fast::QUARV_AVX2_NAMESPACE {

struct LumaBytes;
struct SplitRows;

struct Simd : WordMasks<Simd>, ByteCopies<Simd> {
    using V = __m256i;
    static constexpr int kPairs = 32;
    static constexpr int kLanes = 2;

    // The luma-guided rows' weights (LumaBytes, avx2/luma_bytes.h).
    using Luma = LumaBytes;

    static V load(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
    static void store(void* p, V v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }
    static V zero() { return _mm256_setzero_si256(); }
    static V set16(int v) { return _mm256_set1_epi16(int16_t(v)); }
    static V set8(int v) { return _mm256_set1_epi8(char(v)); }
    static V set32(int v) { return _mm256_set1_epi32(v); }

    static V and_(V a, V b) { return _mm256_and_si256(a, b); }
    static V andnot(V a, V b) { return _mm256_andnot_si256(a, b); }
    static V or_(V a, V b) { return _mm256_or_si256(a, b); }
    static V xor_(V a, V b) { return _mm256_xor_si256(a, b); }
    static V select(V m, V a, V b) { return _mm256_blendv_epi8(b, a, m); }

    static V add16(V a, V b) { return _mm256_add_epi16(a, b); }
    static V sub16(V a, V b) { return _mm256_sub_epi16(a, b); }
    static V add32(V a, V b) { return _mm256_add_epi32(a, b); }
    static V subs_u8(V a, V b) { return _mm256_subs_epu8(a, b); }
    static V add8(V a, V b) { return _mm256_add_epi8(a, b); }
    static V sub8(V a, V b) { return _mm256_sub_epi8(a, b); }
    static V avg_u8(V a, V b) { return _mm256_avg_epu8(a, b); }
    static V avg_u16(V a, V b) { return _mm256_avg_epu16(a, b); }
    static V madd(V a, V b) { return _mm256_madd_epi16(a, b); }
    static V max16(V a, V b) { return _mm256_max_epi16(a, b); }
    static V min16(V a, V b) { return _mm256_min_epi16(a, b); }
    static V cmpgt16(V a, V b) { return _mm256_cmpgt_epi16(a, b); }
    static V cmpeq16(V a, V b) { return _mm256_cmpeq_epi16(a, b); }
    static bool all_ones(V m) { return _mm256_movemask_epi8(m) == -1; }

    template <int N>
    static V srli16(V a) {
        return _mm256_srli_epi16(a, N);
    }
    template <int N>
    static V slli16(V a) {
        return _mm256_slli_epi16(a, N);
    }
    template <int N>
    static V srli32(V a) {
        return _mm256_srli_epi32(a, N);
    }
    template <int N>
    static V slli32(V a) {
        return _mm256_slli_epi32(a, N);
    }
    template <int N>
    static V srai32(V a) {
        return _mm256_srai_epi32(a, N);
    }

    // Signed dwords to words and words to bytes, saturated, per 128-bit lane.
    static V packs32(V a, V b) { return _mm256_packs_epi32(a, b); }
    static V packs16(V a, V b) { return _mm256_packs_epi16(a, b); }
    // Bytes 0..7 (lo) or 8..15 (hi) of each 128-bit lane as words, and
    // such words back to bytes, saturated to 0..255.
    static V bytes_lo(V a) { return _mm256_unpacklo_epi8(a, zero()); }
    static V bytes_hi(V a) { return _mm256_unpackhi_epi8(a, zero()); }
    static V interleave_lo8(V a, V b) { return _mm256_unpacklo_epi8(a, b); }
    static V interleave_hi8(V a, V b) { return _mm256_unpackhi_epi8(a, b); }
    static V pack_bytes(V lo, V hi) { return _mm256_packus_epi16(lo, hi); }
    // The SSSE3 operations: (a * b + 16384) >> 15 per signed word, and the
    // sums of the two products of each byte pair, unsigned bytes of a with
    // signed bytes of b (saturated to a signed word).
    static V maddubs(V a, V b) { return _mm256_maddubs_epi16(a, b); }
    static V mulhrs16(V a, V b) { return _mm256_mulhrs_epi16(a, b); }
    static V unpacklo16(V a, V b) { return _mm256_unpacklo_epi16(a, b); }
    static V unpackhi16(V a, V b) { return _mm256_unpackhi_epi16(a, b); }

    // Across the whole vector: words [prev's last word, a's words 0 .. 14].
    static V shift_in_word(V a, V prev) {
        const V t = _mm256_permute2x128_si256(prev, a, 0x21);  // [prev.hi | a.lo]
        return _mm256_alignr_epi8(a, t, 14);
    }
    static V carry_word(int v) { return _mm256_insert_epi16(zero(), int16_t(v), 15); }

    // Word masks of pairs 0..15 and 16..31 to byte masks of pairs 0..31.
    static V pack_masks(V m0, V m1) {
        return _mm256_permute4x64_epi64(_mm256_packs_epi16(m0, m1), 0xD8);
    }

    static V abs16(V a) { return _mm256_abs_epi16(a); }
    // Each word: the sum of its two bytes.
    static V add_byte_pairs(V a) { return maddubs(a, set8(1)); }

    // The field-adaptive rows' masks (WordMasks): vectors of word masks.
    using M = V;
    // The field-adaptive rows' own layout (SplitRows, below).
    using Split = SplitRows;

    // Luma of 32 pairs as [pairs 0-7 | 16-23] and [8-15 | 24-31], so that
    // the in-lane unpacks of store_yuy2 meet the chroma of the same pairs.
    static void load_luma(const uint8_t* p, V& l0, V& l1) {
        l0 = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32)), 1);
        l1 = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48)), 1);
    }
    // Luma bytes and interleaved chroma bytes (C0 C1) into output groups
    // within each lane: Y0 C0 Y1 C1, or C0 Y0 C1 Y1 when ChromaFirst.
    template <bool ChromaFirst>
    static V groups_lo(V l, V c) {
        return ChromaFirst ? _mm256_unpacklo_epi8(c, l) : _mm256_unpacklo_epi8(l, c);
    }
    template <bool ChromaFirst>
    static V groups_hi(V l, V c) {
        return ChromaFirst ? _mm256_unpackhi_epi8(c, l) : _mm256_unpackhi_epi8(l, c);
    }
    template <bool ChromaFirst = false>
    static void store_yuy2(uint8_t* out, V l0, V l1, V u, V v) {
        const V uv_lo = _mm256_unpacklo_epi8(u, v);      // pairs 0-7 | 16-23
        const V uv_hi = _mm256_unpackhi_epi8(u, v);      // pairs 8-15 | 24-31
        const V o0 = groups_lo<ChromaFirst>(l0, uv_lo);  // 0-3 | 16-19
        const V o1 = groups_hi<ChromaFirst>(l0, uv_lo);  // 4-7 | 20-23
        const V o2 = groups_lo<ChromaFirst>(l1, uv_hi);  // 8-11 | 24-27
        const V o3 = groups_hi<ChromaFirst>(l1, uv_hi);  // 12-15 | 28-31
        store(out, _mm256_permute2x128_si256(o0, o1, 0x20));
        store(out + 32, _mm256_permute2x128_si256(o2, o3, 0x20));
        store(out + 64, _mm256_permute2x128_si256(o0, o1, 0x31));
        store(out + 96, _mm256_permute2x128_si256(o2, o3, 0x31));
    }
    // From luma in natural order: l0 = pairs 0-15, l1 = pairs 16-31.
    template <bool ChromaFirst = false>
    static void store_yuy2_natural(uint8_t* out, V l0, V l1, V u, V v) {
        store_yuy2<ChromaFirst>(out, _mm256_permute2x128_si256(l0, l1, 0x20),
                                _mm256_permute2x128_si256(l0, l1, 0x31), u, v);
    }
    // Planar output from luma as load_luma gave it and chroma in natural order.
    static void store_planar(uint8_t* y, uint8_t* cu, uint8_t* cv, V l0, V l1, V u, V v) {
        store(y, _mm256_permute2x128_si256(l0, l1, 0x20));
        store(y + 32, _mm256_permute2x128_si256(l0, l1, 0x31));
        store(cu, u);
        store(cv, v);
    }
    static void store_planar_natural(uint8_t* y, uint8_t* cu, uint8_t* cv, V l0, V l1, V u, V v) {
        store(y, l0);
        store(y + 32, l1);
        store(cu, u);
        store(cv, v);
    }
    // Chroma as an interleaved line holds it, C0 C1 per pair (c0: pairs 0-15,
    // c1: 16-31), into packed rows beside luma in natural order: C0 goes where
    // YUY2 (or UYVY) puts U, C1 where it puts V.
    template <bool ChromaFirst = false>
    static void store_yuy2_pairs(uint8_t* out, V l0, V l1, V c0, V c1) {
        for (int h = 0; h < 2; ++h) {  // pairs 0-15, then 16-31
            const V l = h ? l1 : l0, c = h ? c1 : c0;
            const V lo = groups_lo<ChromaFirst>(l, c);  // pairs 0-3 | 8-11 of the half
            const V hi = groups_hi<ChromaFirst>(l, c);  // 4-7 | 12-15
            store(out + 64 * h, _mm256_permute2x128_si256(lo, hi, 0x20));
            store(out + 64 * h + 32, _mm256_permute2x128_si256(lo, hi, 0x31));
        }
    }
    // The same chroma split into its C0 bytes (even) and C1 bytes (odd),
    // each in natural order.
    static void deinterleave(V c0, V c1, V& even, V& odd) {
        const V low = set16(0x00FF);
        even = _mm256_permute4x64_epi64(
            _mm256_packus_epi16(_mm256_and_si256(c0, low), _mm256_and_si256(c1, low)), 0xD8);
        odd = _mm256_permute4x64_epi64(
            _mm256_packus_epi16(_mm256_srli_epi16(c0, 8), _mm256_srli_epi16(c1, 8)), 0xD8);
    }
    // Each pair's two bytes swapped: C1 C0 (an NV21 source, a YVYU row).
    static V swap_pairs(V c) {
        return _mm256_shuffle_epi8(
            c, _mm256_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14, 1, 0, 3, 2, 5,
                                4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14));
    }
    // kPairs samples of one plane of an interleaved chroma line: the even
    // (odd = 0) or odd bytes of the 2 * kPairs bytes at p, in natural order.
    static V load_deinterleaved(const uint8_t* p, int odd) {
        const __m128i shift = _mm_cvtsi32_si128(8 * odd);
        const V low = set16(0x00FF);
        const V a = _mm256_and_si256(_mm256_srl_epi16(load(p), shift), low);
        const V b = _mm256_and_si256(_mm256_srl_epi16(load(p + 32), shift), low);
        return _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8);
    }
};

// Signed word sums and differences saturated to -32768..32767, and
// arithmetic word shifts (the 4-sample sums in byte weights, tap_methods.inc;
// found there through the Simd argument).
inline __m256i adds16(Simd, __m256i a, __m256i b) {
    return _mm256_adds_epi16(a, b);
}
inline __m256i subs16(Simd, __m256i a, __m256i b) {
    return _mm256_subs_epi16(a, b);
}
inline __m256i srai16(Simd, __m256i a, int n) {
    return _mm256_srai_epi16(a, n);
}

}  // namespace quarv::fast::QUARV_AVX2_NAMESPACE

#include "engine/fast/avx2/luma_bytes.h"
#include "engine/fast/avx2/split_rows.h"
