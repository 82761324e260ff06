#include "cli/convert.h"
#include "cli/y4m_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/method_table.h"
#include "y4m_test_support.h"

namespace quarv::cli {
namespace {

using test::numbered_frame;
using test::PlanarFrame;
using test::y4m_stream;

struct Converted {
    ConvertResult result;
    std::vector<uint8_t> bytes;
};

Converted convert(const std::string& stream, Options options) {
    MemorySource source(stream.data(), stream.size());
    Y4mReader reader(source);
    Converted out;
    if (!reader.read_header(out.result.error)) return out;
    MemorySink sink;
    out.result = convert_stream(reader, sink, options);
    out.bytes = sink.bytes;
    return out;
}

Options with_method(uint32_t method, OutputFormat format = OutputFormat::yuy2) {
    Options o;
    o.method_auto = false;
    o.settings.method = method;
    o.format = format;
    return o;
}

// Output row y of method 0 is luma row y with chroma line y / 2 of the file's
// Cb plane as U (bytes 4x + 1) and of its Cr plane as V (bytes 4x + 3).
TEST(ConvertStream, MethodZeroDoublesTheFilesChromaLinesCbAsUCrAsV) {
    const int w = 8, h = 6;
    const std::vector<PlanarFrame> frames = {numbered_frame(w, h, 3), numbered_frame(w, h, 90)};
    const Converted out = convert(y4m_stream("YUV4MPEG2 W8 H6 C420", frames), with_method(0));
    ASSERT_TRUE(out.result.ok) << out.result.error;
    ASSERT_EQ(out.result.frames, 2u);
    ASSERT_EQ(out.bytes.size(), 2u * 2 * w * h);
    for (std::size_t f = 0; f < frames.size(); ++f) {
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w / 2; ++x) {
                const uint8_t* group = &out.bytes[f * 2 * w * h + std::size_t(y) * 2 * w + 4 * x];
                const std::size_t c = std::size_t(y / 2) * (w / 2) + x;
                EXPECT_EQ(group[0], frames[f].y[y * w + 2 * x]);
                EXPECT_EQ(group[1], frames[f].cb[c])
                    << "frame " << f << " row " << y << " pair " << x;
                EXPECT_EQ(group[2], frames[f].y[y * w + 2 * x + 1]);
                EXPECT_EQ(group[3], frames[f].cr[c])
                    << "frame " << f << " row " << y << " pair " << x;
            }
        }
    }
}

// The planes of packed YUY2 frames, as a YUV4MPEG2 4:2:2 stream holds them
// (Y, then Cb, then Cr, frame after frame): what the converter wrote for
// YUV4MPEG2 when it went through YUY2 first.
std::vector<uint8_t> planes_of_yuy2(const std::vector<uint8_t>& yuy2, int w, int h) {
    std::vector<uint8_t> out;
    const std::size_t frame = 2 * std::size_t(w) * std::size_t(h);
    for (std::size_t f = 0; f * frame < yuy2.size(); ++f)
        for (int first : {0, 1, 3})
            for (std::size_t i = std::size_t(first); i < frame; i += first == 0 ? 2 : 4)
                out.push_back(yuy2[f * frame + i]);
    return out;
}

// The frame bytes of a YUV4MPEG2 stream: everything but its header and FRAME lines.
std::vector<uint8_t> y4m_frames(const std::vector<uint8_t>& stream, std::size_t frame) {
    std::vector<uint8_t> out;
    std::size_t at = 0;
    bool header = true;
    while (at < stream.size()) {
        while (at < stream.size() && stream[at] != '\n') ++at;
        ++at;
        if (header) {
            header = false;
            continue;
        }
        out.insert(out.end(), stream.begin() + std::ptrdiff_t(at),
                   stream.begin() + std::ptrdiff_t(std::min(at + frame, stream.size())));
        at += frame;
    }
    return out;
}

