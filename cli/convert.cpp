#include "cli/convert.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <vector>

#include "cli/y4m_writer.h"
#include "engine/converter.h"
#include "engine/frame_views.h"

namespace quarv::cli {
namespace {

// Frame buffers start on 64-byte boundaries, so that the kernels' vector
// stores of a row never straddle one (a row of a frame whose width is a
// multiple of 32 then starts on one too). malloc's large blocks start 16
// bytes past a page, where every 32-byte store splits: 5 to 18 % of a
// kernel's time at 1920x1080.
template <class T>
struct CacheLineAllocator {
    using value_type = T;
    static constexpr std::align_val_t kAlign{64};
    CacheLineAllocator() = default;
    template <class U>
    CacheLineAllocator(const CacheLineAllocator<U>&) {}
    T* allocate(std::size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), kAlign)); }
    void deallocate(T* p, std::size_t) { ::operator delete(p, kAlign); }
    template <class U>
    bool operator==(const CacheLineAllocator<U>&) const {
        return true;
    }
    template <class U>
    bool operator!=(const CacheLineAllocator<U>&) const {
        return false;
    }
};
using FrameBytes = std::vector<uint8_t, CacheLineAllocator<uint8_t>>;

// A frame's bytes and the parameters of its FRAME line.
struct FrameSlot {
    FrameBytes bytes;
    std::string parameters;
};
using Slot = std::unique_ptr<FrameSlot>;

// A queue between two stages. close(): no more items; the rest can still be
// taken. cancel(): the stages stop; pending items are dropped.
class Channel {
  public:
    void push(Slot slot) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (cancelled_) return;
        items_.push_back(std::move(slot));
        ready_.notify_one();
    }
    // Waits for an item; false once closed and empty, or cancelled.
    bool pop(Slot& slot) {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait(lock, [&] { return cancelled_ || closed_ || !items_.empty(); });
        return take(slot);
    }
    bool try_pop(Slot& slot) {
        std::lock_guard<std::mutex> lock(mutex_);
        return take(slot);
    }
    void close() {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
        ready_.notify_all();
    }
    void cancel() {
        std::lock_guard<std::mutex> lock(mutex_);
        cancelled_ = true;
        items_.clear();
        ready_.notify_all();
    }

  private:
    bool take(Slot& slot) {
        if (cancelled_ || items_.empty()) return false;
        slot = std::move(items_.front());
        items_.pop_front();
        return true;
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Slot> items_;
    bool closed_ = false, cancelled_ = false;
};

// A slot of `bytes` bytes: a used one from free, a new one while fewer than
// `most` exist, else the next one free gives back. Null when the stages
// stop; throws std::bad_alloc when memory runs out.
Slot next_slot(Channel& free, int& allocated, int most, std::size_t bytes) {
    Slot slot;
    if (free.try_pop(slot)) return slot;
    if (allocated < most) {
        slot = std::make_unique<FrameSlot>();
        slot->bytes.resize(bytes);
        ++allocated;
        return slot;
    }
    free.pop(slot);
    return slot;
}

std::string no_memory(const Y4mHeader& h) {
    return "not enough memory for frames of " + std::to_string(h.width) + "x" +
           std::to_string(h.height);
}

}  // namespace

DestLayout dest_layout(OutputFormat format) {
    switch (format) {
        case OutputFormat::yuy2:
            return DestLayout::yuy2;
        case OutputFormat::uyvy:
            return DestLayout::uyvy;
        case OutputFormat::y4m:
            break;
    }
    return DestLayout::planar422;
}

