#pragma once

// The candidate table that a lookup fills and a viewer shows: one row of
// characters (internal code, one per candidate) for each stroke count.

#include <array>

#include "bushu/core/memory.h"
#include "common/base/kuv_code.h"

namespace kuv::bushu {

inline constexpr int kKouhoRows = 34; // stroke counts 1 to 34

struct kouho_table {
    // Indexed by stroke count; index 0 is unused.
    std::array<MallocPtr<kuv_wchar>, kKouhoRows + 1> rows;
    std::array<int, kKouhoRows + 1> counts{};
    int total = 0;
    int nonempty = 0; // rows that hold candidates; 0 is "no result"

    // Frees every row.
    void clear();
    // Stores n characters as the row of a stroke count (n > 0, the row
    // empty before) and counts them into the total.
    void set_row(int strokes, const kuv_wchar *chars, int n);
};

// EUC-JP text of the candidate at a flat index (row 1 first) in a static
// 1024-byte buffer, or null for a negative index or one beyond the total.
const char *pickup_kouho(const kouho_table &t, int index);

} // namespace kuv::bushu
