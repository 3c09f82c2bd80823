#pragma once

// The online help's file of topics, without the toolkit: where a help file
// lives, and the reader that turns it into topics. The viewer
// (common/gtk/help_view.h) shows them.
//
// The file is EUC-JP text, read in line pieces of at most 1023 bytes:
//
//   ...anything...
//   Kuv7 helpfile              identification, exactly this line
//   ...anything...
//   %%title                    the file's title
//   ...lines that begin with neither "#" nor "%"...
//   #KEY                       a topic: its key,
//   %label                     its name in the contents,
//                              (blank lines before the body are dropped)
//   body lines...              its text, up to the next "#" line or the end

#include <string>
#include <string_view>
#include <vector>

namespace kuv {

struct HelpTopic {
    std::string key;   // what kuv_onlinehelp_open looks for
    std::string label; // the name shown in the contents and the topic entry
    std::string body;  // the lines with their line feeds
};

struct HelpFile {
    std::string title;
    std::vector<HelpTopic> topics; // in file order: position = list row
};

enum class HelpParse {
    ok,
    broken,  // the file is malformed and the user is told so
    quiet,   // the load fails without a message
    missing, // no help file that could be read (help_file_read only)
};

// "<library tree>/man/<name>", cut to 1023 bytes.
std::string help_file_path(const char *name);

// Reads a help file's text into out (which is cleared first). On any
// result but ok, out holds no topics.
HelpParse help_file_parse(std::string_view text, HelpFile &out);

// The help file at path through the guarded reader: anything but a regular
// file of at most 16 MiB is missing, as a file that is not there.
HelpParse help_file_read(const std::string &path, HelpFile &out);

// The first topic whose key is key, and its position in *row; nullptr (and
// *row untouched) when there is none.
const HelpTopic *help_find_topic(const HelpFile &file, std::string_view key,
                                 int *row);

} // namespace kuv