ConvertResult convert_stream(Y4mReader& reader, ByteSink& sink, const Options& options,
                             const std::function<void(uint64_t)>& on_frame) {
    ConvertResult result;
    const Y4mHeader& header = reader.header();
    // --interlace replaces what the stream says, in the header and in every
    // frame's tag, for auto and for the output.
    const char forced = interlacing_letter(options.interlace);
    Y4mHeader output_header = header;
    if (forced) output_header.interlacing = forced;

    // The output frames are the writer's own layout, so the converter writes
    // them straight: planar 4:2:2 for YUV4MPEG2, packed rows for raw output.
    std::unique_ptr<FrameWriter> writer;
    if (options.format == OutputFormat::y4m)
        writer = std::make_unique<Y4mWriter>(sink, output_header);
    else
        writer = std::make_unique<RawFrameWriter>(sink, header.width, header.height);
    const DestLayout layout = dest_layout(options.format);
    const std::ptrdiff_t out_stride =
        layout == DestLayout::planar422 ? header.width : packed_row_bytes(header.width);
    const auto write_error = [&] {
        return "cannot write output: " + (sink.error().empty() ? "write error" : sink.error());
    };
    if (!writer->start()) {
        result.error = write_error();
        return result;
    }

    Channel free_inputs, full_inputs, free_outputs, full_outputs;
    const auto stop_all = [&] {
        for (Channel* c : {&free_inputs, &full_inputs, &free_outputs, &full_outputs}) c->cancel();
    };

    // Reader: FRAME line, then memory for the frame, then its planes.
    std::string read_error;
    std::thread read_thread([&] {
        int allocated = 0;
        try {
            for (;;) {
                std::string error;
                if (reader.read_frame_header(error) != Y4mReader::Frame::ok) {
                    read_error = error;
                    break;
                }
                Slot slot = next_slot(free_inputs, allocated, kInputFrames,
                                      std::size_t(frame_bytes(header)));
                if (!slot) break;
                slot->parameters = reader.frame_parameters();
                if (reader.read_frame_data(slot->bytes.data(), slot->bytes.size(), error) !=
                    Y4mReader::Frame::ok) {
                    read_error = error;
                    break;
                }
                full_inputs.push(std::move(slot));
            }
        } catch (const std::bad_alloc&) {
            read_error = no_memory(header);
        } catch (const std::exception& e) {
            read_error = e.what();
        }
        full_inputs.close();
    });

    // Writer: each converted frame out and flushed, in order.
    std::string write_failure;
    std::thread write_thread([&] {
        try {
            Slot slot;
            while (full_outputs.pop(slot)) {
                if (!writer->write_frame(slot->bytes.data(), slot->parameters)) {
                    write_failure = write_error();
                    break;
                }
                ++result.frames;
                if (on_frame) on_frame(result.frames);
                free_outputs.push(std::move(slot));
            }
        } catch (const std::exception& e) {
            write_failure = std::string("cannot write output: ") + e.what();
        }
        if (!write_failure.empty()) stop_all();
    });

    // Converter, on this thread. Its history follows the frames for as long
    // as one method converts them and starts again from zero when auto
    // switches onto a method that keeps one (engine/converter.h).
    std::string convert_error;
    try {
        Converter converter;
        int outputs = 0;
        const ConverterSettings& settings = options.settings;
        const KernelParams params{int32_t(settings.field_threshold),
                                  int32_t(settings.frame_threshold),
                                  int32_t(settings.display_mode)};
        const std::optional<uint32_t> chosen = explicit_method(options);
        uint64_t converted = 0;
        Slot in;
        while (full_inputs.pop(in)) {
            Slot out = next_slot(free_outputs, outputs, kOutputFrames, writer->frame_bytes());
            if (!out) break;

            const FrameKind kind =
                forced ? frame_kind(forced, {}) : frame_kind(header.interlacing, in->parameters);
            const uint32_t method = chosen ? *chosen : auto_method(kind);
            const SourceView source = contiguous_source(SourceLayout::i420, in->bytes.data(),
                                                        header.width, header.height, header.width);
            const DestView dest =
                contiguous_dest(layout, out->bytes.data(), header.height, out_stride);
            const quarv::ConvertResult step = converter.convert(source, dest, method, params);
            if (step != quarv::ConvertResult::ok) {
                convert_error =
                    "frame " + std::to_string(converted + 1) + " not converted: " + describe(step);
                break;
            }
            ++converted;
            ++result.method_frames[method];
            ++result.kind_frames[int(kind)];
            out->parameters =
                forced ? without_interlacing_tags(in->parameters) : std::move(in->parameters);
            free_inputs.push(std::move(in));
            full_outputs.push(std::move(out));
        }
    } catch (const std::bad_alloc&) {
        convert_error = no_memory(header);
    }
    if (!convert_error.empty()) {
        // Frames converted before stay to be written; the reader stops.
        free_inputs.cancel();
        full_inputs.cancel();
    }
    full_outputs.close();
    write_thread.join();
    free_inputs.cancel();  // a reader waiting for memory after a write failure
    read_thread.join();

    if (!write_failure.empty())
        result.error = write_failure;
    else if (!convert_error.empty())
        result.error = convert_error;
    else if (!read_error.empty())
        result.error = read_error;
    else
        result.ok = true;
    return result;
}

std::string interlacing_text(char stream_interlacing, Interlace interlace) {
    if (interlace != Interlace::stream)
        return std::string("interlacing ") + interlace_name(interlace) + " from --interlace";
    if (stream_interlacing == 0) return "interlacing from the stream: no I field";
    return std::string("interlacing from the stream: I") + stream_interlacing;
}

std::string summary_text(const ConvertResult& r, const Options& o, char stream_interlacing) {
    std::string s = std::to_string(r.frames) + (r.frames == 1 ? " frame" : " frames");
    if (const std::optional<uint32_t> method = explicit_method(o)) {
        s += " with method " + method_text(*method);
    } else {
        const char* separator = ", auto: ";
        for (int k = 0; k < kFrameKindCount; ++k) {
            if (r.kind_frames[k] == 0) continue;
            const FrameKind kind = FrameKind(k);
            s += separator + std::to_string(r.kind_frames[k]) + " " + frame_kind_name(kind) +
                 " with " + method_text(auto_method(kind));
            separator = ", ";
        }
    }
    return s + "; " + interlacing_text(stream_interlacing, o.interlace);
}

std::vector<std::string> auto_unused_option_warnings(const ConvertResult& r, const Options& o) {
    std::vector<std::string> warnings;
    if (!o.method_auto) return warnings;
    for (uint32_t m = 0; m < uint32_t(kMethodCount); ++m)
        if (method_description(m).reads_detection_settings() && r.method_frames[m] > 0)
            return warnings;
    for (std::string_view name : given_field_adaptive_options(o))
        warnings.push_back("warning: " + std::string(name) +
                           " had no effect: auto converted no frame of this stream with "
                           "method " +
                           detection_methods_text("or") + ", the only ones that use it");
    return warnings;
}

}  // namespace quarv::cli
