// The message-file parser: the input is written to a file, loaded, and looked
// up at a few numbers and at every number it holds.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "common/base/msgcat.h"

using namespace kuv;

namespace {

const std::string &scratch_path() {
    static const std::string path = [] {
        char dir[] = "/tmp/kuvfuzz.XXXXXX";
        if (mkdtemp(dir) == nullptr) {
            abort();
        }
        static std::string d = dir;
        atexit([] {
            unlink((d + "/f.msg").c_str());
            rmdir(d.c_str());
        });
        return d + "/f.msg";
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string &path = scratch_path();
    FILE *f = fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return 0;
    }
    fwrite(data, 1, size, f);
    fclose(f);

    MsgCatalogue *cat = msg_open(path.c_str());
    if (cat == nullptr) {
        return 0;
    }
    if (cat->count > 0 && cat->entries == nullptr) {
        abort();
    }
    size_t total = 0;
    for (int32_t i = 0; i < cat->count; ++i) {
        const char *t = msg_get(cat, cat->entries[i].number, nullptr);
        total += strlen(t);
        if (strlen(cat->entries[i].text) > 1023) {
            abort(); // a text never outgrows its line piece
        }
    }
    for (int n : {-1, 0, 1, 32, 68, 12345}) {
        total += strlen(msg_get(cat, n, nullptr));
        total += strlen(msg_get(cat, n, ""));
    }
    msg_close(cat);
    return total == static_cast<size_t>(-1);
}
