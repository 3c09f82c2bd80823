// The EUC reader with small rooms and counts, and the writers fed with
// what it read. The first byte sets the room, the second the count.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/base/kuv_code.h"
#include "common/base/kuv_str.h"

using namespace kuv;

namespace {

// Well-formed EUC text made from the input: ASCII (ESC turned into 'x'),
// JIS X 0208, half-width katakana and JIS X 0212.
std::string well_formed(const uint8_t *data, size_t size) {
    std::string t;
    for (size_t i = 0; i < size; ++i) {
        const uint8_t b = data[i];
        const char cell = static_cast<char>(0xA1 + (b * 7) % 94);
        if (b < 0x80) {
            t.push_back(b == 0x1B ? 'x' : static_cast<char>(b));
        } else if (b < 0xE0) {
            t.push_back(static_cast<char>(0xA1 + b % 94));
            t.push_back(cell);
        } else if (b < 0xF8) {
            t.push_back('\x8e');
            t.push_back(static_cast<char>(0xA1 + b % 63));
        } else {
            t.push_back('\x8f');
            t.push_back(static_cast<char>(0xA1 + b % 94));
            t.push_back(cell);
        }
    }
    return t;
}

// The JIS writer fed in pieces (a character may be cut between two) reads
// back, through the JIS reader, as the text itself.
void jis_round_trip(const std::string &euc, unsigned step) {
    kuv_code_reset_state();
    std::string jis;
    std::vector<char> buf(8 * step + 16);
    for (size_t at = 0; at < euc.size(); at += step) {
        int len = static_cast<int>(std::min<size_t>(step, euc.size() - at));
        int n = eujis_to_jis8(buf.data(), -1, euc.data() + at, len);
        jis.append(buf.data(), n);
    }
    kuv_code_reset_state();
    std::vector<kuv_wchar> got(jis.size() + 1);
    int units =
        jis_to_iujis(got.data(), -1, jis.data(), static_cast<int>(jis.size())) /
        2;
    std::vector<kuv_wchar> want(euc.size() + 1);
    int wanted = eeuc_to_ieuc(want.data(), -1, euc.data(),
                              static_cast<int>(euc.size())) /
                 2;
    // A NUL ends the EUC reader but not the JIS one.
    if (wanted > units ||
        !std::equal(want.begin(), want.begin() + wanted, got.begin())) {
        abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2) {
        return 0;
    }
    const int room = data[0] & 0x0F;
    const int count = data[1] & 0x80 ? -1 : data[1] & 0x3F;
    // The reader stops at the NUL, so give it a terminated copy.
    std::string text(reinterpret_cast<const char *>(data + 2), size - 2);
    jis_round_trip(well_formed(data + 2, size - 2), (data[1] & 0x0F) + 1);
    kuv_code_reset_state();
    set_cswidth(0x221122);

    std::vector<kuv_wchar> small(room + 1);
    int got = eeuc_to_ieuc(small.data(), room, text.c_str(), count);
    if (got / 2 > room) {
        abort();
    }

    std::vector<kuv_wchar> all(text.size() + 1);
    int units = kuv_Sstrcpy(all.data(), text.c_str());
    if (static_cast<size_t>(units) > strlen(text.c_str())) {
        abort();
    }

    std::vector<char> euc(3 * (units + 1));
    int bytes = kuv_sStrcpy(euc.data(), all.data());
    if (bytes < 0 || static_cast<size_t>(bytes) > euc.size() - 1) {
        abort();
    }
    std::vector<char> few(room + 1);
    if (kuv_sStrncpy(few.data(), room, all.data(), -1) > room) {
        abort();
    }
    // What the reader produced reads back to the same units, unless it
    // made the unit 0xFFFF (from 0xFF 0xFF), which goes out as one byte.
    std::vector<kuv_wchar> again(units + 1);
    bool has_ffff = std::find(all.begin(), all.begin() + units, 0xFFFF) !=
                    all.begin() + units;
    if (has_ffff) {
        return 0;
    }
    if (kuv_Sstrcpy(again.data(), euc.data()) != units ||
        memcmp(again.data(), all.data(), units * sizeof(kuv_wchar)) != 0) {
        abort();
    }
    columnlen(text.c_str());
    columnlen_w(all.data());

    std::vector<char> jis(8 * text.size() + 16);
    eujis_to_jis8(jis.data(), room, text.data(), static_cast<int>(text.size()));
    eujis_to_jis8(jis.data(), static_cast<int>(jis.size()), text.data(),
                  static_cast<int>(text.size()));
    iujis_to_jis8(jis.data(), room, all.data(), units);
    std::vector<char> sjis(2 * text.size() + 1);
    eujis_to_sjis(sjis.data(), room, text.data(),
                  static_cast<int>(text.size()));
    iujis_to_sjis(sjis.data(), static_cast<int>(sjis.size()), all.data(),
                  units);
    return 0;
}
