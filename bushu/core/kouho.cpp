/*
 * Candidates lie in rows numbered from 1 by stroke count, and a flat index runs through them in
 * that order.
 */
#include "bushu/core/kouho.h"

#include <string.h>

namespace kuv::bushu {

void kouho_table::clear() {
    for (int i = 1; i <= kKouhoRows; ++i) {
        rows[i].reset();
        counts[i] = 0;
    }
    total = 0;
    nonempty = 0;
}

// Only adds to the totals, so call clear before refilling.
void kouho_table::set_row(int strokes, const kuv_wchar *chars, int n) {
    rows[strokes] = malloc_array<kuv_wchar>(static_cast<size_t>(n));
    memcpy(rows[strokes].get(), chars,
           sizeof(kuv_wchar) * static_cast<size_t>(n));
    counts[strokes] = n;
    total += n;
    ++nonempty;
}

const char *pickup_kouho(const kouho_table &t, int index) {
    static char text[1024];
    if (index < 0) {
        return nullptr;
    }
    int before = 0;
    for (int i = 1; i <= kKouhoRows; ++i) {
        // With counts 3, 0, 5, index 4 passes the empty row and gives row 3's second character.
        if (index < before + t.counts[i]) {
            kuv_wchar one[2] = {t.rows[i].get()[index - before], 0};
            int n = ieuc_to_eeuc(text, sizeof text - 1, one, -1);
            text[n] = '\0';
            return text;
        }
        before += t.counts[i];
    }
    return nullptr;
}

} // namespace kuv::bushu
