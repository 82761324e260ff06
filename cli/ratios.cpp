#include "cli/ratios.h"

#include <cstdlib>

namespace quarv::cli {
namespace {

constexpr int64_t kUnitsPerSecond = 10000000;

uint64_t gcd(uint64_t a, uint64_t b) {
    while (b) {
        const uint64_t t = a % b;
        a = b;
        b = t;
    }
    return a;
}

// Whether num:den frames a second last duration units of 100 ns, within one.
bool matches(int64_t num, int64_t den, int64_t duration) {
    if (num <= 0) return false;
    // |10^7 * den / num - duration| < 1, in integers.
    return std::llabs(kUnitsPerSecond * den - duration * num) < num;
}

}  // namespace

std::optional<Ratio> frame_rate_from_duration(int64_t duration) {
    if (duration <= 0) return std::nullopt;
    const int64_t whole = (kUnitsPerSecond + duration / 2) / duration;
    if (matches(whole, 1, duration)) return Ratio{uint32_t(whole), 1};
    // n * 1000 / 1001: the NTSC family (24000:1001, 30000:1001, 60000:1001 ...).
    const int64_t n = (kUnitsPerSecond * 1001 / 1000 + duration / 2) / duration;
    if (n * 1000 <= int64_t(UINT32_MAX) && matches(n * 1000, 1001, duration))
        return Ratio{uint32_t(n * 1000), 1001};
    if (duration > int64_t(UINT32_MAX)) return std::nullopt;
    const uint64_t g = gcd(uint64_t(kUnitsPerSecond), uint64_t(duration));
    return Ratio{uint32_t(uint64_t(kUnitsPerSecond) / g), uint32_t(uint64_t(duration) / g)};
}

Ratio pixel_aspect(uint32_t picture_x, uint32_t picture_y, int32_t width, int32_t height) {
    if (!picture_x || !picture_y || width <= 0 || height <= 0) return Ratio{0, 0};
    // pixel aspect = (picture_x / width) / (picture_y / height)
    uint64_t num = uint64_t(picture_x) * uint64_t(height);
    uint64_t den = uint64_t(picture_y) * uint64_t(width);
    const uint64_t g = gcd(num, den);
    num /= g;
    den /= g;
    if (num > UINT32_MAX || den > UINT32_MAX) return Ratio{0, 0};
    return Ratio{uint32_t(num), uint32_t(den)};
}

}  // namespace quarv::cli
