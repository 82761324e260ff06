// The conversion methods, in the order of the settings' method index
// (which is also the position of the method's button on the property page),
// all made from the one list in method_list.inc.
#pragma once

#include <array>
#include <cstddef>
#include <iterator>
#include <string_view>

#include "engine/frame_contract.h"

namespace quarv {

struct MethodDescription {
    const char* name;    // the kernel's name without "convert_", e.g. "i_2s_f_adapt_alt"
    const char* column;  // "Progressive" or "Interlaced"
    const char* label;   // the page's label, e.g. "2s+f_adapt(alt)"
};

inline constexpr MethodDescription kMethodDescriptions[] = {
#define QUARV_METHOD(index, name, column, label) {#name, column, label},
#include "engine/method_list.inc"
#undef QUARV_METHOD
};

constexpr int kMethodCount = int(std::size(kMethodDescriptions));

// Each method's index under its kernel's name: MethodIndex::i_2s_f_adapt_alt
// is 15.
enum class MethodIndex : int {
#define QUARV_METHOD(index, name, column, label) name = index,
#include "engine/method_list.inc"
#undef QUARV_METHOD
};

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
