// What another X client can put on the root window for the utility: the
// first byte picks the record (the rest as 32-bit words, as Xlib hands
// format-32 data over) or the key property (the rest as bytes).
#include <stddef.h>
#include <stdint.h>

#include <cstring>
#include <vector>

#include "envutil/link/wire/wire.h"

using namespace kuv;
using namespace kuv::env;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const uint8_t *rest = data + 1;
    size_t n = size - 1;
    if (data[0] & 1) {
        std::vector<long> words(n / 4);
        for (size_t i = 0; i < words.size(); ++i) {
            int32_t w;
            std::memcpy(&w, rest + 4 * i, 4);
            // Either extension, as Xlib builds differ.
            words[i] = (data[0] & 2) ? static_cast<long>(w)
                                     : static_cast<long>(uint32_t(w));
        }
        if (auto r = orbimlink::decode_fikuv(words)) {
            auto out = r->outgoing();
            if (r->lengths.size() * 2 + 37 != words.size() ||
                out[35] != r->fuzoku) {
                __builtin_trap();
            }
        }
    } else if (auto k = orbimlink::decode_key_property({rest, n})) {
        size_t bytes = 0;
        for (const auto &t : k->texts) {
            bytes += t.size() + 1;
        }
        // Every text and its separator came from the input.
        if (bytes > n - 2 + 1) {
            __builtin_trap();
        }
    }
    return 0;
}
