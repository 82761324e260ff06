// The 512-bit vector operations of the fast kernels, for processors with
// AVX-512F and AVX-512BW (chosen at run time, and only when the operating
// system saves the ZMM state). Every operation works within each 128-bit
// lane as its SSE2 counterpart does, except where a comment says otherwise,
// so the shared kernel bodies compute the same bytes over this backend.
// Only included by a translation unit compiled with -mavx512f -mavx512bw.
#pragma once

// GCC 12's AVX-512 intrinsics fill the unused source of their unmasked forms
// with _mm512_undefined_*(), which its own flow analysis then reports as
// maybe uninitialized wherever they are inlined: a false report about the
// header, silenced for the header alone. Clang has no such warning and
// rejects the unknown name under -Werror.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/fast/simd_word_masks.h"

// (The VNNI backend, compiled with more instructions allowed, includes these
// operations under a namespace of its own, QUARV_AVX512_NAMESPACE: no inline
// function is shared between translation units of different options.)
#ifndef QUARV_AVX512_NAMESPACE
#define QUARV_AVX512_NAMESPACE avx512
#endif

namespace quarv::fast::QUARV_AVX512_NAMESPACE {

struct LumaWords;
struct SplitRows;

struct Simd : WordMasks<Simd> {
    using V = __m512i;

    // vshufi64x2: lanes 0, 1 from a and 2, 3 from b as Imm picks them.
    template <int Imm>
    static V lanes(V a, V b) {
        return _mm512_shuffle_i64x2(a, b, Imm);
    }
    static constexpr int kPairs = 64;
    static constexpr int kLanes = 4;

    static V load(const void* p) { return _mm512_loadu_si512(p); }
    static void store(void* p, V v) { _mm512_storeu_si512(p, v); }
    // n bytes from s to d with masked moves, which touch no byte beyond n.
    static void copy_bytes(uint8_t* d, const uint8_t* s, std::size_t n) {
        for (; n >= 64; n -= 64, d += 64, s += 64) store(d, load(s));
        if (n) {
            const __mmask64 m = _cvtu64_mask64((uint64_t(1) << n) - 1);
            _mm512_mask_storeu_epi8(d, m, _mm512_maskz_loadu_epi8(m, s));
        }
    }
    // The same into a buffer of whole vectors (d has room up to the next
    // multiple of 64 bytes past n, which take zeros): its last vector is
    // stored whole, so that the loads that read the buffer next take their
    // bytes from the stores (a masked store forwards to no load, which then
    // waits for the store to reach the cache).
    static void stage_bytes(uint8_t* d, const uint8_t* s, std::size_t n) {
        for (; n >= 64; n -= 64, d += 64, s += 64) store(d, load(s));
        if (n) store(d, _mm512_maskz_loadu_epi8(_cvtu64_mask64((uint64_t(1) << n) - 1), s));
    }
    static V zero() { return _mm512_setzero_si512(); }
    static V set16(int v) { return _mm512_set1_epi16(int16_t(v)); }
    static V set8(int v) { return _mm512_set1_epi8(char(v)); }
    static V set32(int v) { return _mm512_set1_epi32(v); }

    static V and_(V a, V b) { return _mm512_and_si512(a, b); }
    static V andnot(V a, V b) { return _mm512_andnot_si512(a, b); }
    static V or_(V a, V b) { return _mm512_or_si512(a, b); }
    static V xor_(V a, V b) { return _mm512_xor_si512(a, b); }
    // Bitwise m ? a : b in one instruction (0xCA: the bit of a where m is set).
    static V select(V m, V a, V b) { return _mm512_ternarylogic_epi32(m, a, b, 0xCA); }

    static V add16(V a, V b) { return _mm512_add_epi16(a, b); }
    static V sub16(V a, V b) { return _mm512_sub_epi16(a, b); }
    static V add32(V a, V b) { return _mm512_add_epi32(a, b); }
    static V subs_u8(V a, V b) { return _mm512_subs_epu8(a, b); }
    static V add8(V a, V b) { return _mm512_add_epi8(a, b); }
    static V sub8(V a, V b) { return _mm512_sub_epi8(a, b); }
    static V avg_u8(V a, V b) { return _mm512_avg_epu8(a, b); }
    static V madd(V a, V b) { return _mm512_madd_epi16(a, b); }
    static V max16(V a, V b) { return _mm512_max_epi16(a, b); }
    static V min16(V a, V b) { return _mm512_min_epi16(a, b); }
    // Comparisons give vectors of word masks, as the other backends do.
    static V cmpgt16(V a, V b) { return _mm512_movm_epi16(_mm512_cmpgt_epi16_mask(a, b)); }
    static V cmpeq16(V a, V b) { return _mm512_movm_epi16(_mm512_cmpeq_epi16_mask(a, b)); }
    static bool all_ones(V m) { return _mm512_movepi8_mask(m) == ~__mmask64(0); }

