// kuvenvrc: read, write, read again. The models must come back the same (as
// the file of their own settings shows them), every foreign line must
// survive, and a second write must change nothing.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "fuzz/files_support.h"

#include "envutil/core/models.h"
#include "envutil/core/record.h"
#include "envutil/files/kuvenvrc.h"

using namespace kuv;
using namespace kuv::env;

namespace {

// The models as a new file written from them alone.
std::string models_of(EnvUtilRecord *r) {
    return kuvenvrc_merge(r, "", "kuvenvrc");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string in(reinterpret_cast<const char *>(data), size);
    EnvUtilRecord a;
    kuvenvrc_parse(&a, in);
    std::string first = kuvenvrc_merge(&a, in, "kuvenvrc");
    check_foreign_lines_kept(in, first, kuvenvrc_owns);

    EnvUtilRecord b;
    kuvenvrc_parse(&b, first);
    check_same("models", models_of(&a), models_of(&b));
    std::string second = kuvenvrc_merge(&b, first, "kuvenvrc");
    check_same("writes", first, second);

    // The resets read the same lines.
    kuvenvrc_defaults_henkan(&b, in);
    kuvenvrc_defaults_nyuryoku(&b, in);
    kuvenvrc_defaults_gakusyu(&b, in);
    return 0;
}
