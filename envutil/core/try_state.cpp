#include "envutil/core/try_state.h"

#include <stdlib.h>

#include <filesystem>

#include <sys/stat.h>

#include "common/base/handle.h"
#include "common/base/kuv_root.h"
#include "envutil/core/settings.h"

namespace kuv::env {

namespace {

// The directory of the last Try, removed when the program ends.
std::string at_exit_dir;

void remove_at_exit() {
    if (!at_exit_dir.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(at_exit_dir, ec);
    }
}

} // namespace

void TryState::clear() {
    test_fikuv = 0;
    if (test_keystyle == 1) {
        ky_orbim.reset();
        test_keystyle = 0;
    }
    test_rkstyle = 0;
}

void TryState::remove_dir() {
    if (!dir_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
        if (dir_ == at_exit_dir) {
            at_exit_dir.clear();
        }
        dir_.clear();
    }
}

bool TryState::make_dir() {
    remove_dir();
    std::string tmpl = kuv_rooted("/tmp/") + "kuvtryXXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr) {
        return false;
    }
    dir_ = tmpl + "/";
    static bool registered = std::atexit(remove_at_exit) == 0;
    (void)registered;
    at_exit_dir = dir_;
    return true;
}

bool TryState::make_mode_file(std::string &path) const {
    if (dir_.empty()) {
        return false;
    }
    std::string tmpl = dir_ + "tmpXXXXXX";
    kuv::UniqueFd fd(mkstemp(tmpl.data()));
    if (!fd || fchmod(fd.get(), 0644) != 0) {
        return false;
    }
    path = tmpl;
    return true;
}

} // namespace kuv::env
