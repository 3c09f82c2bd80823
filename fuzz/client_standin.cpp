// Arbitrary client bytes into the stand-in server, in pieces whose size the
// first byte picks, the way they arrive on a socket.

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/base/euc_utf8.h"
#include "standin/kotod/session.h"

using namespace kuv;

namespace {

// A data directory with a tiny dictionary and attached-word file.
const std::string &data_dir() {
    static std::string dir = [] {
        std::string tmpl =
            (std::filesystem::temp_directory_path() / "kotod-fuzz-XXXXXX")
                .string();
        if (mkdtemp(tmpl.data()) == nullptr) {
            abort();
        }
        std::filesystem::create_directories(tmpl + "/bushu");
        std::ofstream(tmpl + "/bushu/bushu.dic")
            << "#KUV7-BUSHU-DIC 1\n"
            << utf8_to_euc_lossy("nみず\t名詞\tみず\nnみず\t単漢字\t水\n"
                                 "水08\t単漢字\t河\n水08\t単漢字\t泳\n");
        std::ofstream(tmpl + "/bushu/bushu.fzk")
            << "#KUV7-FZK 1\n"
            << utf8_to_euc_lossy("の\t格助詞\n");
        std::ofstream(tmpl + "/bushu/bad.dic") << "not a dictionary\n";
        static std::string cleanup = tmpl;
        atexit([] { std::filesystem::remove_all(cleanup); });
        return tmpl;
    }();
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) {
        return 0;
    }
    size_t piece = data[0] % 32 + 1;
    kuv::standin::kotod::ServerState state(data_dir());
    kuv::standin::kotod::Session session(&state, "fuzz", false);
    for (size_t at = 1; at < size && !session.closing(); at += piece) {
        size_t n = std::min(piece, size - at);
        session.feed(
            std::string_view(reinterpret_cast<const char *>(data + at), n));
    }
    return 0;
}
