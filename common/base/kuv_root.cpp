/*
 * Builds absolute paths by prepending a prefix taken from KUV7_ROOT, read from the environment
 * again on each call.
 */
#include "common/base/kuv_root.h"

#include <stdlib.h>

namespace kuv {

std::string kuv_root() {
    const char *root = getenv("KUV7_ROOT");
    if (root == nullptr || *root == '\0') {
        return {};
    }
    std::string r(root);
    // "/a//" becomes "/a"; "//" stops at "/", which then yields "", so joined paths don't begin
    // "//".
    while (r.size() > 1 && r.back() == '/') {
        r.pop_back();
    }
    return r == "/" ? std::string() : r;
}

std::string kuv_rooted(std::string_view abs_path) {
    std::string r = kuv_root();
    r.append(abs_path);
    return r;
}

std::string kuv_lib_tree() {
    return kuv_rooted(KUV_LIBDIR);
}

std::string kuv_etc_tree() {
    return kuv_rooted(KUV_ETCDIR);
}

std::string kuv_socket_path() {
    return kuv_rooted("/tmp/kd_sockV7=");
}

} // namespace kuv
