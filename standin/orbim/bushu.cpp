// The radical tool's side of the stand-in: how its answer is logged.
#include <cstring>
#include <string>
#include <vector>

#include "common/eucutf8.h"
#include "common/kuvstr.h"
#include "standin/orbim/standin.h"

namespace orbim_standin {

// The answer holds 16-bit units of the internal code in the tool's byte
// order (ours: same machine), two bytes each, without a terminator. The log
// gets the units and the text they make.
void Server::log_bushu_answer(JsonLine &line, const unsigned char *data,
                              unsigned long n) {
    std::vector<kuv_wchar> units(n / 2 + 1, 0);
    std::memcpy(units.data(), data, n / 2 * 2);
    std::vector<long> numbers(units.begin(), units.end() - 1);
    line.nums("units", numbers);
    std::string euc(4 * units.size() + 1, '\0');
    euc.resize(static_cast<size_t>(kuv_sStrncpy(
        euc.data(), static_cast<int>(euc.size()) - 1, units.data(), -1)));
    line.str("text", euc_to_utf8_lossy(euc));
    if (n % 2 != 0) {
        line.flag("odd", true);
    }
}

} // namespace orbim_standin
