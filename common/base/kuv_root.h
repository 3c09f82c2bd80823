#pragma once

#include <string>
#include <string_view>

namespace kuv {

// Every fixed absolute path the programs own (the library and configuration
// trees, the conversion server's Unix socket, the temporary files of Try and
// the user's home directory from the user database) is taken relative to the
// directory named by the environment variable KUV7_ROOT when it is set and not
// empty, as if that directory were "/". Tests and demos use it to stay out of
// the real trees and the real home; unset, the paths are exactly the built-in
// ones.

// The relocation prefix without a trailing "/", or "" when none is set.
std::string kuv_root();

// abs_path (which begins with "/") under the relocation prefix.
std::string kuv_rooted(std::string_view abs_path);

// The library tree ("/usr/local/lib/kuv7" by default) and the configuration
// tree
// ("/usr/local/etc/kuv7"), without a trailing "/".
std::string kuv_lib_tree();
std::string kuv_etc_tree();

// The conversion server's Unix-domain socket, "/tmp/kd_sockV7=" by default.
std::string kuv_socket_path();

} // namespace kuv
