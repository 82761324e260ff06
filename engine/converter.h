// The engine's one entry for every host: a Converter per stream converts
// each frame from a source view into a destination view by one method, and
// owns the history that the field-adaptive methods keep between frames.
//
// The history is cleared (all zero, as at the start of a stream)
//  - when the converter is made, and by reset() (a new stream);
//  - when a frame's width or height differs from the previous frame's;
//  - when a frame's method keeps history and the previous frame's method was
//    another one (a switch onto a history method), unless the host has turned
//    that off with clear_on_method_switch(false) (the DirectShow filter, whose
//    history lives from streaming start to streaming stop);
//  - by discontinuity(), which a host calls when it knows the next frame does
//    not follow the previous one (a seek, a flush, a dropped stretch).
//
// Sizes: any width and height of at least 0. Each row converts width / 2
// pixel pairs; an odd width's last luma column is copied to a planar
// destination and has no place in a packed one; an odd height's last row
// takes the chroma of the last chroma line (of its field, for the interlaced
// methods). A frame narrower than one pair or without rows writes nothing.
// Views are checked once per frame, before anything is written: a frame that
// fails a check writes nothing and leaves the history as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/fast/fast.h"
#include "engine/frame_contract.h"
#include "engine/frame_views.h"

namespace quarv {

enum class ConvertResult {
    ok,
    bad_method,      // not a method index
    bad_size,        // negative width or height, or a frame too large to address
    missing_plane,   // a plane the layout needs is null
    bad_stride,      // a stride below the row it must hold, or not positive
    bad_parameters,  // a threshold outside 0..255 or a display mode outside 0..3
    no_memory,       // the history could not be allocated
};

// A short English description of a result, for messages.
const char* describe(ConvertResult result);

class Converter {
  public:
    // The kernels of the widest instruction-set level the processor runs, or
    // of the level given (tests and benchmarks; a level above the
    // processor's best gives the best).
    Converter();
    explicit Converter(fast::SimdLevel level);
    ~Converter();
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Checks both views and converts one frame with the method and the
    // detection settings given (which only the field-adaptive methods read).
    // On anything but ok nothing is written.
    ConvertResult convert(const SourceView& src, const DestView& dst, uint32_t method,
                          const KernelParams& params = kDefaultKernelParams);

    // Checks a source and a destination without converting anything.
    static ConvertResult check(const SourceView& src, const DestView& dst);

    void reset();          // a new stream: history cleared, no previous frame
    void discontinuity();  // the next frame does not follow the previous one
    void clear_on_method_switch(bool clear) { clear_on_switch_ = clear; }
    // Keeps the history in the host's buffer of `capacity` bytes instead of
    // one the converter allocates, for a host that allocates nothing while
    // it streams (the DirectShow filter sizes one when its buffers are
    // negotiated). The converter clears it by the rule above; a frame of a
    // history method that needs more than `capacity` (its luma plane plus
    // kHistoryTailBytes) is refused with no_memory. Null: the converter's own
    // again. Either way the next history frame starts from a cleared history.
    void use_history_buffer(uint8_t* bytes, std::size_t capacity);

    // Whether the last converted frame started from a cleared history.
    bool history_was_cleared() const { return cleared_last_; }
    fast::SimdLevel level() const { return level_; }

  private:
    bool prepare_history(int32_t width, int32_t height, uint32_t method);

    fast::SimdLevel level_;
    bool clear_on_switch_ = true;
    bool pending_clear_ = false;
    bool cleared_last_ = false;
    bool has_previous_ = false;
    uint32_t previous_method_ = 0;
    int32_t width_ = 0, height_ = 0;
    struct History;
    std::unique_ptr<History> history_;
};

}  // namespace quarv
