// The pieces the engine's fuzz targets share: a reader of the input's
// bytes, and heap blocks of exactly their size so that AddressSanitizer sees
// an access one byte outside a frame's plane.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace quarv::fuzz {

// Reads the input front to back; past its end every byte reads as 0.
class Input {
  public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t byte() { return position_ < size_ ? data_[position_++] : 0; }
    uint16_t u16() { return uint16_t(byte() | byte() << 8); }
    uint32_t u32() { return uint32_t(u16()) | uint32_t(u16()) << 16; }
    int32_t i32() {
        const uint32_t u = u32();
        int32_t v;
        std::memcpy(&v, &u, sizeof v);
        return v;
    }
    // Fills out with the remaining bytes, repeated; a fixed pattern when none remain.
    void fill(uint8_t* out, size_t count) {
        const size_t left = size_ - position_;
        if (!left) {
            for (size_t i = 0; i < count; ++i) out[i] = uint8_t(i * 37 + 11);
            return;
        }
        for (size_t done = 0; done < count;) {
            const size_t n = std::min(left, count - done);
            std::memcpy(out + done, data_ + position_, n);
            done += n;
        }
        position_ += std::min(left, count);
    }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t position_ = 0;
};

// A heap block of exactly size bytes (null for an empty one when asked).
struct Block {
    std::unique_ptr<uint8_t[]> bytes;
    size_t size = 0;
    uint8_t* data = nullptr;

    explicit Block(size_t n, bool null_when_empty = false) : bytes(new uint8_t[n]), size(n) {
        data = (n == 0 && null_when_empty) ? nullptr : bytes.get();
    }
    std::vector<uint8_t> copy() const {
        return std::vector<uint8_t>(bytes.get(), bytes.get() + size);
    }
    bool equals(const std::vector<uint8_t>& v) const {
        return v.size() == size && (size == 0 || std::memcmp(v.data(), bytes.get(), size) == 0);
    }
};

}  // namespace quarv::fuzz
