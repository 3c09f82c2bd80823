// The ISO-2022-JP reader over several calls, so that designations, shifts, a
// held escape and a held first byte cross call boundaries. The first byte
// picks the cut points and the room of each call.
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
    const unsigned plan = data[0];
    const char *in = reinterpret_cast<const char *>(data + 1);
    const size_t n = size - 1;
    kuv_code_reset_state();

    // One shot, then the same text in pieces: both must agree when the
    // room never runs out.
    std::vector<kuv_wchar> whole(n + 8);
    int whole_units =
        jis_to_iujis(whole.data(), -1, in, static_cast<int>(n)) / 2;
    if (whole_units < 0 || static_cast<size_t>(whole_units) > n + 4) {
        abort();
    }

    kuv_code_reset_state();
    std::vector<kuv_wchar> pieces;
    size_t step = (plan & 7) + 1;
    for (size_t at = 0; at < n; at += step) {
        size_t len = at + step <= n ? step : n - at;
        std::vector<kuv_wchar> out(len + 8);
        int got = jis_to_iujis(out.data(), -1, in + at, static_cast<int>(len));
        pieces.insert(pieces.end(), out.begin(), out.begin() + got / 2);
    }
    if (pieces.size() != static_cast<size_t>(whole_units) ||
        !std::equal(pieces.begin(), pieces.end(), whole.begin())) {
        abort();
    }

    // Small rooms: exactly that many units are writable.
    kuv_code_reset_state();
    int room = (plan >> 3) & 7;
    std::vector<kuv_wchar> small(room);
    int got = jis_to_iujis(small.data(), room, in, static_cast<int>(n));
    if (got / 2 > room) {
        abort();
    }

    // The two-step conversions through the scratch buffers.
    std::vector<char> euc(3 * 1000 + 8);
    jis_to_eujis(euc.data(), static_cast<int>(euc.size()), in,
                 static_cast<int>(n));
    jis_to_sjis(euc.data(), static_cast<int>(plan), in, static_cast<int>(n));
    return 0;
}
