/*
 * Turns a help file into a title and a list of topics, and looks topics up by key. The path is
 * read whole into memory, then a single forward pass over its line pieces fills the result, with
 * the first character of a piece deciding what it is. The pass writes straight into the caller's
 * object, so the entry point around it clears that object again on failure.
 */
#include "common/base/help_file.h"

#include <stdio.h>

#include <new>

#include "common/base/kuv_root.h"
#include "common/base/whole_file.h"

namespace kuv {

namespace {

constexpr size_t line_size = 1024;

// One line of the file, or the next 1023 bytes of a longer one, as fgets
// gives it; the bytes after a NUL are never looked at.
class Reader {
public:
    // Keeps only a view: the text must outlive the reader. What the parser stores are copies.
    explicit Reader(std::string_view text) : pieces_(text) {}

    bool next() { return pieces_.next(piece_); }
    // The piece as read, line feed included.
    std::string_view piece() const { return piece_; }
    // The piece without its line feed.
    std::string_view text() const {
        std::string_view t = piece_;
        if (!t.empty() && t.back() == '\n') {
            t.remove_suffix(1);
        }
        return t;
    }
    // Tests pieces, not lines, so a "#" or "%" that opens the continuation of an overlong line
    // counts as a marker too.
    bool begins_with(char c) const { return !piece_.empty() && piece_[0] == c; }

private:
    TextPieces pieces_;
    std::string_view piece_;
};

HelpParse parse(Reader &in, HelpFile &out) {
    do {
        if (!in.next()) {
            return HelpParse::broken;
        }
    } while (in.text() != "Kuv7 helpfile");

    do {
        if (!in.next()) {
            return HelpParse::broken;
        }
    } while (!in.text().starts_with("%%"));
    out.title = in.text().substr(2);
    if (out.title.empty()) {
        return HelpParse::broken;
    }

    // The first key line; each later one ends the body before it.
    for (;;) {
        if (!in.next()) {
            return HelpParse::broken;
        }
        if (in.begins_with('%')) {
            return HelpParse::quiet;
        }
        if (in.begins_with('#')) {
            break;
        }
    }

    // Each round starts with the current piece on a "#" line, left there by the loop above or by
    // the body loop below.
    for (;;) {
        // The reference holds only until the next emplace_back may move the topics, so each round
        // takes a new one.
        HelpTopic &topic = out.topics.emplace_back();
        topic.key = in.text().substr(1);
        for (;;) {
            if (!in.next()) {
                return HelpParse::broken;
            }
            if (in.begins_with('#')) {
                return HelpParse::quiet;
            }
            if (in.begins_with('%')) {
                break;
            }
        }
        topic.label = in.text().substr(1);

        bool has_line = false;
        for (;;) {
            if (!in.next()) {
                // Even a topic with no body yet is accepted here, while an empty one followed by
                // another "#" line is broken.
                return HelpParse::ok; // the last topic ends with the file
            }
            if (in.begins_with('#')) {
                if (!has_line) {
                    return HelpParse::broken;
                }
                break;
            }
            if (in.begins_with('%')) {
                return HelpParse::broken;
            }
            // Only leading blank lines are dropped; once a body line is stored, later blank ones
            // are kept.
            if (!has_line && in.text().empty()) {
                continue;
            }
            has_line = true;
            topic.body.append(in.piece());
        }
    }
}

} // namespace

std::string help_file_path(const char *name) {
    char path[line_size];
    snprintf(path, sizeof path, "%s%s/%s", kuv_lib_tree().c_str(), "/man",
             name != nullptr ? name : "");
    return path;
}

HelpParse help_file_parse(std::string_view text, HelpFile &out) {
    out = HelpFile{};
    HelpParse result;
    try {
        Reader in(text);
        result = parse(in, out);
    } catch (const std::bad_alloc &) {
        result = HelpParse::quiet;
    }
    // A failure in the third topic would otherwise leave the title and two finished topics behind.
    if (result != HelpParse::ok) {
        out = HelpFile{};
    }
    return result;
}

HelpParse help_file_read(const std::string &path, HelpFile &out) {
    out = HelpFile{};
    std::string text;
    try {
        if (read_whole_file(path, text) != ReadResult::ok) {
            return HelpParse::missing;
        }
    } catch (const std::bad_alloc &) {
        return HelpParse::quiet;
    }
    return help_file_parse(text, out);
}

// Compares whole keys in file order, so a duplicate key further down is never reached. The pointer
// refers into file.topics and lasts only while that vector is unchanged.
const HelpTopic *help_find_topic(const HelpFile &file, std::string_view key,
                                 int *row) {
    for (size_t i = 0; i < file.topics.size(); ++i) {
        if (file.topics[i].key == key) {
            *row = static_cast<int>(i);
            return &file.topics[i];
        }
    }
    return nullptr;
}

} // namespace kuv
