// The per-pair decisions of the field-adaptive rows (field_adaptive.inc)
// for the backends without mask registers (SSE2, AVX2): a mask is a vector
// of 16-bit word masks (0 or 0xFFFF per word), made and combined with the
// backend's own vector operations. A backend's Simd derives from
// WordMasks<Simd> and names its mask type (using M = V); the functions are
// instantiated per backend, inside its own translation unit.
#pragma once

#include <cstdint>

namespace quarv::fast {

template <class S>
struct WordMasks {
    template <class V>
    static V gt16(V a, V b) {
        return S::cmpgt16(a, b);
    }
    // Words of a & b that are not zero, for a b without the sign bit.
    template <class V>
    static V any_bits16(V a, V b) {
        return S::cmpgt16(S::and_(a, b), S::zero());
    }
    template <class V>
    static V or_m(V a, V b) {
        return S::or_(a, b);
    }
    template <class V>
    static V and_m(V a, V b) {
        return S::and_(a, b);
    }
    template <class V>
    static V not_m(V a) {
        return S::cmpeq16(a, S::zero());
    }
    static auto no_m() { return S::zero(); }
    // Whether no word of a or b is set, and whether every word of both is.
    template <class V>
    static bool none_m(V a, V b) {
        return S::all_ones(S::cmpeq16(S::or_(a, b), S::zero()));
    }
    template <class V>
    static bool all_m(V a, V b) {
        return S::all_ones(S::and_(a, b));
    }
    // Motion flags over the previous luma: the odd bytes of prev kept, the
    // even bytes 1 where m, 0 elsewhere.
    template <class V>
    static V flag_words(V prev, V m) {
        return S::or_(S::and_(prev, S::set16(int16_t(0xFF00))), S::and_(m, S::set16(1)));
    }
    // The motion flags of a vector's pairs stored over the vector's previous
    // luma at p (as flag_words), and the pairs flagged in either of two
    // rows' stored flags.
    template <class V>
    static void store_flags(uint8_t* p, V prev, V m) {
        S::store(p, flag_words(prev, m));
    }
    static auto load_flags2(const uint8_t* a, const uint8_t* b) {
        return any_bits16(S::or_(S::load(a), S::load(b)), S::set16(0x00FF));
    }
    // Words of a complemented where m.
    template <class V>
    static V complement_where(V a, V m) {
        return S::xor_(a, m);
    }
    // Per pair (byte) a where the pair's word mask is set, else b; m0 holds
    // the words of the first kPairs / 2 pairs, m1 of the others.
    template <class V>
    static V select_pairs(V m0, V m1, V a, V b) {
        return S::select(S::pack_masks(m0, m1), a, b);
    }
};

}  // namespace quarv::fast
