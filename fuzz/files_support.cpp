#include "fuzz/files_support.h"

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>

#include "envutil/files/linereader.h"

void check_foreign_lines_kept(std::string_view in, std::string_view out,
                              bool (*owned)(std::string_view text)) {
    EnvLineReader rd(in);
    EnvLine ln;
    std::size_t at = 0;
    while (rd.next(ln)) {
        // A line the reader cut goes by its first piece, as a whole.
        bool mine = !ln.text.empty() && owned(ln.text);
        const char *from = ln.raw.data();
        while (!ends_line(ln.raw) && rd.next(ln)) {
        }
        if (mine) {
            continue;
        }
        std::string_view raw(from, ln.raw.data() + ln.raw.size() - from);
        // The last line may get a line feed (or, after a backslash, a
        // blank before it); the rest of its bytes stay.
        if (raw.data() + raw.size() == in.data() + in.size()) {
            raw.remove_suffix(line_end(raw).size());
        }
        std::size_t found = out.find(raw, at);
        if (found == std::string_view::npos) {
            fprintf(stderr, "foreign line lost: [%.*s]\n",
                    static_cast<int>(raw.size()), raw.data());
            abort();
        }
        at = found + raw.size();
    }
}

void check_same(const std::string &what, std::string_view a,
                std::string_view b) {
    if (a == b) {
        return;
    }
    std::size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) {
        ++at;
    }
    std::size_t from = at > 80 ? at - 80 : 0;
    fprintf(stderr,
            "%s differ at byte %zu:\n--- first\n%.*s\n--- second\n%.*s\n",
            what.c_str(), at,
            static_cast<int>(std::min<std::size_t>(a.size() - from, 160)),
            a.data() + from,
            static_cast<int>(std::min<std::size_t>(b.size() - from, 160)),
            b.data() + from);
    abort();
}
