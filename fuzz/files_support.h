#pragma once

// What the settings-file fuzzers check after every write.

#include <string>
#include <string_view>

// Every physical line that owned() does not claim (as the line the reader
// reads from its start, or as its first piece) comes out of the writer with
// all its bytes and in its order; aborts otherwise.
void check_foreign_lines_kept(std::string_view in, std::string_view out,
                              bool (*owned)(std::string_view text));

// Aborts with both texts on stderr when they differ.
void check_same(const std::string &what, std::string_view a,
                std::string_view b);
