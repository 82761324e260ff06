// The converter's frame loop, in three stages that overlap: a reader thread
// reads frames, the calling thread converts them, a writer thread writes them
// out, each converted frame flushed as soon as it is written. The converter
// reads each frame where the reader put it (the file's I420 layout) and
// writes it in the output's own layout (planar 4:2:2 for YUV4MPEG2, packed
// rows for raw YUY2 or UYVY), so no stage copies a frame. At most two input
// and two output frames are in circulation, with the converter's history for
// the methods that keep one: 8 bytes per pixel in all (17 MB at 1920 x 1080),
// less than three frames' input and output (10.5), whatever the length of
// the stream; they are allocated when the first frame arrives, so a header
// alone costs nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cli/auto_method.h"
#include "cli/byte_stream.h"
#include "cli/options.h"
#include "cli/y4m_reader.h"
#include "engine/frame_views.h"
#include "engine/method_table.h"

namespace quarv::cli {

// Frames in circulation: an input frame being read while one is converted,
// and an output frame being written while one is converted.
constexpr int kInputFrames = 2;
constexpr int kOutputFrames = 2;

struct ConvertResult {
    bool ok = false;
    uint64_t frames = 0;                         // frames converted and written
    std::string error;                           // when !ok: one line naming the problem
    uint64_t method_frames[kMethodCount] = {};   // frames converted by each method
    uint64_t kind_frames[kFrameKindCount] = {};  // frames of each kind (for auto)
};

// The layout of the output frames of a format.
DestLayout dest_layout(OutputFormat format);

// Converts every frame of a stream whose header reader has already read.
//
// The history of the methods that keep one is zero before the first frame,
// as in the filter when a stream starts, and then follows the frames in
// order for as long as the same method converts them. When auto switches
// onto such a method from another one (a frame of another kind), the history
// starts again from zero, as for a new stream: what it held is a frame that
// many frames back, and comparing with it would find motion that is not there
// or miss motion that is. (The rule is the Converter's, engine/converter.h.)
//
// A frame is written only when it was read completely, so a truncated input
// leaves the frames before it in the output and nothing of the truncated one.
// on_frame, if set, is called on the writer thread after each written frame.
ConvertResult convert_stream(Y4mReader& reader, ByteSink& sink, const Options& options,
                             const std::function<void(uint64_t frames)>& on_frame = {});

// Which interlacing the frames were taken to have: "interlacing tff from
// --interlace", "interlacing from the stream: Ip" (the header's I field; Im:
// each frame's tag), "interlacing from the stream: no I field".
std::string interlacing_text(char stream_interlacing, Interlace interlace);

// What was done, for the line on standard error: "5 frames with method 8
// (i_4samples); interlacing from the stream: It", or for auto "5 frames,
// auto: 4 progressive with 3 (p_6samples), 1 unknown with 14 (i_2s_f_adapt);
// interlacing from the stream: Im". stream_interlacing: the input header's I.
std::string summary_text(const ConvertResult& result, const Options& options,
                         char stream_interlacing);

// With auto: warnings for thresholds and display mode given when no frame of
// the stream went through a method that reads them.
std::vector<std::string> auto_unused_option_warnings(const ConvertResult& result,
                                                     const Options& options);

}  // namespace quarv::cli
