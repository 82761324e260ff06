#include "engine/method_table.h"

#include "engine/fast/fast.h"
#include "engine/reference/reference.h"

namespace quarv {

namespace {

// The list's indices count 0, 1, 2, ... in the list's order, so that a
// method's index is its position in every table made from the list.
constexpr bool indices_follow_list_order() {
    constexpr int indices[] = {
#define QUARV_METHOD(index, name, column, label, family, auto_for) index,
#include "engine/method_list.inc"
#undef QUARV_METHOD
    };
    for (int i = 0; i < kMethodCount; ++i)
        if (indices[i] != i) return false;
    return true;
}
static_assert(indices_follow_list_order(), "method_list.inc: indices out of order");

// Auto has exactly one method for each kind of frame.
constexpr bool one_auto_method_per_kind() {
    for (int kind = 0; kind < kFrameKindCount; ++kind) {
        int count = 0;
        for (const MethodDescription& m : kMethodDescriptions) count += m.auto_for == kind;
        if (count != 1) return false;
    }
    return true;
}
static_assert(one_auto_method_per_kind(), "method_list.inc: auto needs one method per frame kind");

}  // namespace

const KernelTable ReferenceMethodTable = {
#define QUARV_METHOD(index, name, column, label, family, auto_for) reference::convert_##name,
#include "engine/method_list.inc"
#undef QUARV_METHOD
};

namespace reference {
LayoutKernel* layout_kernel(uint32_t method) {
    static constexpr LayoutKernel* kLayoutKernels[] = {
#define QUARV_METHOD(index, name, column, label, family, auto_for) layout_##name,
#include "engine/method_list.inc"
#undef QUARV_METHOD
    };
    return kLayoutKernels[method];
}
}  // namespace reference

const KernelTable& BestMethodTable::table() {
    return fast::kernel_table(fast::best_simd_level());
}

const char* frame_kind_name(FrameKind kind) {
    switch (kind) {
        case FrameKind::progressive:
            return "progressive";
        case FrameKind::interlaced:
            return "interlaced";
        case FrameKind::unknown:
            break;
    }
    return "unknown";
}

int find_method(std::string_view name) {
    constexpr std::string_view prefix = "convert_";
    if (name.substr(0, prefix.size()) == prefix) name.remove_prefix(prefix.size());
    for (int i = 0; i < kMethodCount; ++i) {
        if (name == kMethodDescriptions[i].name) return i;
    }
    return -1;
}

}  // namespace quarv
