#include "cli/ratios.h"

#include <gtest/gtest.h>

#include <string>

namespace quarv::cli {
namespace {

std::string text(const std::optional<Ratio>& r) {
    return r ? std::to_string(r->num) + ":" + std::to_string(r->den) : "none";
}

TEST(FrameRate, FromADurationOf100NsUnits) {
    const std::pair<int64_t, const char*> cases[] = {
        {333667, "30000:1001"},  // 29.97, as DirectShow rounds it
        {333666, "30000:1001"},  // ... and as some sources cut it
        {333333, "30:1"},       {333334, "30:1"},           {400000, "25:1"},
        {417083, "24000:1001"}, {417084, "24000:1001"},     {416667, "24:1"},
        {166833, "60000:1001"}, {166667, "60:1"},           {200000, "50:1"},
        {667333, "15000:1001"}, {800000, "25:2"},           {10000000, "1:1"},
        {20000000, "1:2"},      {345678, "5000000:172839"}, {0, "none"},
        {-5, "none"},           {int64_t(1) << 40, "none"},
    };
    for (const auto& [duration, rate] : cases)
        EXPECT_EQ(text(frame_rate_from_duration(duration)), rate) << duration;
}

TEST(PixelAspect, FromThePictureAspect) {
    EXPECT_EQ(text(pixel_aspect(4, 3, 640, 480)), "1:1");
    EXPECT_EQ(text(pixel_aspect(16, 9, 720, 576)), "64:45");
    EXPECT_EQ(text(pixel_aspect(4, 3, 720, 480)), "8:9");
    EXPECT_EQ(text(pixel_aspect(0, 3, 720, 480)), "0:0");
    EXPECT_EQ(text(pixel_aspect(4, 0, 720, 480)), "0:0");
    EXPECT_EQ(text(pixel_aspect(4294967291u, 1, 65535, 2)), "0:0");
}

}  // namespace
}  // namespace quarv::cli
