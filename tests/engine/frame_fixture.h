// Small frames for the engine tests: an input frame in exactly-sized heap
// storage (so the sanitizer build sees any read past it), an output buffer
// pre-filled with a marker, and a HistoryBuffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <random>
#include <vector>

#include "engine/engine.h"

namespace quarv::test {

constexpr uint8_t kMarker = 0xA5;

// The methods that keep history, in the list's order (the tests of the
// history's rules switch between two of them).
inline std::vector<uint32_t> history_methods() {
    std::vector<uint32_t> v;
    for (uint32_t m = 0; is_method(m); ++m)
        if (keeps_history(m)) v.push_back(m);
    return v;
}

// Where the offset tests put their source frames in turn: bytes past a
// 64-byte boundary (decoders and GStreamer's elements hand out frames 16
// or 32 bytes past one).
constexpr std::size_t kSourceOffsets[] = {32, 0, 16, 32, 48};

// n bytes filled with `fill`, starting `offset` bytes past a 64-byte
// boundary in a block that ends with them (so the sanitizer build sees any
// access past the end).
class BlockAt {
  public:
    BlockAt(std::size_t n, uint8_t fill, std::size_t offset = 0)
        : block_(static_cast<uint8_t*>(::operator new(offset + (n ? n : 1), std::align_val_t(64)))),
          n_(n),
          offset_(offset) {
        std::memset(data(), fill, n);
    }
    uint8_t* data() { return block_.get() + offset_; }
    const uint8_t* data() const { return block_.get() + offset_; }
    std::size_t size() const { return n_; }

  private:
    struct Free {
        void operator()(uint8_t* p) const { ::operator delete(p, std::align_val_t(64)); }
    };
    std::unique_ptr<uint8_t, Free> block_;
    std::size_t n_, offset_;
};

struct InputFrame {
    int32_t width, height;
    std::vector<uint8_t> bytes;

    InputFrame(int32_t w, int32_t h) : width(w), height(h), bytes(input_frame_bytes(w, h), 0) {}

    int32_t cw() const { return width >> 1; }
    int32_t ch() const { return height >> 1; }
    uint8_t* luma() { return bytes.data(); }
    uint8_t* v_plane() { return bytes.data() + luma_plane_bytes(width, height); }
    uint8_t* u_plane() { return v_plane() + chroma_plane_bytes(width, height); }
    uint8_t& y(int32_t row, int32_t col) { return luma()[row * width + col]; }
    uint8_t& u(int32_t line, int32_t x) { return u_plane()[line * cw() + x]; }
    uint8_t& v(int32_t line, int32_t x) { return v_plane()[line * cw() + x]; }

    // Every sample of chroma line j set to one value (per plane).
    void set_u_line(int32_t j, uint8_t value) {
        for (int32_t x = 0; x < cw(); ++x) u(j, x) = value;
    }
    void set_v_line(int32_t j, uint8_t value) {
        for (int32_t x = 0; x < cw(); ++x) v(j, x) = value;
    }
    void set_luma_row(int32_t row, uint8_t value) {
        for (int32_t c = 0; c < width; ++c) y(row, c) = value;
    }
    void fill_random(std::mt19937& rng) {
        for (auto& b : bytes) b = uint8_t(rng());
    }
};

struct OutputFrame {
    int32_t out_width, height;
    std::vector<uint8_t> bytes;

    OutputFrame(int32_t ow, int32_t h, uint8_t fill = kMarker)
        : out_width(ow), height(h), bytes(output_frame_bytes(ow, h), fill) {}

    const uint8_t* row(int32_t y) const { return bytes.data() + std::size_t(y) * 2 * out_width; }
    uint8_t y0(int32_t y, int32_t x) const { return row(y)[4 * x]; }
    uint8_t u(int32_t y, int32_t x) const { return row(y)[4 * x + 1]; }
    uint8_t y1(int32_t y, int32_t x) const { return row(y)[4 * x + 2]; }
    uint8_t v(int32_t y, int32_t x) const { return row(y)[4 * x + 3]; }
};

struct History {
    std::vector<uint8_t> bytes;
    explicit History(int32_t w, int32_t h) : bytes(history_buffer_bytes(w, h), 0) {}
    uint8_t* data() { return bytes.data(); }
};

// One kernel call through a table, for kernels that keep no state.
inline OutputFrame run_kernel(const KernelTable& table, int method, InputFrame& in,
                              int32_t out_width = -1, uint8_t fill = kMarker) {
    if (out_width < 0) out_width = in.width;
    OutputFrame out(out_width, in.height, fill);
    History history(in.width, in.height);
    table[method](out.bytes.data(), in.bytes.data(), history.data(), in.width, out_width,
                  in.height);
    return out;
}

// The tables every kernel test runs: what ships, and the reference.
inline const std::reference_wrapper<const KernelTable> kTables[] = {MethodTable.table(),
                                                                    ReferenceMethodTable};
inline const char* const kTableNames[] = {"MethodTable", "ReferenceMethodTable"};

}  // namespace quarv::test
