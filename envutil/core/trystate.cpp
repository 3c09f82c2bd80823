#include "envutil/core/trystate.h"

#include <stdlib.h>

#include <filesystem>

#include <sys/stat.h>

#include "common/handle.h"
#include "common/kuvroot.h"
#include "envutil/core/settings.h"

void TryState::clear() {
    test_fikuv = 0;
    if (test_keystyle == 1) {
        ky_orbim.reset();
        test_keystyle = 0;
    }
    test_rkstyle = 0;
}

bool TryState::make_dir() {
    if (!dir_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
        dir_.clear();
    }
    std::string tmpl = kuv_rooted("/tmp/") + "kuvtryXXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr) {
        return false;
    }
    dir_ = tmpl + "/";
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
