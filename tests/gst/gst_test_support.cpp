/*
 * Supplies both sides of the comparisons the element tests make. A seeded random picture can be
 * packed into a GStreamer buffer for the element, or handed to the engine directly. The element's
 * output buffer and the engine's output both end up as tightly packed 4:2:2 planes, so they
 * compare with a plain equality whatever the strides or the byte order were. GStreamer has to be
 * started before an element is made, and the engine side keeps one converter for a whole sequence
 * so that its history matches a running element's.
 */
#include "tests/gst/gst_test_support.h"

#include <cstring>
#include <random>
#include <string>

#include "engine/converter.h"
#include "gst/quarv_convert.h"

namespace quarv::gst_test {

// The static initialiser runs once however often this is called. The environment has to be set
// before gst_init, which reads it when it sets up the registry; set later, the system's plugins
// would be scanned and the usual registry used.
void start_gstreamer() {
    static const bool started = [] {
        const std::string dir = QUARV_TEST_DIR;
        g_setenv("GST_REGISTRY_1_0", (dir + "/unit-registry.bin").c_str(), TRUE);
        g_setenv("GST_PLUGIN_SYSTEM_PATH_1_0", (dir + "/no-plugins").c_str(), TRUE);
        g_setenv("GST_PLUGIN_PATH_1_0", "", TRUE);
        gst_init(nullptr, nullptr);
        // With no plugin given, the element is registered statically in this process, so
        // gst_harness_new can find it by name without a plugin file.
        return gst_quarv_convert_register(nullptr) == TRUE;
    }();
    (void)started;
}

// The planes are filled in the order y, u, v from one generator, so the same size and seed give
// the same bytes each time. Width and height should be even, since the halves round down.
Picture random_picture(int width, int height, uint32_t seed) {
    Picture p;
    p.width = width;
    p.height = height;
    std::mt19937 random(seed);
    auto fill = [&](std::vector<uint8_t>& plane, std::size_t size) {
        plane.resize(size);
        for (auto& b : plane) b = uint8_t(random());
    };
    fill(p.y, std::size_t(width) * height);
    fill(p.u, std::size_t(width / 2) * (height / 2));
    fill(p.v, std::size_t(width / 2) * (height / 2));
    return p;
}

// The caller owns the buffer returned. If it can't be mapped it comes back filled with 0xEE and
// without the picture.
GstBuffer* input_buffer(GstVideoFormat format, const Picture& p, int extra_stride) {
    GstVideoInfo info;
    gst_video_info_set_format(&info, format, p.width, p.height);
    if (extra_stride > 0) {
        // Lays the planes out again one after the other with the longer rows. I420 at 70x12 with
        // 40 extra bytes has strides 112, 76 and 76 instead of 72, 36 and 36, offsets 0, 1344 and
        // 1800, and a size of 2256.
        gsize offset = 0;
        for (guint i = 0; i < GST_VIDEO_INFO_N_PLANES(&info); ++i) {
            const gsize rows = i == 0 ? gsize(p.height) : gsize(p.height / 2);
            info.stride[i] += extra_stride;
            info.offset[i] = offset;
            offset += rows * gsize(info.stride[i]);
        }
        info.size = offset;
    }
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, info.size, nullptr);
    gst_buffer_memset(buffer, 0, 0xEE, info.size);
    // The caps can't express these strides, so the meta has to carry them; mapping the buffer uses
    // the meta as well.
    if (extra_stride > 0)
        gst_buffer_add_video_meta_full(buffer, GST_VIDEO_FRAME_FLAG_NONE, format, p.width, p.height,
                                       GST_VIDEO_INFO_N_PLANES(&info), info.offset, info.stride);
    GstVideoFrame frame;
    if (!gst_video_frame_map(&frame, &info, buffer, GST_MAP_WRITE)) return buffer;
    const int cw = p.width / 2, ch = p.height / 2;
    for (int r = 0; r < p.height; ++r)
        std::memcpy(static_cast<uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0)) +
                        r * GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0),
                    &p.y[std::size_t(r) * p.width], p.width);
    if (format == GST_VIDEO_FORMAT_NV12 || format == GST_VIDEO_FORMAT_NV21) {
        const bool u_first = format == GST_VIDEO_FORMAT_NV12;
        for (int r = 0; r < ch; ++r) {
            uint8_t* row = static_cast<uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 1)) +
                           r * GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 1);
            for (int x = 0; x < cw; ++x) {
                row[2 * x + (u_first ? 0 : 1)] = p.u[std::size_t(r) * cw + x];
                row[2 * x + (u_first ? 1 : 0)] = p.v[std::size_t(r) * cw + x];
            }
        }
    } else {
        // Going by component rather than plane puts U and V in the right place for both I420 and
        // YV12, which store them in opposite order.
        for (int r = 0; r < ch; ++r) {
            std::memcpy(static_cast<uint8_t*>(GST_VIDEO_FRAME_COMP_DATA(&frame, GST_VIDEO_COMP_U)) +
                            r * GST_VIDEO_FRAME_COMP_STRIDE(&frame, GST_VIDEO_COMP_U),
                        &p.u[std::size_t(r) * cw], cw);
            std::memcpy(static_cast<uint8_t*>(GST_VIDEO_FRAME_COMP_DATA(&frame, GST_VIDEO_COMP_V)) +
                            r * GST_VIDEO_FRAME_COMP_STRIDE(&frame, GST_VIDEO_COMP_V),
                        &p.v[std::size_t(r) * cw], cw);
        }
    }
    gst_video_frame_unmap(&frame);
    return buffer;
}

