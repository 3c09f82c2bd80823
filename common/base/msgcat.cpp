#include "common/base/msgcat.h"

#include <stdio.h>
#include <string.h>

#include <limits>
#include <new>
#include <string>

#include "common/base/kuv_root.h"
#include "common/base/no_memory.h"
#include "common/base/whole_file.h"

namespace kuv {

namespace {

constexpr size_t line_size = 1024;

struct MessageLine {
    int32_t number;
    const char *text; // raw, escapes still in it
    size_t raw_length;
};

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// The leading decimal integer of a field, with an optional sign; no digits
// give 0. Wraps like the C library's atoi does on this platform.
int32_t field_number(const char *s, const char *end) {
    bool negative = false;
    if (s < end && (*s == '+' || *s == '-')) {
        negative = *s == '-';
        ++s;
    }
    uint32_t v = 0;
    for (; s < end && *s >= '0' && *s <= '9'; ++s) {
        v = v * 10 + static_cast<uint32_t>(*s - '0');
    }
    return static_cast<int32_t>(negative ? 0u - v : v);
}

bool parse_line(std::string_view piece, MessageLine *m) {
    if (piece.empty() || piece[0] == '#') {
        return false;
    }
    const char *line = piece.data();
    const char *end = line + piece.size();
    const char *blank = line;
    while (blank < end && !is_blank(*blank)) {
        ++blank;
    }
    if (blank == end) {
        return false;
    }
    const char *text = blank;
    while (text < end && is_blank(*text)) {
        ++text;
    }
    if (text == end) {
        return false; // blanks and then nothing, not even a newline
    }
    m->number = field_number(line, blank);
    m->text = text;
    m->raw_length = static_cast<size_t>(end - text);
    return true;
}

// Undoes the escapes of a raw text into out (which has room for the raw
// length plus a NUL); returns the length written, NUL excluded.
size_t unescape(const char *raw, size_t len, char *out) {
    const char *end = raw + len;
    char *o = out;
    for (const char *p = raw; p < end; ++p) {
        char c = *p;
        if (c == '\n') {
            break;
        }
        if (c == '\\') {
            if (++p == end) {
                break; // a backslash that a cut piece leaves at its end
            }
            switch (*p) {
            case '0':
                *o = '\0';
                return static_cast<size_t>(o - out);
            case 'b':
                c = '\b';
                break;
            case 'f':
                c = '\f';
                break;
            case 'n':
                c = '\n';
                break;
            case 'r':
                c = '\r';
                break;
            case 't':
                c = '\t';
                break;
            case 'v':
                c = '\v';
                break;
            default:
                c = *p;
                break;
            }
        }
        *o++ = c;
    }
    *o = '\0';
    return static_cast<size_t>(o - out);
}

std::string message_path(const char *name) {
    char path[line_size];
    if (name != nullptr && name[0] == '/') {
        snprintf(path, sizeof path, "%s", name);
    } else {
        snprintf(path, sizeof path, "%s%s/%s", kuv_lib_tree().c_str(), "/msg",
                 name != nullptr ? name : "");
    }
    return path;
}

char fallback[256];

} // namespace

MsgCatalogue *msg_open(const char *name) {
    std::unique_ptr<MsgCatalogue> cat(kuv::new_or_null<MsgCatalogue>());
    if (!cat) {
        return nullptr;
    }
    // Anything but a regular file of bounded size is a file that cannot be
    // read: no messages.
    std::string file;
    try {
        if (read_whole_file(message_path(name), file) != ReadResult::ok) {
            return cat.release();
        }
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
    TextPieces pieces(file);

    std::string_view piece;
    MessageLine m;
    size_t count = 0, total = 0;
    while (pieces.next(piece)) {
        if (parse_line(piece, &m) &&
            count < static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
            ++count;
            // The raw length holds the text's NUL only where a newline
            // ends it; a cut piece or an unterminated last line needs one
            // byte more.
            total += m.raw_length + (piece.back() == '\n' ? 0 : 1);
        }
    }

    pieces.rewind();
    const size_t array_bytes = count * sizeof(MsgEntry);
    const size_t block_bytes = array_bytes + total + 1;
    cat->block.reset(kuv::new_array_or_null<unsigned char>(block_bytes));
    if (!cat->block) {
        return nullptr;
    }
    auto *entries = reinterpret_cast<MsgEntry *>(cat->block.get());
    char *texts = reinterpret_cast<char *>(cat->block.get() + array_bytes);
    char *texts_end = reinterpret_cast<char *>(cat->block.get() + block_bytes);

    // Never more entries or text than the block was sized for.
    size_t stored = 0;
    char work[line_size];
    while (stored < count && pieces.next(piece)) {
        if (!parse_line(piece, &m)) {
            continue;
        }
        size_t n = unescape(m.text, m.raw_length, work);
        if (n + 1 > static_cast<size_t>(texts_end - texts)) {
            break;
        }
        memcpy(texts, work, n + 1);
        new (&entries[stored]) MsgEntry{m.number, texts};
        texts += n + 1;
        ++stored;
    }
    cat->entries = entries;
    cat->count = static_cast<int32_t>(stored);
    return cat.release();
}

const char *msg_get(const MsgCatalogue *cat, int number, const char *def) {
    if (cat != nullptr && cat->entries != nullptr && cat->count > 0) {
        int32_t low = 0, high = cat->count - 1;
        while (low <= high) {
            int32_t mid = low + (high - low) / 2;
            const MsgEntry &e = cat->entries[mid];
            if (number == e.number) {
                return e.text;
            }
            if (number < e.number) {
                high = mid - 1;
            } else {
                low = mid + 1;
            }
        }
    }
    if (def != nullptr && *def != '\0') {
        return def;
    }
    snprintf(fallback, sizeof fallback, "mes_id = %d: %s", number,
             "Message not found.\n");
    return fallback;
}

void msg_close(MsgCatalogue *cat) {
    delete cat;
}

} // namespace kuv
