// The help-file reader: the input is read as a help file, and every topic
// it gives is looked up by its key.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "common/base/help_file.h"

using namespace kuv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    HelpFile h;
    HelpParse r = help_file_parse(
        std::string_view(reinterpret_cast<const char *>(data), size), h);
    if (r != HelpParse::ok) {
        if (!h.topics.empty()) {
            abort(); // a failed load keeps nothing
        }
        return 0;
    }
    if (h.title.empty() || h.title.size() > 1021 || h.topics.empty()) {
        abort();
    }
    for (size_t i = 0; i < h.topics.size(); ++i) {
        int row = -1;
        const HelpTopic *t = help_find_topic(h, h.topics[i].key, &row);
        if (t == nullptr || row < 0 || static_cast<size_t>(row) > i ||
            t->key != h.topics[i].key) {
            abort();
        }
    }
    return 0;
}
