// The conversion methods, in the order of the settings' method index
// (which is also the position of the method's button on the property page),
// all made from the one list in method_list.inc.
#pragma once

#include <array>
#include <cstdint>
#include <cstddef>
#include <iterator>
#include <string_view>

#include "engine/frame_contract.h"

namespace quarv {

// How a method makes a row's chroma.
enum class MethodFamily {
    samples,         // fixed weights of one to six chroma lines
    luma_guided,     // two lines blended by a weight the luma around each pair picks
    field_adaptive,  // per pair, within the field or across the fields, from the
                     // frame and the previous one: keeps history, reads the
                     // thresholds and the display mode
};

// What a stream says of a frame's interlacing; "auto" picks a method for each.
enum class FrameKind { progressive, interlaced, unknown };
constexpr int kFrameKindCount = 3;
// "progressive", "interlaced", "unknown".
const char* frame_kind_name(FrameKind kind);

struct MethodDescription {
    const char* name;    // the kernel's name without "convert_", e.g. "i_2s_f_adapt_alt"
    const char* column;  // "Progressive" or "Interlaced"
    const char* label;   // the page's label, e.g. "2s+f_adapt(alt)"
    MethodFamily family;
    int auto_for;  // the FrameKind for which auto picks this method, or -1

    constexpr bool keeps_history() const { return family == MethodFamily::field_adaptive; }
    // Whether the thresholds and the display mode mean anything to the method.
    constexpr bool reads_detection_settings() const {
        return family == MethodFamily::field_adaptive;
    }
};

namespace method_list_detail {
constexpr int progressive = int(FrameKind::progressive);
constexpr int interlaced = int(FrameKind::interlaced);
constexpr int unknown = int(FrameKind::unknown);
constexpr int none = -1;
constexpr MethodFamily samples = MethodFamily::samples;
constexpr MethodFamily luma_guided = MethodFamily::luma_guided;
constexpr MethodFamily field_adaptive = MethodFamily::field_adaptive;
}  // namespace method_list_detail

inline constexpr MethodDescription kMethodDescriptions[] = {
#define QUARV_METHOD(index, name, column, label, family, auto_for) \
    {#name, column, label, method_list_detail::family, method_list_detail::auto_for},
#include "engine/method_list.inc"
#undef QUARV_METHOD
};

constexpr int kMethodCount = int(std::size(kMethodDescriptions));

// Each method's index under its kernel's name: MethodIndex::i_2s_f_adapt_alt
// is 15.
enum class MethodIndex : int {
#define QUARV_METHOD(index, name, column, label, family, auto_for) name = index,
#include "engine/method_list.inc"
#undef QUARV_METHOD
};

// Whether a number names a method (0 .. kMethodCount - 1).
constexpr bool is_method(uint32_t method) {
    return method < uint32_t(kMethodCount);
}
constexpr const MethodDescription& method_description(uint32_t method) {
    return kMethodDescriptions[method];
}
constexpr bool keeps_history(uint32_t method) {
    return is_method(method) && kMethodDescriptions[method].keeps_history();
}

// The method "auto" picks for a frame of this kind: the list's one method
// marked for it.
constexpr uint32_t auto_method(FrameKind kind) {
    for (int m = 0; m < int(std::size(kMethodDescriptions)); ++m)
        if (kMethodDescriptions[m].auto_for == int(kind)) return uint32_t(m);
    return 0;
}

// Index of the method with this name (with or without the "convert_" prefix), or -1.
int find_method(std::string_view name);

// One kernel per method, indexed by the method.
using KernelTable = std::array<ConversionMethod, kMethodCount>;

// The straightforward kernels, kept as the definition of every method's
// output; also the kernels of the portable level.
extern const KernelTable ReferenceMethodTable;

// The table the conversion step calls through: MethodTable[method] is the
// method's kernel at the widest instruction-set level this processor runs
// (fast/fast.h gives every level's table). The level is found from the
// processor on first use, as a function-local static, so that any thread or
// static initialiser may be the first to ask.
struct BestMethodTable {
    ConversionMethod operator[](std::size_t method) const { return table()[method]; }
    operator const KernelTable&() const { return table(); }
    static const KernelTable& table();
};
inline constexpr BestMethodTable MethodTable{};

}  // namespace quarv
