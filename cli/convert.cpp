#include "cli/convert.h"

#include <memory>
#include <new>
#include <vector>

#include "cli/y4m_writer.h"
#include "engine/engine.h"

namespace quarv::cli {

ConvertResult convert_stream(Y4mReader& reader, ByteSink& sink, const Options& options,
                             const std::function<void(uint64_t)>& on_frame) {
    ConvertResult result;
    const Y4mHeader& header = reader.header();

    FrameGeometry geometry;
    geometry.in_width = geometry.out_width = header.width;
    geometry.in_effective_width = geometry.out_effective_width = header.width;
    geometry.in_height = geometry.out_height = header.height;

    std::vector<uint8_t> input, output, history;
    try {
        input.resize(std::size_t(frame_bytes(header)));
        output.resize(std::size_t(required_output_bytes(geometry)));
        history.resize(std::size_t(required_history_bytes(geometry)));  // zeroed
    } catch (const std::bad_alloc&) {
        result.error = "not enough memory for frames of " + std::to_string(header.width) + "x" +
                       std::to_string(header.height);
        return result;
    }

    std::unique_ptr<FrameWriter> writer;
    if (options.format == OutputFormat::y4m)
        writer = std::make_unique<Y4mWriter>(sink, header);
    else
        writer = std::make_unique<Yuy2Writer>(sink, header.width, header.height);

    const auto write_failed = [&] {
        result.error =
            "cannot write output: " + (sink.error().empty() ? "write error" : sink.error());
        return result;
    };
    if (!writer->start()) return write_failed();

    const FrameBuffers buffers{output.data(), output.size(),  input.data(),
                               input.size(),  history.data(), history.size()};
    const KernelParams params{int32_t(options.field_threshold), int32_t(options.frame_threshold),
                              int32_t(options.display_mode)};
    for (;;) {
        std::string error;
        const Y4mReader::Frame got = reader.read_frame(input.data(), input.size(), error);
        if (got == Y4mReader::Frame::end) break;
        if (got == Y4mReader::Frame::error) {
            result.error = error;
            return result;
        }
        const StepResult step = run_conversion_step(buffers, geometry, options.method, params);
        if (step != StepResult::ok) {
            result.error =
                "frame " + std::to_string(result.frames + 1) + " not converted: " + describe(step);
            return result;
        }
        if (!writer->write_frame(output.data(), reader.frame_parameters())) return write_failed();
        ++result.frames;
        if (on_frame) on_frame(result.frames);
    }
    result.ok = true;
    return result;
}

}  // namespace quarv::cli