// Every output format holds the same numbers: YUV4MPEG2's planes are the
// planes of the YUY2 output, UYVY is YUY2 with each byte pair swapped; for
// every method (auto too), at widths around one vector step of the kernels.
TEST(ConvertStream, EveryFormatHoldsTheSameSamples) {
    for (const int w : {2, 6, 34, 70}) {
        const int h = 6;
        const std::string stream =
            y4m_stream("YUV4MPEG2 W" + std::to_string(w) + " H" + std::to_string(h) + " Im",
                       {numbered_frame(w, h, 1), numbered_frame(w, h, 2), numbered_frame(w, h, 3)},
                       {"Itpi", "Itpp", "Itp?"});
        std::vector<std::optional<uint32_t>> methods = {std::nullopt};
        for (uint32_t m = 0; m < uint32_t(kMethodCount); ++m) methods.push_back(m);
        for (const std::optional<uint32_t> method : methods) {
            SCOPED_TRACE("width " + std::to_string(w) + ", method " +
                         (method ? std::to_string(*method) : "auto"));
            Options o;
            o.method_auto = !method;
            if (method) o.settings.method = *method;
            o.format = OutputFormat::yuy2;
            const Converted yuy2 = convert(stream, o);
            o.format = OutputFormat::uyvy;
            const Converted uyvy = convert(stream, o);
            o.format = OutputFormat::y4m;
            const Converted y4m = convert(stream, o);
            ASSERT_TRUE(yuy2.result.ok && uyvy.result.ok && y4m.result.ok);
            ASSERT_EQ(yuy2.bytes.size(), 3 * 2 * std::size_t(w) * h);
            EXPECT_EQ(y4m_frames(y4m.bytes, 2 * std::size_t(w) * h),
                      planes_of_yuy2(yuy2.bytes, w, h));
            std::vector<uint8_t> swapped = yuy2.bytes;
            for (std::size_t i = 0; i < swapped.size(); i += 2)
                std::swap(swapped[i], swapped[i + 1]);
            EXPECT_EQ(uyvy.bytes, swapped);
        }
    }
}

// A flat grey frame with chroma that differs from line to line.
PlanarFrame still_frame(int w, int h) {
    PlanarFrame f;
    f.y.assign(std::size_t(w) * h, 200);
    for (int i = 0; i < w * h / 4; ++i) {
        f.cb.push_back(uint8_t(16 + 9 * (i / (w / 2))));
        f.cr.push_back(uint8_t(240 - 11 * (i / (w / 2))));
    }
    return f;
}

// The field-adaptive methods see the whole input as one stream: the first frame is
// compared with a zeroed history (everything bright moves and, in mode
// "frame-diff", is marked); a repeat of it is compared with the first frame,
// so nothing moves and nothing is marked.
TEST(ConvertStream, FieldAdaptiveMethodsKeepOneHistoryForTheStream) {
    const int w = 8, h = 8;
    const PlanarFrame still = still_frame(w, h);
    const std::string stream = y4m_stream("YUV4MPEG2 W8 H8", {still, still, still});
    const std::size_t frame = 2 * w * h;

    using M = MethodIndex;
    // Each with the interlaced two-sample method of the same weights.
    for (const auto& [adaptive, two_samples] :
         {std::pair{M::i_2s_f_adapt, M::i_2samples},
          std::pair{M::i_2s_f_adapt_alt, M::i_2samples_alt}}) {
        const uint32_t method = uint32_t(adaptive);
        SCOPED_TRACE("method " + std::to_string(method));
        Options o = with_method(method);
        o.settings.display_mode = 2;  // frame-diff
        const Converted out = convert(stream, o);
        ASSERT_TRUE(out.result.ok) << out.result.error;
        ASSERT_EQ(out.bytes.size(), 3 * frame);

        // Frame 1: every inner pair marked: complemented luma, chroma 127.
        for (int y = 1; y < h - 1; ++y) {
            const uint8_t* row = &out.bytes[std::size_t(y) * 2 * w];
            for (int b = 0; b < 2 * w; ++b)
                EXPECT_EQ(row[b], b % 2 ? 127 : 255 - 200) << "row " << y;
        }
        // Frames 2 and 3: nothing moves, every pair gets field interpolation,
        // which is the interlaced two-sample method of the same weights.
        const Converted plain = convert(stream, with_method(uint32_t(two_samples)));
        ASSERT_TRUE(plain.result.ok);
        for (std::size_t f = 1; f < 3; ++f) {
            EXPECT_TRUE(std::equal(out.bytes.begin() + f * frame,
                                   out.bytes.begin() + (f + 1) * frame,
                                   plain.bytes.begin() + f * frame))
                << "frame " << f + 1;
        }
    }
}

