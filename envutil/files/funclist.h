#pragma once

// The functions a key can be bound to, in the order of the key files'
// binding tables and of the customize dialog's list.

#include <string_view>

namespace kuv::env {

// One bindable function: keyword of the key files, label, and the digits of
// the input modes it works in (0 after conversion, 1 before, 2 clause
// operations, 3 nothing entered, 4 candidate selection, 5 easy input).
struct FuncEntry {
    const char *keyword;
    const char *label;
    const char *modes;
};
inline constexpr int kFuncCount = 147;
// The 147 functions in their order, then an entry whose keyword is null.
// Labels repeat: a function is found by its position or keyword.
extern const FuncEntry funclist[kFuncCount + 1];

// The position of a keyword in funclist, or -1.
int func_index(std::string_view keyword);

} // namespace kuv::env
