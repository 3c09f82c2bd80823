/*
 * Builds the header text in one place, so the stream version writes exactly the bytes the
 * appending version adds.
 */
#include "envutil/files/header.h"

namespace kuv::env {

void x_envfile_output_head(std::string &out, std::string_view name) {
    out += ";;\n;; ";
    out.append(name);
    out += " : created by envutil \n;;\n";
}

void x_envfile_output_head(FILE *fp, const char *name) {
    std::string head;
    x_envfile_output_head(head, name);
    fputs(head.c_str(), fp);
}

} // namespace kuv::env