    template <int N>
    static V srli16(V a) {
        return _mm512_srli_epi16(a, N);
    }
    template <int N>
    static V slli16(V a) {
        return _mm512_slli_epi16(a, N);
    }
    template <int N>
    static V srli32(V a) {
        return _mm512_srli_epi32(a, N);
    }
    template <int N>
    static V slli32(V a) {
        return _mm512_slli_epi32(a, N);
    }
    template <int N>
    static V srai32(V a) {
        return _mm512_srai_epi32(a, N);
    }

    // Signed dwords to words and words to bytes, saturated, per 128-bit lane.
    static V packs32(V a, V b) { return _mm512_packs_epi32(a, b); }
    static V packs16(V a, V b) { return _mm512_packs_epi16(a, b); }
    // Bytes 0..7 (lo) or 8..15 (hi) of each 128-bit lane as words, and
    // such words back to bytes, saturated to 0..255.
    static V bytes_lo(V a) { return _mm512_unpacklo_epi8(a, zero()); }
    static V bytes_hi(V a) { return _mm512_unpackhi_epi8(a, zero()); }
    static V interleave_lo8(V a, V b) { return _mm512_unpacklo_epi8(a, b); }
    static V interleave_hi8(V a, V b) { return _mm512_unpackhi_epi8(a, b); }
    static V pack_bytes(V lo, V hi) { return _mm512_packus_epi16(lo, hi); }
    // The SSSE3 operations: (a * b + 16384) >> 15 per signed word, and the
    // sums of the two products of each byte pair, unsigned bytes of a with
    // signed bytes of b (saturated to a signed word).
    static V maddubs(V a, V b) { return _mm512_maddubs_epi16(a, b); }
    static V mulhrs16(V a, V b) { return _mm512_mulhrs_epi16(a, b); }
    static V unpacklo16(V a, V b) { return _mm512_unpacklo_epi16(a, b); }
    static V unpackhi16(V a, V b) { return _mm512_unpackhi_epi16(a, b); }

    // Across the whole vector: words [prev's last word, a's words 0 .. 30].
    static V shift_in_word(V a, V prev) {
        // [prev lane 3 | a lanes 0 .. 2]: each lane's predecessor.
        const V t = _mm512_alignr_epi64(a, prev, 6);
        return _mm512_alignr_epi8(a, t, 14);
    }
    static V carry_word(int v) { return _mm512_maskz_set1_epi16(__mmask32(1u << 31), int16_t(v)); }

    static V abs16(V a) { return _mm512_abs_epi16(a); }
    // Each word: the sum of its two bytes.
    static V add_byte_pairs(V a) { return maddubs(a, set8(1)); }

    // Word masks of pairs 0..31 and 32..63 to byte masks of pairs 0..63.
    static V pack_masks(V m0, V m1) {
        return _mm512_permutexvar_epi64(_mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7),
                                        _mm512_packs_epi16(m0, m1));
    }

    // The luma-guided rows' weights (LumaWords, avx512/luma_words.h).
    using Luma = LumaWords;

    // The field-adaptive rows' masks (WordMasks): vectors of word masks, as
    // the split rows (avx512/split_rows.h) select with them bit by bit.
    using M = V;
    using Split = SplitRows;

