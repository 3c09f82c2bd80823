#include "fuzz/files_support.h"

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>

#include "envutil/files/line_reader.h"

using namespace kuv;
using namespace kuv::env;

void check_foreign_lines_kept(std::string_view in, std::string_view out,
                              bool (*owned)(std::string_view text)) {
    std::size_t at = 0;
    for (std::size_t from = 0; from < in.size();) {
        std::size_t lf = in.find('\n', from);
        std::size_t end = lf == std::string_view::npos ? in.size() : lf + 1;
        std::string_view raw = in.substr(from, end - from);
        from = end;
        // A physical line is the writer's when the line the reader reads
        // from its start is (a line the reader cut goes by its first
        // piece, as a whole).
        EnvLineReader rd(in.substr(raw.data() - in.data()));
        EnvLine ln;
        rd.next(ln);
        if (owned(ln.text) || owned(first_text(ln))) {
            continue;
        }
        // The last line may get a line feed (or, after a backslash, a
        // blank before it); the rest of its bytes stay.
        if (end == in.size()) {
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
