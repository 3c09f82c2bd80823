#include "common/base/help_file.h"

#include <string.h>

#include <new>

#include "common/base/kuv_root.h"

namespace kuv {

namespace {

constexpr size_t line_size = 1024;

// One line of the file, or the next 1023 bytes of a longer one, as fgets
// gives it; the bytes after a NUL are never looked at.
class Reader {
public:
    explicit Reader(FILE *fp) : fp_(fp) {}

    bool next() {
        if (fgets(buf_, sizeof buf_, fp_) == nullptr) {
            return false;
        }
        len_ = strlen(buf_);
        return true;
    }
    // The piece as read, line feed included.
    std::string_view piece() const { return {buf_, len_}; }
    // The piece without its line feed.
    std::string_view text() const {
        std::string_view t = piece();
        if (!t.empty() && t.back() == '\n') {
            t.remove_suffix(1);
        }
        return t;
    }
    bool begins_with(char c) const { return len_ > 0 && buf_[0] == c; }

private:
    FILE *fp_;
    char buf_[line_size];
    size_t len_ = 0;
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

    for (;;) {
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

HelpParse help_file_parse(FILE *fp, HelpFile &out) {
    out = HelpFile{};
    HelpParse result;
    try {
        Reader in(fp);
        result = parse(in, out);
    } catch (const std::bad_alloc &) {
        result = HelpParse::quiet;
    }
    if (result != HelpParse::ok) {
        out = HelpFile{};
    }
    return result;
}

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
