// Short copies for the backends without masked moves (SSE2, AVX2): n bytes
// by a few moves of 16, 8, 4, 2 or 1 bytes that the compiler keeps inline,
// the last of them overlapping the one before where n is no multiple of its
// size. A backend's Simd derives from ByteCopies<Simd>, so that each
// backend's copies are compiled within its own translation units.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quarv::fast {

template <class S>
struct ByteCopies {
    static void copy_bytes(uint8_t* d, const uint8_t* s, std::size_t n) {
        struct Block {
            uint8_t b[16];
        };
        if (n >= 16) {
            for (std::size_t i = 0; i + 16 <= n; i += 16) copy_at<Block>(d, s, i);
            copy_at<Block>(d, s, n - 16);  // the last (maybe overlapping) block
        } else if (n >= 8) {
            copy_at<uint64_t>(d, s, 0), copy_at<uint64_t>(d, s, n - 8);
        } else if (n >= 4) {
            copy_at<uint32_t>(d, s, 0), copy_at<uint32_t>(d, s, n - 4);
        } else if (n >= 2) {
            copy_at<uint16_t>(d, s, 0), copy_at<uint16_t>(d, s, n - 2);
        } else if (n == 1) {
            d[0] = s[0];
        }
    }

    // Into a staging buffer (see the AVX-512 backend's): the same copy.
    static void stage_bytes(uint8_t* d, const uint8_t* s, std::size_t n) { copy_bytes(d, s, n); }

  private:
    template <class T>
    static void copy_at(uint8_t* d, const uint8_t* s, std::size_t at) {
        T v;
        std::memcpy(&v, s + at, sizeof v);
        std::memcpy(d + at, &v, sizeof v);
    }
};

}  // namespace quarv::fast
