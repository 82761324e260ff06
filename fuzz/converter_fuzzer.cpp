// The Converter over a sequence of frames, at every instruction-set level
// the processor has, each level with a converter of its own fed the same
// calls: any source layout into any destination layout, planes as heap
// blocks of their own (starting at odd offsets now and then, rows padded or
// not, the last row ending right after its picture bytes) or whole frames
// laid out by contiguous_source / contiguous_dest in one exactly sized
// block, sizes from 0 up past two steps of the widest vectors, any method,
// any detection settings, and discontinuities, resets and size changes
// between the frames; now and then one fault in a view or an argument.
//
// The oracle is the fixed table's reference kernel (ReferenceMethodTable)
// over the same picture as a contiguous YV12 frame into YUY2 rows, on a
// history kept by the converter's reset rule (converter.h): each converted
// frame must equal it over every byte of every destination block, with each
// pair's four bytes placed where the destination layout puts them, an odd
// width's last luma column in a planar destination, and every other byte
// (row padding, bytes before a plane, gaps between planes) as it was. A
// frame with a fault must be refused with its fault's result, write nothing
// and leave the history as it was. No source byte may change.
//
// Input layout:
//   1 byte   stream: bit 0 the history kept across a method switch
//            (clear_on_method_switch(false))
//   1 byte   frames, 1..8
//   3 bytes  the first frame's width (2 bytes) and height
//   21 bytes per frame:
//     [0]      event: bits 0-1 none, discontinuity(), reset(), a new size;
//              bits 2-3 the picture kept, a band of it refilled, or all of
//              it refilled; bit 4 separate planes end right after their
//              last row's picture bytes; bit 5 contiguous frames
//     [1]      method; [2] field threshold; [3] frame threshold;
//     [4]      display mode
//     [5]      layouts: bits 0-1 the source's, bits 2-3 the destination's
//     [6..11]  row padding of the source's three planes and the
//              destination's three (contiguous frames: [6] and [9])
//     [12..13] where each separate plane starts in its block, 2 bits a plane
//     [14..15] fault (192 and above: one of eight kinds) and its detail
//     [16..18] the new size (2 bytes width, 1 byte height)
//     [19..20] the refilled band's first row and rows
//   the rest: picture bytes, cycled
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "engine/converter.h"
#include "engine/engine.h"
#include "engine/fast/fast.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_input.h"

using namespace quarv;
using quarv::fuzz::Block;
using quarv::fuzz::Input;

namespace {

constexpr int kMaxFrames = 8;

// Where each field of a frame's record starts (the layout above).
enum RecordField : std::size_t {
    kEvent = 0,
    kMethod = 1,
    kFieldThreshold = 2,
    kFrameThreshold = 3,
    kDisplayMode = 4,
    kLayouts = 5,
    kPads = 6,
    kLeads = 12,
    kFault = 14,
    kFaultDetail = 15,
    kNewSize = 16,
    kBand = 19,
    kRecordBytes = 21,
};

struct Size {
    int32_t w = 0, h = 0;
};

// Widths 0..299 (an AVX-512 step is 64 pairs), mostly low heights.
Size read_size(Input& in) {
    Size s;
    s.w = int32_t(in.u16() % 300);
    const uint8_t h = in.byte();
    s.h = h < 200 ? h % 18 : h % 72;
    return s;
}

// The picture's numbers: luma w x h, chroma (w / 2) x (h / 2) per plane.
struct Picture {
    Size size;
    std::vector<uint8_t> y, u, v;
    void resize(Size s) {
        size = s;
        y.assign(std::size_t(s.w) * s.h, 0);
        u.assign(std::size_t(s.w / 2) * (s.h / 2), 0);
        v.assign(u.size(), 0);
    }
    void fill(Input& in) {
        for (auto* p : {&y, &u, &v}) in.fill(p->data(), p->size());
    }
    // Rows r0 .. r0 + n - 1 of the luma and their chroma lines anew.
    void fill_band(Input& in, int32_t r0, int32_t n) {
        const int32_t w = size.w, cw = size.w / 2;
        r0 = std::min(r0, size.h), n = std::min(n, size.h - r0);
        in.fill(y.data() + std::size_t(r0) * w, std::size_t(n) * w);
        const int32_t l0 = r0 / 2, ln = std::min(n / 2 + 1, size.h / 2 - l0);
        if (ln > 0) {
            in.fill(u.data() + std::size_t(l0) * cw, std::size_t(ln) * cw);
            in.fill(v.data() + std::size_t(l0) * cw, std::size_t(ln) * cw);
        }
    }
};

// The history the converter should hold, in the fixed table's form, and
// whether the next frame starts from a cleared one: converter.h's rule.
struct HistoryModel {
    bool keep_across_switch = false;
    bool pending = false, has_previous = false;
    uint32_t previous = 0;
    Size size;
    std::size_t allocated = 0;
    std::vector<uint8_t> history;