TEST(ConvertStream, TruncatedFrameKeepsTheFramesBeforeItAndNothingOfIt) {
    const std::vector<PlanarFrame> frames = {numbered_frame(4, 4, 1), numbered_frame(4, 4, 2),
                                             numbered_frame(4, 4, 3)};
    const std::string complete = y4m_stream("YUV4MPEG2 W4 H4 F25:1", frames);
    for (OutputFormat format : {OutputFormat::y4m, OutputFormat::yuy2}) {
        const Converted whole = convert(complete, with_method(2, format));
        ASSERT_TRUE(whole.result.ok) << whole.result.error;

        const Converted cut =
            convert(complete + "FRAME\n" + std::string(23, 'x'), with_method(2, format));
        EXPECT_FALSE(cut.result.ok);
        EXPECT_EQ(cut.result.error, "truncated frame 4: the input ends after 23 of its 24 bytes");
        EXPECT_EQ(cut.result.frames, 3u);
        EXPECT_EQ(cut.bytes, whole.bytes);
    }
}

TEST(ConvertStream, ReportsEachFrameAsItIsWritten) {
    const std::string stream =
        y4m_stream("YUV4MPEG2 W4 H2",
                   {numbered_frame(4, 2, 0), numbered_frame(4, 2, 1), numbered_frame(4, 2, 2)});
    MemorySource source(stream.data(), stream.size());
    Y4mReader reader(source);
    std::string error;
    ASSERT_TRUE(reader.read_header(error));
    MemorySink sink;
    std::vector<std::pair<uint64_t, std::size_t>> seen;  // (count, bytes written by then)
    const ConvertResult r = convert_stream(reader, sink, with_method(0), [&](uint64_t frames) {
        seen.emplace_back(frames, sink.bytes.size());
    });
    ASSERT_TRUE(r.ok);
    const std::vector<std::pair<uint64_t, std::size_t>> expected = {{1, 16}, {2, 32}, {3, 48}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(sink.flushes, 3u);
}

class FullSink final : public ByteSink {
  public:
    bool write(const uint8_t*, std::size_t) override { return false; }
    bool flush() override { return true; }
    std::string error() const override { return "No space left on device"; }
};

TEST(ConvertStream, WriteFailureStopsWithTheSystemsReason) {
    const std::string stream = y4m_stream("YUV4MPEG2 W4 H2", {numbered_frame(4, 2, 0)});
    for (OutputFormat format : {OutputFormat::y4m, OutputFormat::yuy2}) {
        MemorySource source(stream.data(), stream.size());
        Y4mReader reader(source);
        std::string error;
        ASSERT_TRUE(reader.read_header(error));
        FullSink sink;
        const ConvertResult r = convert_stream(reader, sink, with_method(0, format));
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.frames, 0u);
        EXPECT_EQ(r.error, "cannot write output: No space left on device");
    }
}

// Fails once it has taken `room` bytes, as a full disk or a closed pipe would.
class ShortSink final : public ByteSink {
  public:
    explicit ShortSink(std::size_t room) : room_(room) {}
    bool write(const uint8_t*, std::size_t size) override {
        if (size > room_) return false;
        room_ -= size;
        return true;
    }
    bool flush() override { return true; }
    std::string error() const override { return "Broken pipe"; }

  private:
    std::size_t room_;
};

// A write failing in the middle of a stream stops the reader and the
// converter too: no frame after it, the frames before it counted.
TEST(ConvertStream, WriteFailureInTheMiddleStopsEveryStage) {
    const std::vector<PlanarFrame> frames(12, numbered_frame(4, 2, 5));
    const std::string stream = y4m_stream("YUV4MPEG2 W4 H2", frames);
    MemorySource source(stream.data(), stream.size());
    Y4mReader reader(source);
    std::string error;
    ASSERT_TRUE(reader.read_header(error));
    ShortSink sink(3 * 16 + 8);  // three frames of YUY2 and half of the fourth
    const ConvertResult r =
        convert_stream(reader, sink, with_method(uint32_t(MethodIndex::i_2s_f_adapt)));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "cannot write output: Broken pipe");
    EXPECT_EQ(r.frames, 3u);
    EXPECT_LT(reader.frames_read(), 12u);
}

