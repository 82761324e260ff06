// AVX512-VBMI's form of the luma-guided weights (the avx512 rows,
// avx512/luma_rows.inc, over LumaWords with this table): the weights of 64
// indices looked up from the table's low and high bytes by vpermt2b (128
// entries a lookup, two of them and a blend per byte of the weights) instead
// of 16-bit lookups of 32 indices (four vpermt2w and two blends). The same
// weights, so the bytes are those of the reference as before. Only included
// by avx512_vbmi/kernels.cpp, after simd_avx512.h.
#pragma once

#include <algorithm>

namespace quarv::fast::QUARV_AVX512_NAMESPACE {

struct LumaVbmi : LumaWords {
    // A table of 256 weights (0..32768, 32768 held as 32767 as in
    // LumaWords's) as its low and its high bytes, 64 in a register.
    struct WordTable {
        V lo[4], hi[4];
    };
    static WordTable word_table(const int32_t* values) {
        alignas(64) uint8_t lo[256], hi[256];
        for (int i = 0; i < 256; ++i) {
            const int32_t w = std::min(values[i], int32_t(32767));
            lo[i] = uint8_t(w & 0xFF);
            hi[i] = uint8_t(w >> 8);
        }
        WordTable t;
        for (int k = 0; k < 4; ++k)
            t.lo[k] = Simd::load(lo + 64 * k), t.hi[k] = Simd::load(hi + 64 * k);
        return t;
    }
    // As LumaWords::weights_of: the weights of 64 indices as words, h0
    // those of bytes 0-7 of each lane, h1 those of bytes 8-15.
    static void weights_of(const WordTable& t, V index, V& h0, V& h1) {
        const __mmask64 top = _mm512_movepi8_mask(index);  // indices 128..255
        auto bytes = [&](const V* p) {
            return _mm512_mask_blend_epi8(top, _mm512_permutex2var_epi8(p[0], index, p[1]),
                                          _mm512_permutex2var_epi8(p[2], index, p[3]));
        };
        const V lo = bytes(t.lo), hi = bytes(t.hi);
        h0 = _mm512_unpacklo_epi8(lo, hi);
        h1 = _mm512_unpackhi_epi8(lo, hi);
    }
};

}  // namespace quarv::fast::QUARV_AVX512_NAMESPACE
