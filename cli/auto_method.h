// --method auto: each frame gets the method that suits what the stream says
// of it. A YUV4MPEG2 stream tells the interlacing in its header (I: p, t, b,
// m for "see each frame", ? for unknown) and, under Im, in each FRAME line's
// I tag, three letters: presentation (t T b B 1 2 3), temporal sampling (p i)
// and spatial sampling (p: chroma subsampled over the whole frame, i: each
// field on its own). The chroma's kind is the spatial letter, so that decides
// a frame; the presentation letter says only how the frame is shown.
//
// Which method auto takes for each kind is the method list's own fact
// (engine/method_list.inc, auto_method() in engine/method_table.h).
#pragma once

#include <string>
#include <string_view>

#include "engine/method_table.h"

namespace quarv::cli {

// The kind of a frame: its own I tag when it has a well-formed one (any
// stream; the format asks for one exactly under Im), else the header's
// interlacing (0 when the header has no I field). Unknown for I?, Im frames
// without a tag, a header without I, and a spatial letter '?' (which the
// format allows only for other subsamplings than 4:2:0).
FrameKind frame_kind(char stream_interlacing, std::string_view frame_parameters);

// A FRAME line's parameters without its I tags: for an output whose header
// states the interlacing of every frame (--interlace).
std::string without_interlacing_tags(std::string_view frame_parameters);

}  // namespace quarv::cli