    // Prepares the history for a frame the converter accepted; returns
    // whether the converter must report it cleared.
    bool frame(Size s, uint32_t method) {
        const bool switch_onto =
            has_previous && previous != method && keeps_history(method) && !keep_across_switch;
        bool cleared = pending || s.w != size.w || s.h != size.h || switch_onto;
        const std::size_t need = std::size_t(history_buffer_bytes(s.w, s.h));
        if (keeps_history(method) && allocated != need) {
            allocated = need;
            cleared = true;
        }
        if (cleared || history.size() != need) history.assign(need, 0);
        pending = false, has_previous = true, previous = method, size = s;
        return cleared;
    }
};

// The fixed table's reference kernel over the picture as a contiguous YV12
// frame, into YUY2 rows of exactly 4 * (w / 2) bytes.
std::vector<uint8_t> legacy_frame(const Picture& p, uint32_t method, std::vector<uint8_t>& history,
                                  const KernelParams& params) {
    const int32_t w = p.size.w, h = p.size.h, cw = w / 2;
    std::vector<uint8_t> out(std::size_t(4) * cw * h, 0);
    if (cw == 0 || h == 0) return out;
    std::vector<uint8_t> src(std::size_t(input_frame_bytes(w, h)), 0);
    std::memcpy(src.data(), p.y.data(), p.y.size());
    uint8_t* vplane = src.data() + luma_plane_bytes(w, h);
    uint8_t* uplane = vplane + chroma_plane_bytes(w, h);
    std::copy(p.v.begin(), p.v.end(), vplane);
    std::copy(p.u.begin(), p.u.end(), uplane);
    std::memcpy(history.data() + luma_plane_bytes(w, h), &params, sizeof params);
    ReferenceMethodTable[method](out.data(), src.data(), history.data(), w, 2 * cw, h);
    return out;
}

enum PlaneId { src_y, src_u, src_v, dst_y, dst_u, dst_v, kPlaneCount };
const char* const kPlaneNames[kPlaneCount] = {"source Y",      "source U",      "source V",
                                              "destination Y", "destination U", "destination V"};

// Where a plane of a view lies: in which block, from which byte, and the
// lines and bytes per line that the converter reads or writes.
struct PlaneRef {
    int block = -1;  // -1: the layout has no such plane
    std::size_t offset = 0;
    std::ptrdiff_t stride = 0, row = 0;
    int32_t lines = 0;
    std::size_t at(int32_t line, std::ptrdiff_t x) const {
        return offset + std::size_t(line * stride + x);
    }
};

// A byte pattern that differs from frame to frame and block to block.
void pattern(Block& b, int seed) {
    for (std::size_t i = 0; i < b.size; ++i) b.bytes[i] = uint8_t(i * 73 + seed * 29 + 5);
}

// One frame's views over blocks of their own (the source's first, then the
// destination's).
struct Frame {
    Size size;
    SourceLayout src_layout;
    DestLayout dst_layout;
    bool contiguous;
    std::vector<Block> blocks;
    PlaneRef planes[kPlaneCount];
    SourceView src;
    DestView dst;

