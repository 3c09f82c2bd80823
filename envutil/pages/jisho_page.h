#pragma once

// The dictionary page: the setdic list of kuvenvrc, its attached-word file
// and creation word, the Add and Change dialog and its browse buttons.

#include <string>
#include <string_view>

namespace kuv::env {

struct EnvUtilRecord;

// Makes the page model, stores it in the record and appends the page.
void make_jisho_page(EnvUtilRecord *r);

// Resets the page to the installed kuvenvrc: 0, or -1 after the message
// naming the file that could not be read (the page is then unchanged).
int do_first_jisho_page(EnvUtilRecord *r);

// What a browsed path becomes in the entries. A dictionary or attached-word
// file: the path relative to the server's dictionary directory when it lies
// below it, else the path. A frequency file below that directory's
// "usr/<login name>/": "usr/@USR/" and the rest, which names the same file
// for any user; else the path. login is the user's login name.
std::string dic_file_text(std::string_view path);
std::string freq_file_text(std::string_view path, std::string_view login);

} // namespace kuv::env
