// AVX2's strategy for one family of methods, beside its vector operations;
// only included by simd_avx2.h, after its Simd.
#pragma once

#include "engine/luma_weights.h"

namespace quarv::fast::QUARV_AVX2_NAMESPACE {

// The luma-guided steps in bytes (luma_guided.inc): the guidance indices of
// 32 pairs in one vector, their weights looked up by byte shuffles, and the
// rows' loads and stores in the layout that these need.
struct LumaBytes {
    using V = __m256i;

    // A weight table as the shuffles read it, in two forms: the weights h
    // (side 0) and their complements 32768 - h (side 1), each capped at
    // 32767 (which blends to the same bytes as 32768), as low and high
    // bytes, each followed by 32 spare bytes so that a window of 2 or 4
    // pieces of 16 entries from any index that starts one stays inside.
    struct Table {
        uint8_t bytes[2][2][256 + 32];  // [side][low, high]
        // Vectors the lookups read from memory (the compiler would make each
        // constant from a register at every use, two shuffles, where few
        // registers are free): index 127's weights by side, and bytes.
        uint8_t centre[2][32];
        uint8_t k112[32], k127[32], k128[32], k192[32], k224[32];
        explicit Table(const int32_t* weights) {
            for (int side = 0; side < 2; ++side) {
                for (int i = 0; i < 256 + 32; ++i) {
                    int32_t w = i < 256 ? (side ? 32768 - weights[i] : weights[i]) : 0;
                    if (w > 32767) w = 32767;
                    bytes[side][0][i] = uint8_t(w & 0xFF);
                    bytes[side][1][i] = uint8_t(w >> 8);
                }
                for (int i = 0; i < 32; i += 2)
                    centre[side][i] = bytes[side][0][127],
                    centre[side][i + 1] = bytes[side][1][127];
            }
            for (int i = 0; i < 32; ++i)
                k112[i] = 112, k127[i] = 127, k128[i] = 128, k192[i] = 192, k224[i] = 224;
        }
        // The table of one of the engine's three weight tables, made once (a
        // static's initialisation, which the compiler guards; LumaTable's
        // prepare() makes the three as the dispatch fills its tables, so
        // kernels only read the guard); null for any other.
        static const Table* of(const int32_t* weights) {
            if (weights == luma_weights_3_4) {
                static const Table t(luma_weights_3_4);
                return &t;
            }
            if (weights == luma_weights_5_8) {
                static const Table t(luma_weights_5_8);
                return &t;
            }
            if (weights == luma_weights_7_8) {
                static const Table t(luma_weights_7_8);
                return &t;
            }
            return nullptr;
        }
        static V at(const uint8_t (&v)[32]) {
            return _mm256_loadu_si256(reinterpret_cast<const V*>(v));
        }
    };