    // b: the frame's record; seed tells frames apart.
    Frame(Size s, const uint8_t* b, int seed)
        : size(s),
          src_layout(SourceLayout(b[kLayouts] & 3)),
          dst_layout(DestLayout(b[kLayouts] >> 2 & 3)),
          contiguous(b[kEvent] & 32) {
        const int32_t pairs = s.w / 2, lines = s.h / 2;
        const bool planar_out = dst_layout == DestLayout::planar422;
        const bool nv = is_interleaved(src_layout);
        std::ptrdiff_t pads[kPlaneCount];
        for (int p = 0; p < kPlaneCount; ++p)
            pads[p] = std::ptrdiff_t(b[kPads + p] < 224 ? b[kPads + p] % 12 : b[kPads + p] % 80);
        // What the converter reads and writes of each plane. Luma rows hold
        // the whole width: a planar destination takes an odd width's last
        // column, and so does the history of the field-adaptive methods.
        planes[src_y].row = s.w, planes[src_y].lines = s.h;
        planes[src_u].row = nv ? 2 * pairs : pairs, planes[src_u].lines = lines;
        planes[dst_y].row = planar_out ? s.w : 4 * pairs, planes[dst_y].lines = s.h;
        if (!nv) planes[src_v].row = pairs, planes[src_v].lines = lines;
        if (planar_out)
            for (PlaneId p : {dst_u, dst_v}) planes[p].row = pairs, planes[p].lines = s.h;

        src.layout = src_layout, src.width = s.w, src.height = s.h;
        dst.layout = dst_layout;
        if (contiguous)
            lay_out_contiguous(pads[src_y], pads[dst_y]);
        else
            lay_out_separate(pads, uint16_t(b[kLeads] | b[kLeads + 1] << 8), b[kEvent] & 16);
        for (std::size_t i = 0; i < blocks.size(); ++i) pattern(blocks[i], seed * 8 + int(i));
    }

    // Whole frames in one block each, as files and media samples carry them.
    void lay_out_contiguous(std::ptrdiff_t src_pad, std::ptrdiff_t dst_pad) {
        const std::ptrdiff_t y_stride = size.w + src_pad;
        const std::ptrdiff_t d_stride = planes[dst_y].row + dst_pad;
        blocks.emplace_back(contiguous_source_bytes(src_layout, size.w, size.h, y_stride));
        blocks.emplace_back(contiguous_dest_bytes(dst_layout, size.h, d_stride));
        const uint8_t* s0 = blocks[0].data;
        uint8_t* d0 = blocks[1].data;
        src = contiguous_source(src_layout, s0, size.w, size.h, y_stride);
        dst = contiguous_dest(dst_layout, d0, size.h, d_stride);
        auto locate = [&](PlaneId p, const uint8_t* at, const uint8_t* base, int block,
                          std::ptrdiff_t stride) {
            if (at == nullptr) return;  // not in the layout, or an empty frame
            planes[p].block = block, planes[p].offset = std::size_t(at - base);
            planes[p].stride = stride;
        };
        locate(src_y, src.y, s0, 0, src.y_stride);
        locate(src_u, src.u, s0, 0, src.u_stride);
        locate(src_v, src.v, s0, 0, src.v_stride);
        locate(dst_y, dst.y, d0, 1, dst.y_stride);
        locate(dst_u, dst.u, d0, 1, dst.u_stride);
        locate(dst_v, dst.v, d0, 1, dst.v_stride);
    }

    // Every plane a block of its own, starting `lead` bytes into it.
    void lay_out_separate(const std::ptrdiff_t pads[kPlaneCount], uint16_t leads, bool tight) {
        static constexpr std::size_t kLeads[4] = {0, 1, 7, 33};
        for (int p = 0; p < kPlaneCount; ++p) {
            if (p == src_v && is_interleaved(src_layout)) continue;
            if ((p == dst_u || p == dst_v) && dst_layout != DestLayout::planar422) continue;
            PlaneRef& q = planes[p];
            q.block = int(blocks.size());
            q.offset = kLeads[leads >> (2 * p) & 3];
            q.stride = q.row + pads[p];
            const std::size_t n = q.lines > 0 ? std::size_t(q.stride) * (q.lines - 1) +
                                                    std::size_t(tight ? q.row : q.stride)
                                              : 0;
            blocks.emplace_back(q.offset + n);
        }
        auto pointer = [&](PlaneId p) -> uint8_t* {
            return planes[p].block < 0 ? nullptr : blocks[planes[p].block].data + planes[p].offset;
        };
        src.y = pointer(src_y), src.y_stride = planes[src_y].stride;
        src.u = pointer(src_u), src.u_stride = planes[src_u].stride;
        src.v = pointer(src_v), src.v_stride = planes[src_v].stride;
        dst.y = pointer(dst_y), dst.y_stride = planes[dst_y].stride;
        dst.u = pointer(dst_u), dst.u_stride = planes[dst_u].stride;
        dst.v = pointer(dst_v), dst.v_stride = planes[dst_v].stride;
    }

