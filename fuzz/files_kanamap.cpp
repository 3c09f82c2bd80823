// The romaji table file: read, write, read again. What the writer wrote
// reads back as the same table and tch line, and a second write of it is
// the same file, except for entries that the format cannot hold (a romaji
// that begins with ";", or a "(" in either text, which a template made).
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "fuzz/files_support.h"

#include "envutil/files/kanamap.h"

using namespace kuv;
using namespace kuv::env;

namespace {

bool writable(const RkEntry &e) {
    return !e.romaji.empty() && e.romaji[0] != ';' &&
           e.romaji.find('(') == std::string::npos &&
           e.kana.find('(') == std::string::npos;
}

std::string dump(const RkTable &t) {
    std::string s;
    for (const RkEntry &e : t) {
        s += e.romaji + "\t" + e.kana + "\n";
    }
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string in(reinterpret_cast<const char *>(data), size);
    KanamapRead a = kanamap_parse(in, true);
    if (a.table.size() > kRkhyoMax) {
        abort();
    }
    RkTable kept;
    for (const RkEntry &e : a.table) {
        if (e.romaji.empty() || e.romaji.size() > kRkTextMax ||
            e.kana.empty() || e.kana.size() > kRkTextMax) {
            fprintf(stderr, "bad entry [%s] [%s]\n", e.romaji.c_str(),
                    e.kana.c_str());
            abort();
        }
        if (writable(e)) {
            kept.push_back(e);
        }
    }
    std::string first = kanamap_merge(a.table, a.tch_line, "KANAMAP", in);
    KanamapRead b = kanamap_parse(first, false);
    check_same("tables", dump(kept), dump(b.table));
    std::string tch = a.tch_line;
    if (!tch.empty() && tch.back() != '\n') {
        tch += '\n';
    }
    if (!a.table.empty()) {
        check_same("tch lines", tch, b.tch_line);
    }
    if (kept.size() == a.table.size()) {
        check_same("writes", first,
                   kanamap_merge(b.table, b.tch_line, "KANAMAP", first));
    }
    return 0;
}
