// The kanjidic reader: the input is indexed as a whole file, then every line
// of it is parsed on its own, looked up in the index and made into the
// information line, which must be whole EUC-JP characters within its bound.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>
#include <string_view>

#include "bushu/core/kanjidic.h"

using namespace kuv::bushu;

namespace {

bool whole_euc(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        auto at = [&](size_t k) {
            return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0;
        };
        size_t n = 0;
        if (c >= 0x20 && c <= 0x7E) {
            n = 1;
        } else if (c >= 0xA1 && c <= 0xFE && at(1) >= 0xA1 && at(1) <= 0xFE) {
            n = 2;
        } else if (c == 0x8E && at(1) >= 0xA1 && at(1) <= 0xDF) {
            n = 2;
        } else if (c == 0x8F && at(1) >= 0xA1 && at(2) >= 0xA1 &&
                   at(1) <= 0xFE && at(2) <= 0xFE) {
            n = 3;
        }
        if (n == 0) {
            return false;
        }
        i += n;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string text(reinterpret_cast<const char *>(data), size);
    KanjiDic dic;
    size_t n = dic.build(text);
    size_t lines = 0, found = 0;
    std::string_view all(text);
    for (size_t start = 0; start < all.size();) {
        size_t nl = all.find('\n', start);
        size_t end = nl == std::string_view::npos ? all.size() : nl;
        std::string_view line = all.substr(start, end - start);
        start = end + 1;
        std::string key;
        KanjiInfo info;
        if (!parse_kanjidic_line(line, &key, &info)) {
            continue;
        }
        ++lines;
        std::string text_of_line = kanji_info_text(info);
        if (text_of_line.size() > kKanjiInfoMax || !whole_euc(text_of_line) ||
            info.on.size() > kKanjiInfoItems ||
            info.kun.size() > kKanjiInfoItems ||
            info.meanings.size() > kKanjiInfoItems) {
            abort();
        }
        KanjiInfo indexed;
        bool in_index = dic.find(key, &indexed);
        if (in_index) {
            ++found;
        } else if (line.size() <= kKanjidicLineMax) {
            abort(); // a line the reader takes is always found
        }
    }
    if (n > lines || found < n) {
        abort();
    }
    return 0;
}