    std::size_t source_blocks() const { return blocks.size() - (contiguous ? 1 : count_dest()); }
    std::size_t count_dest() const {
        std::size_t n = 0;
        for (PlaneId p : {dst_y, dst_u, dst_v}) n += planes[p].block >= 0;
        return n;
    }

    // The picture into the source planes.
    void place(const Picture& p) {
        const int32_t w = size.w, cw = w / 2;
        const PlaneRef &y = planes[src_y], &u = planes[src_u], &v = planes[src_v];
        for (int32_t r = 0; r < y.lines && y.row > 0; ++r)
            std::memcpy(blocks[y.block].bytes.get() + y.at(r, 0), p.y.data() + std::size_t(r) * w,
                        std::size_t(y.row));
        const bool nv = is_interleaved(src_layout), vu = src_layout == SourceLayout::nv21;
        for (int32_t j = 0; j < u.lines && cw > 0; ++j)
            for (int32_t x = 0; x < cw; ++x) {
                const uint8_t cu = p.u[std::size_t(j) * cw + x], cv = p.v[std::size_t(j) * cw + x];
                uint8_t* ub = blocks[u.block].bytes.get();
                if (nv) {
                    ub[u.at(j, 2 * x)] = vu ? cv : cu;
                    ub[u.at(j, 2 * x + 1)] = vu ? cu : cv;
                } else {
                    ub[u.at(j, x)] = cu;
                    blocks[v.block].bytes[v.at(j, x)] = cv;
                }
            }
    }

    // The blocks as they must be after the frame: the legacy YUY2 rows'
    // bytes placed by the destination layout, everything else as before.
    std::vector<std::vector<uint8_t>> expected(const std::vector<uint8_t>& yuy2,
                                               const Picture& p) const {
        std::vector<std::vector<uint8_t>> e;
        for (const Block& b : blocks) e.push_back(b.copy());
        const int32_t w = size.w, cw = w / 2;
        if (cw == 0 || size.h == 0) return e;
        const PlaneRef &y = planes[dst_y], &u = planes[dst_u], &v = planes[dst_v];
        for (int32_t r = 0; r < size.h; ++r) {
            uint8_t* out = e[y.block].data() + y.at(r, 0);
            for (int32_t x = 0; x < cw; ++x) {
                const uint8_t* q = yuy2.data() + (std::size_t(r) * cw + x) * 4;
                const uint8_t y0 = q[0], cu = q[1], y1 = q[2], cv = q[3];
                uint8_t* o = out + 4 * x;
                switch (dst_layout) {
                    case DestLayout::yuy2:
                        o[0] = y0, o[1] = cu, o[2] = y1, o[3] = cv;
                        break;
                    case DestLayout::uyvy:
                        o[0] = cu, o[1] = y0, o[2] = cv, o[3] = y1;
                        break;
                    case DestLayout::yvyu:
                        o[0] = y0, o[1] = cv, o[2] = y1, o[3] = cu;
                        break;
                    case DestLayout::planar422:
                        out[2 * x] = y0, out[2 * x + 1] = y1;
                        e[u.block][u.at(r, x)] = cu;
                        e[v.block][v.at(r, x)] = cv;
                        break;
                }
            }
            if (dst_layout == DestLayout::planar422 && (w & 1))
                out[w - 1] = p.y[std::size_t(r) * w + w - 1];
        }
        return e;
    }

