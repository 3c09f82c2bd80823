#pragma once

// What the stand-in logs of a property's data, without X, so that what
// another client may put there can be fuzzed.

#include <string_view>

#include "standin/orbim/jsonline.h"

namespace kuv::standin::orbim {

// The radical tool's answer property.
constexpr const char *kBushuAnswer = "_BUSHU_START_PRO_OK";

// Adds the data of property name to line: format-32 data (n longs, as Xlib
// hands it over) as "words", format 16 (n shorts) as "units", format 8 (n
// bytes) as "hex", and for the radical tool's answer also its 16-bit units
// and their text.
void describe_property_data(JsonLine &line, std::string_view name, int format,
                            const unsigned char *data, unsigned long n);

} // namespace kuv::standin::orbim
