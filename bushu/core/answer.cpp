#include "bushu/core/answer.h"

#include <stddef.h>

#include "common/base/kuv_str.h"

namespace kuv::bushu {

namespace {

// The text is converted in a buffer of this many units.
constexpr int kAnswerUnits = 1024;

} // namespace

std::vector<kuv_wchar> answer_units(const char *euc) {
    std::vector<kuv_wchar> units(kAnswerUnits);
    int n = kuv_Sstrncpy(units.data(), kAnswerUnits - 1,
                         euc != nullptr ? euc : "", -1);
    units.resize(static_cast<size_t>(n));
    return units;
}

} // namespace kuv::bushu