// Doesn't take the buffer over; the caller still has to unref it. A failed mapping gives empty
// planes, which differ from those of any real picture.
Planes422 read_output(GstBuffer* buffer, GstVideoFormat format, int width, int height) {
    Planes422 out;
    GstVideoInfo info;
    gst_video_info_set_format(&info, format, width, height);
    GstVideoFrame frame;
    if (!gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ)) return out;
    const int cw = width / 2;
    out.y.resize(std::size_t(width) * height);
    out.u.resize(std::size_t(cw) * height);
    out.v.resize(std::size_t(cw) * height);
    if (format == GST_VIDEO_FORMAT_Y42B) {
        for (int r = 0; r < height; ++r) {
            auto row = [&](int c) {
                return static_cast<const uint8_t*>(GST_VIDEO_FRAME_COMP_DATA(&frame, c)) +
                       r * GST_VIDEO_FRAME_COMP_STRIDE(&frame, c);
            };
            std::memcpy(&out.y[std::size_t(r) * width], row(GST_VIDEO_COMP_Y), width);
            std::memcpy(&out.u[std::size_t(r) * cw], row(GST_VIDEO_COMP_U), cw);
            std::memcpy(&out.v[std::size_t(r) * cw], row(GST_VIDEO_COMP_V), cw);
        }
    } else {
        // Byte positions of Y0, U, Y1, V in each four-byte pair.
        int y0 = 0, u = 1, y1 = 2, v = 3;
        // The values above are YUY2's. In UYVY the bytes 10 20 30 40 read as U 10, Y0 20, V 30, Y1
        // 40; YVYU only swaps the two chroma positions.
        if (format == GST_VIDEO_FORMAT_UYVY) y0 = 1, u = 0, y1 = 3, v = 2;
        if (format == GST_VIDEO_FORMAT_YVYU) u = 3, v = 1;
        for (int r = 0; r < height; ++r) {
            const uint8_t* row =
                static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0)) +
                r * GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
            for (int x = 0; x < cw; ++x) {
                out.y[std::size_t(r) * width + 2 * x] = row[4 * x + y0];
                out.y[std::size_t(r) * width + 2 * x + 1] = row[4 * x + y1];
                out.u[std::size_t(r) * cw + x] = row[4 * x + u];
                out.v[std::size_t(r) * cw + x] = row[4 * x + v];
            }
        }
    }
    gst_video_frame_unmap(&frame);
    return out;
}

std::vector<Planes422> engine_output(const std::vector<Picture>& pictures, uint32_t method,
                                     const KernelParams& params) {
    std::vector<Planes422> outputs;
    // Declared outside the loop so that each picture is converted with the history the one before
    // it left.
    Converter converter;
    for (const Picture& p : pictures) {
        std::vector<uint8_t> in = p.y;
        in.insert(in.end(), p.u.begin(), p.u.end());
        in.insert(in.end(), p.v.begin(), p.v.end());
        std::vector<uint8_t> planar(
            contiguous_dest_bytes(DestLayout::planar422, p.height, p.width));
        const SourceView src =
            contiguous_source(SourceLayout::i420, in.data(), p.width, p.height, p.width);
        const DestView dst =
            contiguous_dest(DestLayout::planar422, planar.data(), p.height, p.width);
        Planes422 out;
        // 4:2:2 chroma has half the width but the full height: at 70x12 that is 840 bytes of luma,
        // then 420 of U and 420 of V.
        const auto luma = std::ptrdiff_t(p.y.size()),
                   chroma = std::ptrdiff_t(p.width / 2) * p.height;
        if (converter.convert(src, dst, method, params) == ConvertResult::ok) {
            out.y.assign(planar.begin(), planar.begin() + luma);
            out.u.assign(planar.begin() + luma, planar.begin() + luma + chroma);
            out.v.assign(planar.begin() + luma + chroma, planar.begin() + luma + 2 * chroma);
        }
        // A failed conversion still adds an entry, an empty one, so outputs[i] keeps belonging to
        // pictures[i].
        outputs.push_back(std::move(out));
    }
    return outputs;
}

}  // namespace quarv::gst_test
