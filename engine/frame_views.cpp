#include "engine/frame_views.h"

namespace quarv {

namespace {

constexpr const char* kSourceNames[kSourceLayoutCount] = {"yv12", "i420", "nv12", "nv21"};
constexpr const char* kDestNames[kDestLayoutCount] = {"yuy2", "uyvy", "yvyu", "planar422"};

std::size_t half_up(std::ptrdiff_t v) {
    return std::size_t((v + 1) / 2);
}
std::size_t rows(int32_t height) {
    return height > 0 ? std::size_t(height) : 0;
}

}  // namespace

const char* layout_name(SourceLayout layout) {
    const int l = int(layout);
    return l >= 0 && l < kSourceLayoutCount ? kSourceNames[l] : "unknown";
}
const char* layout_name(DestLayout layout) {
    const int l = int(layout);
    return l >= 0 && l < kDestLayoutCount ? kDestNames[l] : "unknown";
}

std::optional<SourceLayout> find_source_layout(std::string_view name) {
    for (int l = 0; l < kSourceLayoutCount; ++l)
        if (name == kSourceNames[l]) return SourceLayout(l);
    return std::nullopt;
}
std::optional<DestLayout> find_dest_layout(std::string_view name) {
    for (int l = 0; l < kDestLayoutCount; ++l)
        if (name == kDestNames[l]) return DestLayout(l);
    return std::nullopt;
}

std::size_t contiguous_source_bytes(SourceLayout layout, int32_t, int32_t height,
                                    std::ptrdiff_t y_stride) {
    if (y_stride <= 0 || height <= 0) return 0;
    const std::size_t luma = std::size_t(y_stride) * rows(height);
    const std::size_t chroma_lines = half_up(height);
    if (is_interleaved(layout)) return luma + std::size_t(2 * half_up(y_stride)) * chroma_lines;
    return luma + 2 * half_up(y_stride) * chroma_lines;
}

SourceView contiguous_source(SourceLayout layout, const uint8_t* data, int32_t width,
                             int32_t height, std::ptrdiff_t y_stride) {
    SourceView s;
    s.layout = layout;
    s.width = width;
    s.height = height;
    s.y = data;
    s.y_stride = y_stride;
    if (data == nullptr || y_stride <= 0 || height <= 0) return s;
    const uint8_t* chroma = data + y_stride * std::ptrdiff_t(height);
    if (is_interleaved(layout)) {
        s.u = chroma;
        s.u_stride = std::ptrdiff_t(2 * half_up(y_stride));
        return s;
    }
    const std::ptrdiff_t stride = std::ptrdiff_t(half_up(y_stride));
    const uint8_t* second = chroma + stride * std::ptrdiff_t(half_up(height));
    s.u = layout == SourceLayout::yv12 ? second : chroma;
    s.v = layout == SourceLayout::yv12 ? chroma : second;
    s.u_stride = s.v_stride = stride;
    return s;
}

std::ptrdiff_t packed_row_bytes(int32_t width) {
    return width > 0 ? std::ptrdiff_t(4) * (width / 2) : 0;
}

std::size_t contiguous_dest_bytes(DestLayout layout, int32_t height, std::ptrdiff_t stride) {
    if (stride <= 0 || height <= 0) return 0;
    if (layout != DestLayout::planar422) return std::size_t(stride) * rows(height);
    return (std::size_t(stride) + 2 * half_up(stride)) * rows(height);
}

DestView contiguous_dest(DestLayout layout, uint8_t* data, int32_t height, std::ptrdiff_t stride) {
    DestView d;
    d.layout = layout;
    d.y = data;
    d.y_stride = stride;
    if (layout != DestLayout::planar422 || data == nullptr || stride <= 0 || height <= 0) return d;
    const std::ptrdiff_t c = std::ptrdiff_t(half_up(stride));
    d.u = data + stride * std::ptrdiff_t(height);
    d.v = d.u + c * std::ptrdiff_t(height);
    d.u_stride = d.v_stride = c;
    return d;
}

}  // namespace quarv