    // The rows of a step, in the layouts that need the fewest byte shuffles
    // (which fewer of the processor's vector units run than the other
    // operations): luma as loaded (l0: pairs 0-15, l1: 16-31); its even
    // bytes (column 2x of each pair) packed from those, which puts pairs
    // 0-7, 16-23 in lane 0 and 8-15, 24-31 in lane 1, and whose weights,
    // unpacked from the indices, come out in pair order (h0: pairs 0-15,
    // h1: 16-31); the words of a half step (16 pairs) in one of two orders.
    // Lanes: in the order of the packed output's lanes, pairs 0-3, 8-11 in
    // lane 0 and 4-7, 12-15 in lane 1, so that the in-lane unpacks of the
    // luma, its quadwords swapped, with U | V << 8 give the output's groups
    // in order (one cross-lane shuffle per half step instead of two): the
    // chroma shuffled so as it is loaded, and the indices moved into that
    // order before their lookup (only the steps that look up). Else (planar
    // output, whose luma is stored as loaded) in pair order, the chroma
    // widened as loaded.
    static void load_luma(const uint8_t* p, V& l0, V& l1) {
        l0 = _mm256_loadu_si256(reinterpret_cast<const V*>(p));
        l1 = _mm256_loadu_si256(reinterpret_cast<const V*>(p + 32));
    }
    static V even_bytes(V l0, V l1) {
        const V low = _mm256_set1_epi16(0x00FF);
        return _mm256_packus_epi16(_mm256_and_si256(l0, low), _mm256_and_si256(l1, low));
    }
    // Indices from even_bytes in the words' order: pairs 0-3, 8-11, 16-19,
    // 24-27 in lane 0, the rest in lane 1.
    template <bool Lanes>
    static V in_word_order(V index) {
        if constexpr (!Lanes) return index;
        return _mm256_permutevar8x32_epi32(index, _mm256_setr_epi32(0, 4, 2, 6, 1, 5, 3, 7));
    }
    template <bool Lanes>
    static V chroma_half(const uint8_t* p) {  // 16 pairs
        if constexpr (!Lanes)
            return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
        constexpr char z = char(0x80);
        return _mm256_shuffle_epi8(
            piece(p), _mm256_setr_epi8(0, z, 1, z, 2, z, 3, z, 8, z, 9, z, 10, z, 11, z, 4, z, 5, z,
                                       6, z, 7, z, 12, z, 13, z, 14, z, 15, z));
    }
    // The pairs of an interleaved line's 16 pairs as loaded (c) in the
    // words' order.
    template <bool Lanes>
    static V pairs_in_word_order(V c) {
        return Lanes ? _mm256_permute4x64_epi64(c, 0xD8) : c;
    }
    // 64 output bytes Y0 U Y1 V of 16 pairs (half a step) from their luma
    // and the words (0 .. 255) of their U and V.
    template <bool ChromaFirst = false>
    static void store_yuy2_half(uint8_t* out, V l, V u, V v) {
        const V uv = _mm256_or_si256(u, _mm256_slli_epi16(v, 8));
        const V lq = _mm256_permute4x64_epi64(l, 0xD8);  // pairs 0-3, 8-11 | 4-7, 12-15
        V* o = reinterpret_cast<V*>(out);
        _mm256_storeu_si256(o, Simd::groups_lo<ChromaFirst>(lq, uv));      // 0-7
        _mm256_storeu_si256(o + 1, Simd::groups_hi<ChromaFirst>(lq, uv));  // 8-15
    }
    // 128 output bytes of the 32 pairs: pairs 0-15 (l0, u0, v0), then 16-31.
    template <bool ChromaFirst = false>
    static void store_yuy2(uint8_t* out, V l0, V l1, V u0, V u1, V v0, V v1) {
        store_yuy2_half<ChromaFirst>(out, l0, u0, v0);
        store_yuy2_half<ChromaFirst>(out + 64, l1, u1, v1);
    }
    // Planar output of 16 pairs: their 32 luma bytes and the words of their
    // U and V in pair order.
    static void store_planar_half(uint8_t* y, uint8_t* cu, uint8_t* cv, V l, V u, V v) {
        _mm256_storeu_si256(reinterpret_cast<V*>(y), l);
        const V uv = _mm256_permute4x64_epi64(_mm256_packus_epi16(u, v), 0xD8);  // u | v
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cu), _mm256_castsi256_si128(uv));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cv), _mm256_extracti128_si256(uv, 1));
    }
    static void store_planar(uint8_t* y, uint8_t* cu, uint8_t* cv, V l0, V l1, V u0, V u1, V v0,
                             V v1) {
        store_planar_half(y, cu, cv, l0, u0, v0);
        store_planar_half(y + 32, cu + 16, cv + 16, l1, u1, v1);
    }
    // Whether every pair's index is 127 in a row guided by three of these
    // rows' bytes: with all of them within L .. H, |D| <= H - L (D as in
    // weights). If 2H - L < 127, then hi < 127 and D > H - 127 >= P, where
    // F = 0; if 2L - H > 127, lo > 127 and D < Q likewise. Dark and bright
    // regions of little contrast pass; they need no indices.
    static bool centred(V a, V b, V c, V d) {
        const V lo = _mm256_min_epu8(_mm256_min_epu8(a, b), _mm256_min_epu8(c, d));
        const V hi = _mm256_max_epu8(_mm256_max_epu8(a, b), _mm256_max_epu8(c, d));
        const V spread = _mm256_sub_epi8(hi, lo);  // (hi >= lo: no saturation needed)
        // Top bits: H + (H - L) + 1 >= 128 (not dark), L - (H - L) >= 128 (bright).
        const V lit = _mm256_adds_epu8(_mm256_adds_epu8(hi, spread), _mm256_set1_epi8(1));
        const V bright = _mm256_subs_epu8(lo, spread);
        return _mm256_testz_si256(_mm256_andnot_si256(bright, lit), _mm256_set1_epi8(char(0x80)));
    }

    // luma_guide_index on unsigned bytes, then the weights of the indices
    // (side as in Table) as words in the words' order of Lanes: h0 those
    // of pairs 0-15, h1 those of 16-31 (y0, a and b from even_bytes).
    //
    // With D the signed distance of y0 from the midpoint towards b (the
    // unfolded index is 127 + D), P = hi - 127 and Q = lo - 127, the fold
    // makes the index 127 + F, with F = D for Q <= D <= P, max(2P - D, 0)
    // above P and min(2Q - D, 0) below Q. F's positive part comes from D's
    // (d+) and P's: min(d+, P+ -sat (d+ -sat P+)), and is 0 where d+ < Q
    // (only when lo > 127, where the negative part is 0 too); its negative
    // part mirrors it. The midpoint rounds towards a: for a > b it is
    // pavgb(a, b); for a <= b every byte is complemented first, which makes
    // pavgb round down and turns D's sign the right way round.
    template <bool Lanes>
    static void weights(const Table& t, int side, V y0, V a, V b, V& h0, V& h1) {
        const V lo = _mm256_min_epu8(a, b), hi = _mm256_max_epu8(a, b);
        const V le = _mm256_cmpeq_epi8(lo, a);  // a <= b
        const V mid = _mm256_avg_epu8(_mm256_xor_si256(a, le), _mm256_xor_si256(b, le));
        const V y = _mm256_xor_si256(y0, le);
        const V dp = _mm256_subs_epu8(mid, y), dm = _mm256_subs_epu8(y, mid);
        const V k127 = Table::at(t.k127);
        const V pp = _mm256_subs_epu8(hi, k127), pm = _mm256_subs_epu8(k127, hi);
        const V qp = _mm256_subs_epu8(lo, k127), qm = _mm256_subs_epu8(k127, lo);
        const V fp = _mm256_min_epu8(dp, _mm256_subs_epu8(pp, _mm256_subs_epu8(dp, pp)));
        const V fm = _mm256_min_epu8(dm, _mm256_subs_epu8(qm, _mm256_subs_epu8(dm, qm)));
        const V keep =
            _mm256_cmpeq_epi8(_mm256_or_si256(_mm256_subs_epu8(qp, dp), _mm256_subs_epu8(pm, dm)),
                              _mm256_setzero_si256());
        const V f = _mm256_sub_epi8(fp, fm);
        if (_mm256_testz_si256(f, keep)) {  // every index 127
            h0 = h1 = Table::at(t.centre[side]);
            return;
        }
        lookup(t, side, in_word_order<Lanes>(_mm256_add_epi8(k127, _mm256_and_si256(f, keep))), h0,
               h1);
    }

    // Words (hi[i] << 8) | lo[i] of 32 indices i, h0 those of bytes 0-7 of
    // each lane, h1 those of bytes 8-15: from the two pieces around 128
    // where every index lies in them (112 .. 143, the common case away from
    // edges), with no blend; else from the indices less their least, where
    // they span fewer than 32 or 64 entries, 2 or 4 pieces from that least;
    // else the whole table's 16. (The blends of pieces by bits of the index,
    // not sums of each piece's rise over the one before: fewer operations,
    // but their chains of additions, two cycles each on Zen 5, measured
    // slower in the rows, 70 against 59 cycles a row step on noise.)
    static void lookup(const Table& t, int side, V index, V& h0, V& h1) {
        const uint8_t* lo = t.bytes[side][0];
        const uint8_t* hi = t.bytes[side][1];
        V l, h;
        const V k224 = Table::at(t.k224);
        if (_mm256_testz_si256(_mm256_sub_epi8(index, Table::at(t.k112)), k224)) {
            // A shuffle gives 0 where its index has the top bit: 112 .. 127
            // from the first piece, 128 .. 143 (less 128) from the second.
            const V upper = _mm256_xor_si256(index, Table::at(t.k128));
            l = _mm256_or_si256(_mm256_shuffle_epi8(piece(lo + 112), index),
                                _mm256_shuffle_epi8(piece(lo + 128), upper));
            h = _mm256_or_si256(_mm256_shuffle_epi8(piece(hi + 112), index),
                                _mm256_shuffle_epi8(piece(hi + 128), upper));
        } else {
            __m128i m =
                _mm_min_epu8(_mm256_castsi256_si128(index), _mm256_extracti128_si256(index, 1));
            m = _mm_min_epu8(m, _mm_srli_epi16(m, 8));  // words: the least of each byte pair
            m = _mm_minpos_epu16(m);
            const int least = _mm_cvtsi128_si32(m) & 0xFF;
            const V j = _mm256_sub_epi8(index, _mm256_broadcastb_epi8(m));
            if (_mm256_testz_si256(j, k224)) {
                window<2>(lo + least, hi + least, j, j, l, h);
            } else if (_mm256_testz_si256(j, Table::at(t.k192))) {
                window<4>(lo + least, hi + least, j, j, l, h);
            } else {
                whole(lo, hi, index, l, h);
            }
        }
        h0 = _mm256_unpacklo_epi8(l, h);
        h1 = _mm256_unpackhi_epi8(l, h);
    }

    // Bytes lo[j] and hi[j] for j in 0 .. 16 * N - 1: a shuffle of each
    // piece of 16 by c (j without its top bit, which would zero the byte),
    // the halves of the window blended by the bit of j that picks them
    // (moved to a byte's top bit, which the blend reads), half by half so
    // that few pieces are live at a time.
    template <int N>
    static void window(const uint8_t* lo, const uint8_t* hi, V c, V j, V& l, V& h) {
        if constexpr (N == 1) {
            l = _mm256_shuffle_epi8(piece(lo), c);
            h = _mm256_shuffle_epi8(piece(hi), c);
        } else {
            V l0, h0, l1, h1;
            window<N / 2>(lo, hi, c, j, l0, h0);
            window<N / 2>(lo + 8 * N, hi + 8 * N, c, j, l1, h1);
            constexpr int kBit = N == 2 ? 4 : N == 4 ? 5 : N == 8 ? 6 : 7;
            const V pick = _mm256_slli_epi16(j, 7 - kBit);
            l = _mm256_blendv_epi8(l0, l1, pick);
            h = _mm256_blendv_epi8(h0, h1, pick);
        }
    }
    // (Out of line: rare where the picture is smooth, and large.)
    __attribute__((noinline)) static void whole(const uint8_t* lo, const uint8_t* hi, V index, V& l,
                                                V& h) {
        window<16>(lo, hi, _mm256_and_si256(index, _mm256_set1_epi8(0x7F)), index, l, h);
    }
    static V piece(const uint8_t* p) {
        return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    }
};

}  // namespace quarv::fast::QUARV_AVX2_NAMESPACE