    // Luma of 64 pairs in natural order (pairs 0-31, 32-63): store_yuy2
    // moves the chroma to meet it.
    static void load_luma(const uint8_t* p, V& l0, V& l1) {
        l0 = load(p);
        l1 = load(p + 64);
    }
    // 256 output bytes Y0 U Y1 V of 64 pairs from natural luma and chroma.
    // Dword k of a chroma line holds pairs 4k .. 4k + 3; with dwords k,
    // 4 + k, 8 + k, 12 + k in lane k the in-lane byte unpacks give, per
    // lane, the chroma of pairs 4k .. 4k + 3 and 16 + 4k .. 19 + 4k (low),
    // 32 + 4k .. and 48 + 4k .. (high); the luma's quadwords are ordered to
    // match, and the unpacks of the two give the output in natural order.
    template <bool ChromaFirst>
    static V groups_lo(V l, V c) {
        return ChromaFirst ? _mm512_unpacklo_epi8(c, l) : _mm512_unpacklo_epi8(l, c);
    }
    template <bool ChromaFirst>
    static V groups_hi(V l, V c) {
        return ChromaFirst ? _mm512_unpackhi_epi8(c, l) : _mm512_unpackhi_epi8(l, c);
    }
    template <bool ChromaFirst = false>
    static void store_yuy2(uint8_t* out, V l0, V l1, V u, V v) {
        const V dwords = _mm512_setr_epi32(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
        const V qwords = _mm512_setr_epi64(0, 4, 1, 5, 2, 6, 3, 7);
        const V ut = _mm512_permutexvar_epi32(dwords, u), vt = _mm512_permutexvar_epi32(dwords, v);
        const V uv_a = _mm512_unpacklo_epi8(ut, vt);  // pairs 0-31
        const V uv_b = _mm512_unpackhi_epi8(ut, vt);  // pairs 32-63
        const V y_a = _mm512_permutexvar_epi64(qwords, l0);
        const V y_b = _mm512_permutexvar_epi64(qwords, l1);
        store(out, groups_lo<ChromaFirst>(y_a, uv_a));        // pairs 0-15
        store(out + 64, groups_hi<ChromaFirst>(y_a, uv_a));   // 16-31
        store(out + 128, groups_lo<ChromaFirst>(y_b, uv_b));  // 32-47
        store(out + 192, groups_hi<ChromaFirst>(y_b, uv_b));  // 48-63
    }
    template <bool ChromaFirst = false>
    static void store_yuy2_natural(uint8_t* out, V l0, V l1, V u, V v) {
        store_yuy2<ChromaFirst>(out, l0, l1, u, v);
    }
    // Planar output: luma and chroma in natural order.
    static void store_planar(uint8_t* y, uint8_t* cu, uint8_t* cv, V l0, V l1, V u, V v) {
        store(y, l0);
        store(y + 64, l1);
        store(cu, u);
        store(cv, v);
    }
    static void store_planar_natural(uint8_t* y, uint8_t* cu, uint8_t* cv, V l0, V l1, V u, V v) {
        store_planar(y, cu, cv, l0, l1, u, v);
    }
    // Chroma as an interleaved line holds it, C0 C1 per pair (c0: pairs 0-31,
    // c1: 32-63), into packed rows beside luma in natural order: C0 goes where
    // YUY2 (or UYVY) puts U, C1 where it puts V.
    // With quadwords k and 4 + k of the luma and of the chroma in lane k,
    // the in-lane unpacks give the pairs 4k .. 4k + 3 (low) and
    // 16 + 4k .. 19 + 4k (high) of each half.
    template <bool ChromaFirst = false>
    static void store_yuy2_pairs(uint8_t* out, V l0, V l1, V c0, V c1) {
        const V qwords = _mm512_setr_epi64(0, 4, 1, 5, 2, 6, 3, 7);
        l0 = _mm512_permutexvar_epi64(qwords, l0);
        l1 = _mm512_permutexvar_epi64(qwords, l1);
        c0 = _mm512_permutexvar_epi64(qwords, c0);
        c1 = _mm512_permutexvar_epi64(qwords, c1);
        store(out, groups_lo<ChromaFirst>(l0, c0));        // pairs 0-15
        store(out + 64, groups_hi<ChromaFirst>(l0, c0));   // 16-31
        store(out + 128, groups_lo<ChromaFirst>(l1, c1));  // 32-47
        store(out + 192, groups_hi<ChromaFirst>(l1, c1));  // 48-63
    }
    // The same chroma split into its C0 bytes (even) and C1 bytes (odd),
    // each in natural order.
    static void deinterleave(V c0, V c1, V& even, V& odd) {
        const V low = set16(0x00FF);
        const V order = _mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7);
        even = _mm512_permutexvar_epi64(
            order, _mm512_packus_epi16(_mm512_and_si512(c0, low), _mm512_and_si512(c1, low)));
        odd = _mm512_permutexvar_epi64(
            order, _mm512_packus_epi16(_mm512_srli_epi16(c0, 8), _mm512_srli_epi16(c1, 8)));
    }
    // Each pair's two bytes swapped: C1 C0 (an NV21 source, a YVYU row).
    static V swap_pairs(V c) {
        const __m128i s = _mm_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14);
        return _mm512_shuffle_epi8(c, _mm512_broadcast_i32x4(s));
    }
    // kPairs samples of one plane of an interleaved chroma line: the even
    // (odd = 0) or odd bytes of the 2 * kPairs bytes at p, in natural order.
    static V load_deinterleaved(const uint8_t* p, int odd) {
        const __m128i shift = _mm_cvtsi32_si128(8 * odd);
        const V low = set16(0x00FF);
        const V a = _mm512_and_si512(_mm512_srl_epi16(load(p), shift), low);
        const V b = _mm512_and_si512(_mm512_srl_epi16(load(p + 64), shift), low);
        return _mm512_permutexvar_epi64(_mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7),
                                        _mm512_packus_epi16(a, b));
    }
};

}  // namespace quarv::fast::QUARV_AVX512_NAMESPACE

#include "engine/fast/avx512/luma_words.h"
#include "engine/fast/avx512/split_rows.h"