    // The view fields of one plane.
    std::ptrdiff_t& stride(PlaneId p) {
        std::ptrdiff_t* s[kPlaneCount] = {&src.y_stride, &src.u_stride, &src.v_stride,
                                          &dst.y_stride, &dst.u_stride, &dst.v_stride};
        return *s[p];
    }
    void clear_pointer(PlaneId p) {
        switch (p) {
            case src_y:
                src.y = nullptr;
                break;
            case src_u:
                src.u = nullptr;
                break;
            case src_v:
                src.v = nullptr;
                break;
            case dst_y:
                dst.y = nullptr;
                break;
            case dst_u:
                dst.u = nullptr;
                break;
            default:
                dst.v = nullptr;
                break;
        }
    }
};

// Spoils one view or argument as fault byte f with detail d asks; returns
// the result the converter must give (ok when the fault does not apply).
ConvertResult spoil(Frame& fr, uint32_t& method, KernelParams& params, uint8_t f, uint8_t d) {
    SourceView& s = fr.src;
    DestView& t = fr.dst;
    switch (f % 8) {
        case 0:
            method = d == 255 ? ~uint32_t(0) : uint32_t(kMethodCount) + d;
            return ConvertResult::bad_method;
        case 1: {
            const int32_t bad = d & 1 ? -1 - (d >> 1) : 256 + (d >> 1);
            if (d % 3 == 0) params.field_threshold = bad;
            if (d % 3 == 1) params.frame_threshold = bad;
            if (d % 3 == 2) params.display_mode = d & 1 ? bad : kDisplayModeCount + (d >> 1);
            return ConvertResult::bad_parameters;
        }
        case 2:
            (d & 1 ? s.width : s.height) = -1 - (d >> 1);
            return ConvertResult::bad_size;
        case 3:  // more than 2^31 pixels
            s.width = 65536 + d, s.height = 65536 - (d & 7);
            return ConvertResult::bad_size;
        case 4:
            if (d & 1)
                s.layout = SourceLayout(d & 2 ? -1 : kSourceLayoutCount + (d >> 2));
            else
                t.layout = DestLayout(d & 2 ? -1 : kDestLayoutCount + (d >> 2));
            return ConvertResult::bad_size;
        default:
            break;
    }
    // The rest spoil one plane the frame reads or writes.
    std::vector<PlaneId> checked;
    if (s.width / 2 > 0 && s.height > 0)
        for (int p = 0; p < kPlaneCount; ++p)
            if (fr.planes[p].block >= 0 && fr.planes[p].lines > 0 && fr.planes[p].row > 0)
                checked.push_back(PlaneId(p));
    if (checked.empty()) return ConvertResult::ok;
    const PlaneId p = checked[d % checked.size()];
    const PlaneRef& q = fr.planes[p];
    switch (f % 8) {
        case 5:
            fr.clear_pointer(p);
            return ConvertResult::missing_plane;
        case 6:  // below the row, down to zero and negative ones
            fr.stride(p) = q.row - 1 - std::ptrdiff_t(d >> 3) % (q.row + 2);
            return ConvertResult::bad_stride;
        default:  // so long that the plane's last line is beyond any address
            if (q.lines < 2) return ConvertResult::ok;
            fr.stride(p) = std::numeric_limits<std::ptrdiff_t>::max() / q.lines + 1 + (d >> 4);
            return ConvertResult::bad_stride;
    }
}

[[noreturn]] void mismatch(const char* what, int frame, int level, uint32_t method,
                           const Frame& fr) {
    std::fprintf(stderr,
                 "frame %d, %s: %s, method %u (%s), %s -> %s, %dx%d, %s, strides Y %td U %td V "
                 "%td -> %td %td %td\n",
                 frame, fast::simd_level_name(fast::SimdLevel(level)), what, method,
                 is_method(method) ? method_description(method).name : "none",
                 layout_name(fr.src_layout), layout_name(fr.dst_layout), fr.size.w, fr.size.h,
                 fr.contiguous ? "contiguous" : "separate planes", fr.src.y_stride, fr.src.u_stride,
                 fr.src.v_stride, fr.dst.y_stride, fr.dst.u_stride, fr.dst.v_stride);
    std::abort();
}

// Which plane and byte of the frame's blocks first differs from e.
void report_difference(const Frame& fr, std::size_t block, const std::vector<uint8_t>& e) {
    std::size_t at = 0;
    while (fr.blocks[block].bytes[at] == e[at]) ++at;
    int plane = -1;  // the block's last plane that starts at or before the byte
    for (int p = 0; p < kPlaneCount; ++p) {
        const PlaneRef& q = fr.planes[p];
        if (q.block == int(block) && q.offset <= at && q.stride > 0 &&
            (plane < 0 || q.offset >= fr.planes[plane].offset))
            plane = p;
    }
    if (plane >= 0) {
        const PlaneRef& q = fr.planes[plane];
        const std::size_t rel = at - q.offset;
        std::fprintf(stderr, "%s plane: byte %zu (row %td, column %td) is %d, expected %d\n",
                     kPlaneNames[plane], rel, std::ptrdiff_t(rel) / q.stride,
                     std::ptrdiff_t(rel) % q.stride, fr.blocks[block].bytes[at], e[at]);
        return;
    }
    std::fprintf(stderr, "block %zu byte %zu is %d, expected %d\n", block, at,
                 fr.blocks[block].bytes[at], e[at]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    const uint8_t stream = in.byte();
    const int frames = 1 + in.byte() % kMaxFrames;
    Size s = read_size(in);
    std::vector<uint8_t> records(kRecordBytes * frames);
    for (uint8_t& b : records) b = in.byte();

    // One converter per level, each given the same calls.
    const int levels = int(fast::best_simd_level()) + 1;
    std::vector<std::unique_ptr<Converter>> converters;
    for (int l = 0; l < levels; ++l) {
        converters.push_back(std::make_unique<Converter>(fast::SimdLevel(l)));
        FUZZ_CHECK(int(converters.back()->level()) == l);
        if (stream & 1) converters.back()->clear_on_method_switch(false);
    }
    HistoryModel model;
    model.keep_across_switch = stream & 1;
    Picture picture;
    picture.resize(s);
    picture.fill(in);

    for (int i = 0; i < frames; ++i) {
        const uint8_t* b = records.data() + kRecordBytes * i;
        switch (b[kEvent] & 3) {
            case 1:
                for (auto& c : converters) c->discontinuity();
                model.pending = true;
                break;
            case 2:
                for (auto& c : converters) c->reset();
                model.pending = true, model.has_previous = false;
                break;
            case 3: {
                Input size_bytes(b + kNewSize, 3);
                s = read_size(size_bytes);
                break;
            }
        }
        if (s.w != picture.size.w || s.h != picture.size.h || (b[kEvent] >> 2 & 3) >= 2) {
            picture.resize(s);
            picture.fill(in);
        } else if ((b[kEvent] >> 2 & 3) == 1 && s.h > 0) {
            picture.fill_band(in, b[kBand] % s.h, 1 + b[kBand + 1] % s.h);
        }
        const uint32_t method = uint32_t(b[kMethod] % kMethodCount);
        const KernelParams params{b[kFieldThreshold], b[kFrameThreshold],
                                  b[kDisplayMode] % kDisplayModeCount};
        const bool faulty = b[kFault] >= 192;

        std::vector<uint8_t> yuy2;  // the oracle's rows, for a frame to accept
        bool cleared = false;
        for (int l = 0; l < levels; ++l) {
            Converter& converter = *converters[l];
            Frame fr(s, b, i);
            fr.place(picture);
            std::vector<std::vector<uint8_t>> before;
            for (const Block& block : fr.blocks) before.push_back(block.copy());
            uint32_t m = method;
            KernelParams k = params;
            const ConvertResult want =
                faulty ? spoil(fr, m, k, b[kFault], b[kFaultDetail]) : ConvertResult::ok;
            if (l == 0 && want == ConvertResult::ok) {
                cleared = model.frame(s, method);
                yuy2 = legacy_frame(picture, method, model.history, params);
            }
            // check() sees the views only.
            if (!faulty || b[kFault] % 8 >= 2)
                if (Converter::check(fr.src, fr.dst) != want) mismatch("check()", i, l, m, fr);
            const ConvertResult got = converter.convert(fr.src, fr.dst, m, k);
            if (got != want) {
                std::fprintf(stderr, "convert() gave \"%s\", expected \"%s\"\n", describe(got),
                             describe(want));
                mismatch("result", i, l, m, fr);
            }
            const std::size_t sources = fr.source_blocks();
            for (std::size_t j = 0; j < sources; ++j)
                if (!fr.blocks[j].equals(before[j])) {
                    report_difference(fr, j, before[j]);
                    mismatch("source changed", i, l, m, fr);
                }
            const std::vector<std::vector<uint8_t>> e =
                got == ConvertResult::ok ? fr.expected(yuy2, picture) : before;
            for (std::size_t j = sources; j < fr.blocks.size(); ++j)
                if (!fr.blocks[j].equals(e[j])) {
                    report_difference(fr, j, e[j]);
                    mismatch(got == ConvertResult::ok ? "output differs from the reference"
                                                      : "a refused frame wrote",
                             i, l, m, fr);
                }
            if (got == ConvertResult::ok && converter.history_was_cleared() != cleared)
                mismatch(cleared ? "history not reported cleared" : "history reported cleared", i,
                         l, m, fr);
        }
    }
    return 0;
}