TEST(ConvertStream, EmptyStreamWritesOnlyTheHeader) {
    const Converted y4m = convert("YUV4MPEG2 W4 H2 Ip\n", with_method(0, OutputFormat::y4m));
    ASSERT_TRUE(y4m.result.ok);
    EXPECT_EQ(std::string(y4m.bytes.begin(), y4m.bytes.end()), "YUV4MPEG2 W4 H2 Ip C422\n");
    const Converted raw = convert("YUV4MPEG2 W4 H2 Ip\n", with_method(0, OutputFormat::yuy2));
    ASSERT_TRUE(raw.result.ok);
    EXPECT_TRUE(raw.bytes.empty());
}

// Damaged streams (bytes changed, inserted or cut anywhere) never crash the
// reader or the frame loop, and the output always holds whole frames only.
TEST(ConvertStream, DamagedStreamsGiveWholeFramesOrAnError) {
    const std::string header = "YUV4MPEG2 W6 H4 F25:1 It A1:1 C420mpeg2";
    const std::string clean = y4m_stream(
        header, {numbered_frame(6, 4, 1), numbered_frame(6, 4, 2), numbered_frame(6, 4, 3)});
    std::mt19937 random(12345);
    const char alphabet[] = "YUV4MPEG2 WHFIACX0123456789:pt\nFRAME\x00\xff-";
    int kept_frames = 0, stopped_after_frames = 0;  // the damage reached the frame loop
    for (int round = 0; round < 3000; ++round) {
        std::string damaged = clean;
        const int edits = 1 + int(random() % 4);
        for (int e = 0; e < edits; ++e) {
            const std::size_t at = random() % (damaged.size() + 1);
            const char c = alphabet[random() % (sizeof alphabet - 1)];
            switch (random() % 4) {
                case 0:
                    if (at < damaged.size()) damaged[at] = c;
                    break;
                case 1:
                    damaged.insert(damaged.begin() + std::ptrdiff_t(at), c);
                    break;
                case 2:
                    if (at < damaged.size()) damaged.erase(at, 1 + random() % 8);
                    break;
                default:
                    damaged.resize(at);
                    break;
            }
        }
        for (OutputFormat format : {OutputFormat::yuy2, OutputFormat::y4m}) {
            MemorySource source(damaged.data(), damaged.size());
            Y4mReader reader(source);
            std::string error;
            if (!reader.read_header(error)) {
                EXPECT_FALSE(error.empty());
                continue;
            }
            MemorySink sink;
            Options o = with_method(uint32_t(round % kMethodCount), format);
            const ConvertResult r = convert_stream(reader, sink, o);
            if (!r.ok) {
                EXPECT_FALSE(r.error.empty());
                if (r.frames > 0) ++stopped_after_frames;
            }
            if (r.frames > 0) ++kept_frames;
            EXPECT_EQ(r.frames, reader.frames_read());
            const Y4mHeader& h = reader.header();
            const std::size_t frame = 2 * std::size_t(h.width) * std::size_t(h.height);
            if (format == OutputFormat::yuy2) {
                EXPECT_EQ(sink.bytes.size(), r.frames * frame) << "round " << round;
            } else {
                // Header, then per frame a FRAME line and exactly one frame of planes.
                const std::size_t head = y4m_output_header(h).size();
                std::size_t at = head;
                for (uint64_t f = 0; f < r.frames && at < sink.bytes.size(); ++f) {
                    while (at < sink.bytes.size() && sink.bytes[at] != '\n') ++at;
                    at += 1 + frame;
                }
                EXPECT_EQ(at, sink.bytes.size()) << "round " << round;
            }
        }
    }
    EXPECT_GT(kept_frames, 500);
    EXPECT_GT(stopped_after_frames, 200);
}

}  // namespace
}  // namespace quarv::cli
