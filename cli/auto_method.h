// --method auto: each frame gets the method that suits what the stream says
// of it. A YUV4MPEG2 stream tells the interlacing in its header (I: p, t, b,
// m for "see each frame", ? for unknown) and, under Im, in each FRAME line's
// I tag, three letters: presentation (t T b B 1 2 3), temporal sampling (p i)
// and spatial sampling (p: chroma subsampled over the whole frame, i: each
// field on its own). The chroma's kind is the spatial letter, so that decides
// a frame; the presentation letter says only how the frame is shown.
#pragma once

#include <cstdint>
#include <string_view>

namespace quarv::cli {

enum class FrameKind { progressive, interlaced, unknown };
constexpr int kFrameKinds = 3;

// The methods auto uses, by frame kind. Change them here, from the chroma
// fidelity measurements (docs/guide.md); docs/cli.md and the README name them.
//   progressive: 3 p_6samples, the six-sample progressive method;
//   interlaced:  10 i_6samples, the six-sample interlaced one;
//   unknown:     14 i_2s_f_adapt, which interpolates within a field only where
//                the picture combs and moves, and across the fields elsewhere,
//                so neither kind of material is badly wrong with it.
constexpr uint32_t kAutoMethods[kFrameKinds] = {
    3,   // FrameKind::progressive
    10,  // FrameKind::interlaced
    14,  // FrameKind::unknown
};

inline uint32_t auto_method(FrameKind kind) {
    return kAutoMethods[int(kind)];
}

// "progressive", "interlaced", "unknown".
const char* frame_kind_name(FrameKind kind);

// The kind of a frame: its own I tag when it has a well-formed one (any
// stream; the format asks for one exactly under Im), else the header's
// interlacing (0 when the header has no I field). Unknown for I?, Im frames
// without a tag, a header without I, and a spatial letter '?' (which the
// format allows only for other subsamplings than 4:2:0).
FrameKind frame_kind(char stream_interlacing, std::string_view frame_parameters);

}  // namespace quarv::cli
