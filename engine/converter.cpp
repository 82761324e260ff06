#include "engine/converter.h"

#include <cstring>
#include <limits>
#include <new>

#include "engine/kernel_frame.h"
#include "engine/method_table.h"

namespace quarv {

const char* describe(ConvertResult result) {
    switch (result) {
        case ConvertResult::ok:
            return "converted";
        case ConvertResult::bad_method:
            return "no such method";
        case ConvertResult::bad_size:
            return "frame size out of range";
        case ConvertResult::missing_plane:
            return "a plane of the frame is missing";
        case ConvertResult::bad_stride:
            return "a stride is shorter than its row";
        case ConvertResult::bad_parameters:
            return "threshold or display mode out of range";
        case ConvertResult::no_memory:
            return "out of memory for the history";
    }
    return "unknown result";
}

// The previous frame's luma, on a 64-byte boundary (or in the host's
// buffer), with the tail that the fixed table's kernels read their settings
// from.
struct Converter::History {
    uint8_t* bytes = nullptr;
    std::size_t size = 0;
    uint8_t* host = nullptr;  // the host's buffer, when it gave one
    std::size_t host_capacity = 0;
    ~History() { release(); }
    void release() {
        if (bytes && bytes != host) ::operator delete[](bytes, std::align_val_t(64));
        bytes = nullptr;
        size = 0;
    }
    bool resize(std::size_t n) {
        if (n == size) return true;
        release();
        if (host) {
            if (n > host_capacity) return false;
            bytes = host;
        } else {
            bytes = static_cast<uint8_t*>(::operator new[](n, std::align_val_t(64), std::nothrow));
            if (!bytes) return false;
        }
        size = n;
        std::memset(bytes, 0, n);
        return true;
    }
};

Converter::Converter() : Converter(fast::best_simd_level()) {}
Converter::Converter(fast::SimdLevel level)
    : level_(int(level) > int(fast::best_simd_level()) ? fast::best_simd_level() : level),
      history_(std::make_unique<History>()) {}
Converter::~Converter() = default;

void Converter::reset() {
    pending_clear_ = true;
    has_previous_ = false;
}

void Converter::discontinuity() {
    pending_clear_ = true;
}

void Converter::use_history_buffer(uint8_t* bytes, std::size_t capacity) {
    history_->release();
    history_->host = bytes;
    history_->host_capacity = bytes ? capacity : 0;
}

namespace {

constexpr std::ptrdiff_t kMaxPtrdiff = std::numeric_limits<std::ptrdiff_t>::max();

// A plane of `lines` rows of at least `row` bytes, `stride` apart.
ConvertResult check_plane(const void* p, std::ptrdiff_t stride, std::ptrdiff_t row, int32_t lines) {
    if (lines <= 0 || row <= 0) return ConvertResult::ok;
    if (p == nullptr) return ConvertResult::missing_plane;
    if (stride < row || stride > kMaxPtrdiff / lines) return ConvertResult::bad_stride;
    return ConvertResult::ok;
}

}  // namespace

ConvertResult Converter::check(const SourceView& s, const DestView& d) {
    if (s.width < 0 || s.height < 0 ||
        uint64_t(s.width) * uint64_t(s.height) > uint64_t(std::numeric_limits<int32_t>::max()))
        return ConvertResult::bad_size;
    if (int(s.layout) < 0 || int(s.layout) >= kSourceLayoutCount || int(d.layout) < 0 ||
        int(d.layout) >= kDestLayoutCount)
        return ConvertResult::bad_size;
    const int32_t pairs = s.width >> 1, lines = s.height >> 1;
    if (pairs == 0 || s.height == 0) return ConvertResult::ok;  // nothing is read or written
    const bool interleaved = is_interleaved(s.layout);
    // Luma rows hold the whole width: an odd width's last column is copied to
    // a planar destination and kept in the history.
    ConvertResult r = check_plane(s.y, s.y_stride, s.width, s.height);
    if (r == ConvertResult::ok)
        r = check_plane(s.u, s.u_stride, interleaved ? 2 * pairs : pairs, lines);
    if (r == ConvertResult::ok && !interleaved) r = check_plane(s.v, s.v_stride, pairs, lines);
    if (r != ConvertResult::ok) return r;
    if (d.layout != DestLayout::planar422) return check_plane(d.y, d.y_stride, 4 * pairs, s.height);
    r = check_plane(d.y, d.y_stride, s.width, s.height);
    if (r == ConvertResult::ok) r = check_plane(d.u, d.u_stride, pairs, s.height);
    if (r == ConvertResult::ok) r = check_plane(d.v, d.v_stride, pairs, s.height);
    return r;
}

bool Converter::prepare_history(int32_t width, int32_t height, uint32_t method) {
    const bool new_geometry = width != width_ || height != height_;
    const bool switch_onto =
        has_previous_ && previous_method_ != method && keeps_history(method) && clear_on_switch_;
    bool clear = pending_clear_ || new_geometry || switch_onto;
    if (keeps_history(method)) {
        const std::size_t need = std::size_t(luma_plane_bytes(width, height)) + kHistoryTailBytes;
        if (history_->size != need) {
            if (!history_->resize(need)) return false;
            clear = false;  // a new buffer starts cleared
            cleared_last_ = true;
        }
    }
    if (clear && history_->bytes) std::memset(history_->bytes, 0, history_->size);
    cleared_last_ = cleared_last_ || clear;
    pending_clear_ = false;
    width_ = width;
    height_ = height;
    return true;
}

ConvertResult Converter::convert(const SourceView& s, const DestView& d, uint32_t method,
                                 const KernelParams& params) {
    if (!is_method(method)) return ConvertResult::bad_method;
    if (uint32_t(params.field_threshold) > 255 || uint32_t(params.frame_threshold) > 255 ||
        uint32_t(params.display_mode) > 3)
        return ConvertResult::bad_parameters;
    const ConvertResult fit = check(s, d);
    if (fit != ConvertResult::ok) return fit;
    cleared_last_ = false;
    if (!prepare_history(s.width, s.height, method)) return ConvertResult::no_memory;
    has_previous_ = true;
    previous_method_ = method;
    if ((s.width >> 1) == 0 || s.height == 0) return ConvertResult::ok;

    KernelFrame k;
    k.width = s.width;
    k.height = s.height;
    k.luma = s.y;
    k.luma_stride = s.y_stride;
    if (is_interleaved(s.layout)) {
        k.chroma_form = ChromaForm::interleaved;
        const bool vu = s.layout == SourceLayout::nv21;
        k.u = s.u + (vu ? 1 : 0);
        k.v = s.u + (vu ? 0 : 1);
        k.u_stride = k.v_stride = s.u_stride;
    } else {
        k.u = s.u, k.v = s.v;
        k.u_stride = s.u_stride, k.v_stride = s.v_stride;
    }
    k.out = d.y;
    k.out_stride = d.y_stride;
    switch (d.layout) {
        case DestLayout::yuy2:
            k.output_form = OutputForm::luma_first;
            break;
        case DestLayout::yvyu:
            k.output_form = OutputForm::luma_first;
            std::swap(k.u, k.v);
            std::swap(k.u_stride, k.v_stride);
            break;
        case DestLayout::uyvy:
            k.output_form = OutputForm::chroma_first;
            break;
        case DestLayout::planar422:
            k.output_form = OutputForm::planar;
            k.out_u = d.u, k.out_v = d.v;
            k.out_u_stride = d.u_stride, k.out_v_stride = d.v_stride;
            break;
    }
    if (keeps_history(method)) {
        k.history = history_->bytes;
        k.history_stride = s.width;
    }
    fast::layout_kernel(level_, method, params.display_mode, k.chroma_form, k.output_form)(k,
                                                                                           params);
    // A planar destination has room for an odd width's last luma column.
    if (d.layout == DestLayout::planar422 && (s.width & 1))
        for (int32_t y = 0; y < s.height; ++y)
            d.y[y * d.y_stride + s.width - 1] = s.y[y * s.y_stride + s.width - 1];
    return ConvertResult::ok;
}

}  // namespace quarv
