#include "standin/orbim/props.h"

#include <cstring>
#include <string>
#include <vector>

#include "common/base/euc_utf8.h"
#include "common/base/kuv_str.h"

namespace kuv::standin::orbim {

namespace {

// The answer holds 16-bit units of the internal code in the tool's byte
// order (ours: same machine), two bytes each, without a terminator. The log
// gets the units and the text they make.
void log_bushu_answer(JsonLine &line, const unsigned char *data,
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

} // namespace

void describe_property_data(JsonLine &line, std::string_view name, int format,
                            const unsigned char *data, unsigned long n) {
    if (format == 32) {
        auto *l = reinterpret_cast<const long *>(data);
        line.nums("words", {l, n});
    } else if (format == 16) {
        auto *s = reinterpret_cast<const short *>(data);
        std::vector<long> values(s, s + n);
        line.nums("units", values);
    } else if (format == 8) {
        line.hex("hex", {data, n});
        if (name == kBushuAnswer) {
            log_bushu_answer(line, data, n);
        }
    }
}

} // namespace kuv::standin::orbim
