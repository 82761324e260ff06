// GeometryCell: the FrameGeometry in force, with the layouts of the pair of
// types it came from, shared between the threads that record it and the
// streaming thread that converts with it.
//
// Stores come from the application thread (connection, state changes) and
// from the streaming thread (a type change carried by a sample); a load comes
// once per frame from the streaming thread. A load always returns the
// values of one store, never a mix of two, and takes no lock: it copies the
// values and retries in the rare case that a store ran meanwhile. Stores
// exclude each other by making the sequence number odd while they write;
// they are rare and ten words long, so a second store just spins.
//
// Why a sequence number and not a lock or independent atomics: the values
// must stay one (a stride from one type pair with a height from another, or
// an NV12 geometry read as YV12, would address the wrong bytes), and the per-frame path takes no
// lock of its own, so a store on another thread never makes a conversion
// wait, nor a conversion a store. The settings need none of this: each of
// their fields stands alone and is one atomic word (converter_filter.h).
//
// Portable (std::atomic only), so the native tests run it under
// ThreadSanitizer. Every access is atomic, so no interleaving is a data race.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <thread>

#include "engine/frame_contract.h"
#include "engine/frame_views.h"

namespace quarv {

// What a frame is converted with: the geometry, the two pins' layouts and
// what the input type says of the frames' interlacing.
struct PairFormat {
    FrameGeometry geometry;
    SourceLayout source = SourceLayout::yv12;
    DestLayout dest = DestLayout::yuy2;
    std::optional<uint32_t> interlace_flags = std::nullopt;
};

class GeometryCell {
  public:
    GeometryCell() = default;
    explicit GeometryCell(const FrameGeometry& g) { store(PairFormat{g}); }
    GeometryCell(const GeometryCell&) = delete;
    GeometryCell& operator=(const GeometryCell&) = delete;

    void store(const FrameGeometry& g) { store(PairFormat{g}); }
    FrameGeometry load() const { return load_format().geometry; }

    void store(const PairFormat& f) {
        uint32_t s = sequence_.load(std::memory_order_relaxed);
        for (;;) {
            if ((s & 1) == 0 && sequence_.compare_exchange_weak(s, s + 1, std::memory_order_acquire,
                                                                std::memory_order_relaxed))
                break;
            std::this_thread::yield();
            s = sequence_.load(std::memory_order_relaxed);
        }
        // Release stores: a load that sees one of the new values also sees
        // the odd sequence number, and retries.
        const FrameGeometry& g = f.geometry;
        const int32_t v[kFields] = {g.in_height,
                                    g.out_height,
                                    g.in_effective_width,
                                    g.out_effective_width,
                                    g.in_width,
                                    g.out_width,
                                    int32_t(f.source),
                                    int32_t(f.dest),
                                    f.interlace_flags.has_value(),
                                    int32_t(f.interlace_flags.value_or(0))};
        for (int i = 0; i < kFields; ++i) values_[i].store(v[i], std::memory_order_release);
        sequence_.store(s + 2, std::memory_order_release);
    }

    PairFormat load_format() const {
        for (;;) {
            const uint32_t before = sequence_.load(std::memory_order_acquire);
            if (before & 1) {
                std::this_thread::yield();
                continue;
            }
            // Acquire loads keep the second look at the sequence after them.
            int32_t v[kFields];
            for (int i = 0; i < kFields; ++i) v[i] = values_[i].load(std::memory_order_acquire);
            if (sequence_.load(std::memory_order_relaxed) == before)
                return PairFormat{FrameGeometry{v[0], v[1], v[2], v[3], v[4], v[5]},
                                  SourceLayout(v[6]), DestLayout(v[7]),
                                  v[8] ? std::optional<uint32_t>(uint32_t(v[9])) : std::nullopt};
        }
    }

  private:
    static constexpr int kFields = 10;
    std::atomic<uint32_t> sequence_{0};
    std::atomic<int32_t> values_[kFields] = {};
};

}  // namespace quarv
