#include "engine/method_table.h"

#include "engine/fast/fast.h"
#include "engine/reference/reference.h"

namespace quarv {

namespace {

// The list's indices count 0, 1, 2, ... in the list's order, so that a
// method's index is its position in every table made from the list.
constexpr bool indices_follow_list_order() {
    constexpr int indices[] = {
#define QUARV_METHOD(index, name, column, label) index,
#include "engine/method_list.inc"
#undef QUARV_METHOD
    };
    for (int i = 0; i < kMethodCount; ++i)
        if (indices[i] != i) return false;
    return true;
}
static_assert(indices_follow_list_order(), "method_list.inc: indices out of order");

}  // namespace

const KernelTable ReferenceMethodTable = {
#define QUARV_METHOD(index, name, column, label) reference::convert_##name,
#include "engine/method_list.inc"
#undef QUARV_METHOD
};

const KernelTable& BestMethodTable::table() {
    return fast::kernel_table(fast::best_simd_level());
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
