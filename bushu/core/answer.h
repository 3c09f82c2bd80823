#pragma once

// What the answer property to orbim holds: the text's 16-bit units (the
// internal code) in this machine's byte order, two bytes a character, no
// terminator. Null is the empty answer of a cancel.

#include <vector>

#include "common/base/kuv_code.h"

namespace kuv::bushu {

std::vector<kuv_wchar> answer_units(const char *euc);

} // namespace kuv::bushu
