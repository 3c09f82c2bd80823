// The Shift_JIS readers, with the room taken from the first byte, and the
// way back out through the EUC and JIS writers.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <vector>

#include "common/base/kuv_code.h"

using namespace kuv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const int room = data[0] & 0x1F;
    const char *in = reinterpret_cast<const char *>(data + 1);
    const int n = static_cast<int>(size - 1);
    kuv_code_reset_state();

    std::vector<char> euc(2 * size + 1);
    int bytes = sjis_to_eujis(euc.data(), -1, in, n);
    if (bytes < 0 || static_cast<size_t>(bytes) > 2 * size) {
        abort();
    }
    std::vector<char> small(room);
    if (sjis_to_eujis(small.data(), room, in, n) > room) {
        abort();
    }

    std::vector<kuv_wchar> units(size + 1);
    int got = sjis_to_iujis(units.data(), -1, in, n) / 2;
    std::vector<kuv_wchar> few(room);
    if (sjis_to_iujis(few.data(), room, in, n) / 2 > room) {
        abort();
    }

    // Reading and writing back give the same bytes for every input that
    // the writer can express.
    std::vector<char> back(2 * size + 1);
    int out = iujis_to_sjis(back.data(), -1, units.data(), got);
    std::vector<char> back2(2 * size + 1);
    int out2 = eujis_to_sjis(back2.data(), -1, euc.data(), bytes);
    if (out != out2 ||
        !std::equal(back.begin(), back.begin() + out, back2.begin())) {
        abort();
    }

    std::vector<char> jis(8 * size + 16);
    sjis_to_jis8(jis.data(), static_cast<int>(jis.size()), in, n);
    std::vector<char> tiny(room);
    if (sjis_to_jis8(tiny.data(), room, in, n) > room) {
        abort();
    }
    return 0;
}
