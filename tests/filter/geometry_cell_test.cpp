// GeometryCell under concurrent stores and loads, as the filter uses it: the
// application thread and the streaming thread record geometry while the
// streaming thread converts frame after frame. Built and run under
// ThreadSanitizer too (label tsan), which reports any access that races.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <atomic>
#include <thread>
#include <vector>

#include "engine/engine.h"
#include "filter/geometry_cell.h"

namespace quarv {
namespace {

// Six values that belong together: any mix of two such geometries breaks
// at least one of the relations a load is checked against.
FrameGeometry geometry_of(int32_t k) {
    return FrameGeometry{k, k, 2 * k, 2 * k, 2 * k + 2, 2 * k + 4};
}
bool is_whole(const FrameGeometry& g) {
    return g.out_height == g.in_height && g.in_effective_width == 2 * g.in_height &&
           g.out_effective_width == g.in_effective_width && g.in_width == 2 * g.in_height + 2 &&
           g.out_width == 2 * g.in_height + 4;
}

// Every part of a pair's format comes back as it was stored.
TEST(GeometryCell, LoadGivesBackTheWholeFormat) {
    GeometryCell cell;
    for (const std::optional<uint32_t> flags :
         {std::optional<uint32_t>(0x81u), std::optional<uint32_t>(0u),
          std::optional<uint32_t>(0xFFFFFFFFu), std::optional<uint32_t>()}) {
        cell.store(PairFormat{geometry_of(3), SourceLayout::nv12, DestLayout::uyvy, flags});
        const PairFormat f = cell.load_format();
        EXPECT_TRUE(is_whole(f.geometry));
        EXPECT_EQ(f.geometry.in_height, 3);
        EXPECT_EQ(f.source, SourceLayout::nv12);
        EXPECT_EQ(f.dest, DestLayout::uyvy);
        EXPECT_EQ(f.interlace_flags, flags);
    }
}

TEST(GeometryCell, LoadsNeverMixTwoStoresWhileTwoThreadsStore) {
    GeometryCell cell(geometry_of(1));
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::atomic<long> loads{0};
    // The writers start once the reader is reading, so that the two overlap
    // however the threads are scheduled.
    auto writer = [&](int32_t first) {
        while (loads.load() == 0) std::this_thread::yield();
        for (int32_t i = 0; i < 20000; ++i) cell.store(geometry_of(first + 2 * (i % 500)));
    };
    std::thread reader([&] {
        do {
            if (!is_whole(cell.load())) torn.fetch_add(1);
            loads.fetch_add(1);
        } while (!done.load());
    });
    std::thread a(writer, 1), b(writer, 2);
    a.join();
    b.join();
    done.store(true);
    reader.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_GT(loads.load(), 0);
    const FrameGeometry last = cell.load();
    EXPECT_TRUE(is_whole(last));
    EXPECT_TRUE(last.in_height == 999 || last.in_height == 1000) << last.in_height;
}

// The streaming thread takes one geometry per frame and converts with it;
// meanwhile geometry changes between two pairs the buffers were sized for.
// Every frame converts with one of the two, never a mix (which could give a
// stride of one pair and a height of the other).
TEST(GeometryCell, EveryFrameConvertsWithTheGeometryOfOneStore) {
    const FrameGeometry wide{8, 8, 32, 32, 32, 36};    // 32 x 8 into rows of 36
    const FrameGeometry tall{24, 24, 10, 10, 10, 10};  // 10 x 24
    GeometryCell cell(wide);
    auto most = [&](uint64_t (*size)(const FrameGeometry&)) {
        return std::size_t(std::max(size(wide), size(tall)));
    };
    std::vector<uint8_t> src(most(required_input_bytes), 0x40);
    std::vector<uint8_t> dst(most(required_output_bytes));
    std::vector<uint8_t> history(most(required_history_bytes));
    const FrameBuffers buffers{dst.data(), dst.size(),     src.data(),
                               src.size(), history.data(), history.size()};

    std::atomic<bool> done{false};
    std::thread application([&] {
        for (int i = 0; !done.load(); ++i) cell.store(i % 2 ? tall : wide);
    });
    int frames[2] = {0, 0};
    for (int frame = 0; frame < 600; ++frame) {
        const FrameGeometry g = cell.load();
        const bool is_wide = g.in_width == wide.in_width;
        ASSERT_EQ(std::memcmp(&g, is_wide ? &wide : &tall, sizeof g), 0) << "frame " << frame;
        uint64_t length = 0;
        const uint32_t method = uint32_t(frame % kMethodCount);
        ASSERT_EQ(run_conversion_step(buffers, g, method, {32, 32, kDisplayHide}, &length),
                  StepResult::ok);
        EXPECT_EQ(length, required_output_bytes(g));
        ++frames[is_wide];
    }
    done.store(true);
    application.join();
    EXPECT_GT(frames[0] + frames[1], 0);
}

}  // namespace
}  // namespace quarv
