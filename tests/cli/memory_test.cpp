// What the frame loop allocates, counted by replacing the global operator new
// of this test program: nothing frame-sized for a header alone, and at most
// two input frames, two output frames and one history for a stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "cli/convert.h"
#include "y4m_test_support.h"

namespace {

std::atomic<long long> g_in_use{0};
std::atomic<long long> g_peak{0};

void* counted_alloc(std::size_t size) {
    // The size rides in front of the block, 16 bytes keep its alignment.
    void* p = std::malloc(size + 16);
    if (!p) throw std::bad_alloc();
    *static_cast<std::size_t*>(p) = size;
    const long long now = g_in_use += (long long)size;
    long long peak = g_peak.load();
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
    return static_cast<char*>(p) + 16;
}

void counted_free(void* p) {
    if (!p) return;
    char* block = static_cast<char*>(p) - 16;
    g_in_use -= (long long)*reinterpret_cast<std::size_t*>(block);
    std::free(block);
}

// Over-aligned blocks (the frame buffers), from malloc as well
// (std::aligned_alloc is not in every C runtime): the block starts at the first boundary with 16
// bytes in front of it for the size and malloc's own pointer.
void* counted_aligned_alloc(std::size_t size, std::align_val_t align) {
    const std::size_t a = std::max<std::size_t>(std::size_t(align), 16);
    char* raw = static_cast<char*>(std::malloc(size + a + 16));
    if (!raw) throw std::bad_alloc();
    const std::uintptr_t at = (reinterpret_cast<std::uintptr_t>(raw) + 16 + a - 1) / a * a;
    char* p = raw + (at - reinterpret_cast<std::uintptr_t>(raw));
    std::memcpy(p - 16, &raw, sizeof raw);
    std::memcpy(p - 8, &size, sizeof size);
    const long long now = g_in_use += (long long)size;
    long long peak = g_peak.load();
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
    return p;
}

void counted_aligned_free(void* block) {
    if (!block) return;
    char* p = static_cast<char*>(block);
    char* raw;
    std::size_t size;
    std::memcpy(&raw, p - 16, sizeof raw);
    std::memcpy(&size, p - 8, sizeof size);
    g_in_use -= (long long)size;
    std::free(raw);
}

}  // namespace

void* operator new(std::size_t size) {
    return counted_alloc(size);
}
void* operator new[](std::size_t size) {
    return counted_alloc(size);
}
void operator delete(void* p) noexcept {
    counted_free(p);
}
void operator delete[](void* p) noexcept {
    counted_free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    counted_free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    counted_free(p);
}
void* operator new(std::size_t size, std::align_val_t align) {
    return counted_aligned_alloc(size, align);
}
void* operator new[](std::size_t size, std::align_val_t align) {
    return counted_aligned_alloc(size, align);
}
void operator delete(void* p, std::align_val_t) noexcept {
    counted_aligned_free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    counted_aligned_free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    counted_aligned_free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    counted_aligned_free(p);
}

namespace quarv::cli {
namespace {

// Discards what it is given: the output's own bytes are not the loop's memory.
class NullSink final : public ByteSink {
  public:
    bool write(const uint8_t*, std::size_t) override { return true; }
    bool flush() override { return true; }
};

// The peak of memory in use above what was in use before, while converting.
long long peak_while_converting(const std::string& stream) {
    MemorySource source(stream.data(), stream.size());
    Y4mReader reader(source);
    std::string error;
    EXPECT_TRUE(reader.read_header(error)) << error;
    NullSink sink;
    Options o;
    o.format = OutputFormat::y4m;
    const long long before = g_in_use;
    g_peak = before;
    const ConvertResult r = convert_stream(reader, sink, o);
    EXPECT_TRUE(r.ok) << r.error;
    return g_peak - before;
}

constexpr long long kFixed = 256 * 1024;  // threads, queues, a writer's row

TEST(Memory, AHeaderAlonePromisingAHugeFrameAllocatesNoFrame) {
    // 16384 x 8192: frame buffers would take 1 GiB.
    EXPECT_LT(peak_while_converting("YUV4MPEG2 W16384 H8192 F25:1 Ip\n"), kFixed);
}

TEST(Memory, AStreamTakesTwoFramesEachWayAndAHistory) {
    const int w = 320, h = 240;
    const std::vector<test::PlanarFrame> frames(6, test::numbered_frame(w, h, 1));
    const long long pixels = (long long)w * h;
    const long long peak = peak_while_converting(y4m_stream("YUV4MPEG2 W320 H240 It", frames));
    // Two input frames (1.5 bytes a pixel), two output frames (2), a history (1).
    EXPECT_GE(peak, 4 * pixels);
    EXPECT_LT(peak, 8 * pixels + 16 + kFixed);
}

}  // namespace
}  // namespace quarv::cli
