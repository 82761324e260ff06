// The YUV4MPEG2 reader of quarv-convert, driven from memory through the API
// the converter uses: the header, then every frame into a buffer of exactly
// frame_bytes() bytes on the heap (so any write past it is caught), then the
// whole frame loop (convert_stream) over the same bytes, with every method
// and auto (whose choice follows each FRAME line's I tag, or --interlace),
// into each output format.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "cli/auto_method.h"
#include "cli/byte_stream.h"
#include "cli/convert.h"
#include "cli/options.h"
#include "cli/y4m_reader.h"
#include "cli/y4m_writer.h"
#include "engine/method_table.h"
#include "fuzz/fuzz_check.h"

using namespace quarv::cli;

namespace {

// Frames beyond this are only parsed, not read: the input cannot hold them
// whole, and buffers of hundreds of MiB would only slow the fuzzer down.
constexpr uint64_t kMaxFrameBytes = uint64_t(1) << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MemorySource source(data, size);
    Y4mReader reader(source);
    std::string error;
    if (!reader.read_header(error)) {
        FUZZ_CHECK(!error.empty());
        return 0;
    }
    const Y4mHeader& h = reader.header();
    FUZZ_CHECK(h.width >= 2 && h.width <= kMaxDimension && h.width % 2 == 0);
    FUZZ_CHECK(h.height >= 2 && h.height <= kMaxDimension && h.height % 2 == 0);
    FUZZ_CHECK(uint64_t(h.width) * uint64_t(h.height) <= kMaxPixels);
    FUZZ_CHECK(h.colour_space != "420paldv");
    FUZZ_CHECK(h.colour_range.empty() || h.colour_range == "FULL" || h.colour_range == "LIMITED");
    int ranges = 0;
    for (const std::string& x : h.x_fields) {
        FUZZ_CHECK(x.compare(0, 6, "YSCSS=") != 0);
        if (x.compare(0, 11, "COLORRANGE=") == 0) {
            FUZZ_CHECK(x == "COLORRANGE=" + h.colour_range);
            ++ranges;
        }
    }
    FUZZ_CHECK(ranges == (h.colour_range.empty() ? 0 : 1));
    // The output header is one line.
    const std::string out_header = y4m_output_header(h);
    FUZZ_CHECK(out_header.find('\n') == out_header.size() - 1);
    const uint64_t bytes = frame_bytes(h);
    if (bytes > kMaxFrameBytes) return 0;

    // A buffer one byte short is refused before anything is read.
    std::unique_ptr<uint8_t[]> frame(new uint8_t[bytes]);
    FUZZ_CHECK(reader.read_frame(frame.get(), std::size_t(bytes) - 1, error) ==
               Y4mReader::Frame::error);

    uint64_t frames = 0;
    uint64_t kinds[quarv::kFrameKindCount] = {};
    bool clean_end = false;
    for (;;) {
        error.clear();
        const Y4mReader::Frame got = reader.read_frame(frame.get(), std::size_t(bytes), error);
        if (got == Y4mReader::Frame::end) {
            clean_end = true;
            break;
        }
        if (got == Y4mReader::Frame::error) {
            FUZZ_CHECK(!error.empty());
            break;
        }
        ++frames;
        FUZZ_CHECK(reader.frames_read() == frames);
        ++kinds[int(frame_kind(h.interlacing, reader.frame_parameters()))];
    }

    // The frame loop sees the same frames and stops for the same reason,
    // with every method of the list or auto, each output format and each
    // --interlace value.
    MemorySource again(data, size);
    Y4mReader loop_reader(again);
    FUZZ_CHECK(loop_reader.read_header(error));
    Options options;
    const uint32_t pick = uint32_t(size % (quarv::kMethodCount + 1));
    options.method_auto = pick == uint32_t(quarv::kMethodCount);
    if (!options.method_auto) options.settings.method = pick;
    const OutputFormat formats[] = {OutputFormat::y4m, OutputFormat::yuy2, OutputFormat::uyvy};
    options.format = formats[(size / 16) % 3];
    const Interlace interlaces[] = {Interlace::stream, Interlace::tff, Interlace::bff,
                                    Interlace::progressive};
    options.interlace = interlaces[(size / 48) % 4];
    if (options.interlace != Interlace::stream) {
        // Every frame is of the kind the option names.
        const quarv::FrameKind forced = frame_kind(interlacing_letter(options.interlace), {});
        for (uint64_t& k : kinds) k = 0;
        kinds[int(forced)] = frames;
    }
    MemorySink sink;
    const ConvertResult result = convert_stream(loop_reader, sink, options);
    FUZZ_CHECK(result.frames == frames);
    FUZZ_CHECK(result.ok == clean_end);
    FUZZ_CHECK(result.ok || !result.error.empty());
    uint64_t by_method = 0;
    for (uint64_t n : result.method_frames) by_method += n;
    FUZZ_CHECK(by_method >= result.frames);
    if (result.ok) {
        FUZZ_CHECK(by_method == frames);
        for (int k = 0; k < quarv::kFrameKindCount; ++k)
            FUZZ_CHECK(result.kind_frames[k] == kinds[k]);
        if (const std::optional<uint32_t> m = explicit_method(options)) {
            FUZZ_CHECK(*m == pick && result.method_frames[*m] == frames);
        } else {
            FUZZ_CHECK(options.method_auto);
            for (int k = 0; k < quarv::kFrameKindCount; ++k)
                FUZZ_CHECK(result.method_frames[quarv::auto_method(quarv::FrameKind(k))] >=
                           kinds[k]);
        }
    }
    if (options.format != OutputFormat::y4m)
        FUZZ_CHECK(sink.bytes.size() == frames * 2 * uint64_t(h.width) * uint64_t(h.height));
    return 0;
}
