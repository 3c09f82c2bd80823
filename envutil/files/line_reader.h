#pragma once

// The line rules every settings file of this family shares. A file is read in
// pieces of at most 1023 bytes (a longer line gives several pieces); a piece
// whose text ends in a backslash takes the next piece in place of the
// backslash, within the same 1024 bytes. A line ends in a line feed, or in a
// carriage return and a line feed. The writers walk the same lines (see
// copy_through), so that no byte of a line they do not own is lost.

#include <array>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "common/base/whole_file.h"

namespace kuv::env {

// Piece size: what a 1024-byte buffer holds besides its terminator.
inline constexpr std::size_t kPieceMax = 1023;

struct EnvLine {
    std::string text;       // joined text, first line end cut off
    std::string_view raw;   // every byte of the file that went into it
    std::string_view first; // the bytes of its first piece: raw's start
    // The text ends before the bytes of its last piece do: a NUL cut it.
    bool nul_cut = false;
};

class EnvLineReader {
public:
    explicit EnvLineReader(std::string_view file)
        : file_(file),
          has_nul_(std::memchr(file.data(), '\0', file.size()) != nullptr) {}
    // The next line, empty ones included; false at the end of the file.
    bool next(EnvLine &line);
    // The next line when it is one piece that is the whole physical line,
    // joined to nothing and without a NUL byte (most lines): its text, a
    // view of the file, and its bytes, as next would give them. Else false,
    // and the line is left for next.
    bool next_plain(std::string_view &text, std::string_view &raw);
    // The physical line goes on after line's first piece: it was cut.
    bool cut(const EnvLine &line) const;
    // Reads on after line's first piece, so that what was joined to it
    // comes again, as lines of their own.
    void back_to_continuation(const EnvLine &line);

private:
    std::string_view piece();
    std::string_view file_;
    std::size_t pos_ = 0;
    bool has_nul_; // a line without a NUL need not be looked at for one
};

// The line end that raw ends with: "\r\n", "\n" or none.
std::string_view line_end(std::string_view raw);

// The text of line's first piece by itself, before anything was joined to
// it: its physical line as the writers see it.
std::string_view first_text(const EnvLine &line);

// At most N blank-, tab- or line-feed-separated words of a text; words the
// text does not have are empty.
template <std::size_t N>
struct EnvTokens {
    std::array<std::string_view, N> t{};
    std::size_t count = 0;
    const std::string_view &operator[](std::size_t i) const { return t[i]; }
};

template <std::size_t N>
EnvTokens<N> env_split(std::string_view text) {
    EnvTokens<N> out;
    std::size_t i = 0;
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
    while (out.count < N) {
        while (i < text.size() && blank(text[i])) {
            ++i;
        }
        if (i >= text.size()) {
            break;
        }
        std::size_t start = i;
        while (i < text.size() && !blank(text[i])) {
            ++i;
        }
        out.t[out.count++] = text.substr(start, i - start);
    }
    return out;
}

// The same pieces without the backslash join, for the files that have none
// (the key files and the key-code table): at most 1023 bytes up to and with
// a line feed; the text ends at the line feed or, as a C string would, at a
// NUL byte.
class EnvPieceReader {
public:
    explicit EnvPieceReader(std::string_view file) : file_(file) {}
    // The next piece: its text and every byte of it. False at the end.
    bool next(std::string_view &text, std::string_view &raw);
    // Whether the piece last read ended its line (it had its line feed, or
    // the file ended there).
    bool line_ended() const {
        return pos_ >= file_.size() || file_[pos_ - 1] == '\n';
    }

private:
    std::string_view file_;
    std::size_t pos_ = 0;
};

// Every reader of a settings file reads through the guarded reader of
// common/base: regular files of at most 16 MiB.
using kuv::read_failure_text;
using kuv::read_whole_file;
using kuv::ReadResult;
inline constexpr std::size_t kSettingsFileMax = kuv::kWholeFileMax;

// The output of a copy-through writer: copied bytes and lines of its own.
class CopyOut {
public:
    explicit CopyOut(std::string start) : s_(std::move(start)) {}
    bool at_line_start() const { return s_.empty() || s_.back() == '\n'; }
    void copy(std::string_view raw) { s_.append(raw); }
    // Ends a copied line that stopped in the middle (a last line without
    // its line feed).
    void finish_line() {
        if (!at_line_start()) {
            s_ += '\n';
        }
    }
    // What the writer's own lines end with (the line they replace had it).
    void set_line_end(std::string_view eol) { eol_ = eol.empty() ? "\n" : eol; }
    // One line of the writer's own. One that ends in a backslash or a
    // carriage return gets a blank after it, so that it reads back the
    // same: no reader takes the next line as its continuation, or the
    // carriage return for a part of the line end.
    void line(std::string_view text) {
        finish_line();
        s_.append(text);
        if (!text.empty() && (text.back() == '\\' || text.back() == '\r')) {
            s_ += ' ';
        }
        s_.append(eol_);
    }
    // After the last line of the source: a copied line whose backslash
    // found nothing to join (the file ended there) must read the same with
    // lines appended after it. A blank after the backslash does that; when
    // bytes the reader does not see (after a NUL) follow the backslash, a
    // line that gives the joined text its backslash back does.
    // A carriage return that ends a copied last line needs a blank after
    // it the same way, or the line end we add would take it.
    void end_source(const EnvLine &last, bool copied) {
        bool dangling = copied && !last.text.empty() &&
                        last.text.back() == '\\' &&
                        last.text.size() < kPieceMax;
        if (!dangling) {
            if (copied && !last.raw.empty() && last.raw.back() == '\r') {
                s_ += ' ';
            }
            finish_line();
            return;
        }
        std::string eol(line_end(last.raw));
        s_.resize(s_.size() - eol.size());
        if (eol.empty()) {
            eol = "\n";
        }
        s_ += last.nul_cut ? eol + "\\ \n" : " " + eol;
    }
    std::string take() { return std::move(s_); }

private:
    std::string s_;
    std::string_view eol_ = "\n";
};

// True for a line the writers drop: the header of an earlier write.
inline bool is_old_header(std::string_view text) {
    return text.size() >= 2 && text[0] == ';' && text[1] == ';';
}

inline bool ends_line(std::string_view raw) {
    return !raw.empty() && raw.back() == '\n';
}

// True when the reader may cut a physical line of text into pieces: one is
// as long as a piece or longer, or a backslash joins one to the line before
// it (the join takes only what the buffer has room for).
inline bool has_cut_line(std::string_view text) {
    for (std::string_view join :
         {std::string_view("\\\n"), std::string_view("\\\r\n"),
          std::string_view("\\\0", 2)}) {
        if (text.find(join) != std::string_view::npos) {
            return true;
        }
    }
    for (std::size_t at = 0; at < text.size();) {
        std::size_t lf = text.find('\n', at);
        std::size_t end = lf == std::string_view::npos ? text.size() : lf;
        if (end - at >= kPieceMax) {
            return true;
        }
        at = end + 1;
    }
    return false;
}

// The walk of a copy-through writer over its source, as the reader reads
// it. key(text) is the setting a line of text is for, or -1 for a line of
// someone else's; own(key, text, whole) writes the setting's line(s) in
// place of its line, with text as the reader read it (whole: the text of
// every piece of a line the reader cut). Old headers are dropped.
// - Of a line of ours the writer replaces the first physical line, or, when
//   the reader cut it, the whole physical line. What the reader joined to
//   it is walked again, as lines of their own: each physical line is the
//   writer's by itself, and none that it does not own is lost.
// - Any other line is copied byte for byte with all that the reader joined
//   to it, and so is the rest of its physical line when the reader cut it:
//   whatever a later piece begins with, no part of that line is replaced.
//   The reader still takes a setting from such a piece: shadow(key, text)
//   is told before the line is copied (the writer may write lines of its
//   own before it), and the writer must write that setting again after it.
// Returns whether every line was plain (see next_plain): then shadow was
// never called.
template <class Key, class Own, class Shadow>
bool copy_through(std::string_view source, CopyOut &out, Key key, Own own,
                  Shadow shadow) {
    EnvLineReader rd(source);
    EnvLine ln;
    bool copied = false;
    // The last line when it was a plain one: it is made an EnvLine only for
    // the end of the source.
    std::string_view plain_text, plain_raw;
    bool all_plain = true;
    // Plain lines copied one after another go out in one piece.
    const char *run = nullptr;
    std::size_t run_size = 0;
    auto flush = [&] {
        if (run_size > 0) {
            out.copy(std::string_view(run, run_size));
        }
        run_size = 0;
    };
    for (;;) {
        if (rd.next_plain(plain_text, plain_raw)) {
            bool header = is_old_header(plain_text);
            int k = header ? -1 : key(plain_text);
            copied = !header && k < 0;
            if (copied) {
                if (run_size == 0 || run + run_size != plain_raw.data()) {
                    flush();
                    run = plain_raw.data();
                }
                run_size += plain_raw.size();
                continue;
            }
            flush();
            if (!header) {
                out.set_line_end(line_end(plain_raw));
                own(k, plain_text, plain_text);
                out.set_line_end("\n");
            }
            continue;
        }
        flush();
        if (!rd.next(ln)) {
            break;
        }
        plain_raw = {};
        all_plain = false;
        bool header = is_old_header(first_text(ln));
        int k = header ? -1 : key(std::string_view(ln.text));
        copied = !header && k < 0;
        if (copied) {
            const char *from = ln.raw.data();
            while (!ends_line(ln.raw) && rd.next(ln)) {
                int later = key(std::string_view(ln.text));
                if (later >= 0) {
                    shadow(later, std::string_view(ln.text));
                }
            }
            out.copy(std::string_view(
                from, static_cast<std::size_t>(ln.raw.data() + ln.raw.size() -
                                               from)));
            continue;
        }
        if (rd.cut(ln)) {
            // Up to the end of its physical line; what a piece that ends
            // it had joined from the next is walked again.
            std::string first = ln.text;
            std::string whole = ln.text;
            std::string_view end = ln.raw;
            while (!ends_line(end) && rd.next(ln)) {
                bool last = ends_line(ln.first);
                whole += last ? first_text(ln) : std::string_view(ln.text);
                end = last ? ln.first : ln.raw;
                if (last) {
                    rd.back_to_continuation(ln);
                }
            }
            out.set_line_end(line_end(end));
            if (!header) {
                own(k, std::string_view(first), std::string_view(whole));
            }
        } else {
            out.set_line_end(line_end(ln.first));
            if (!header) {
                own(k, std::string_view(ln.text), std::string_view(ln.text));
            }
            rd.back_to_continuation(ln);
        }
        out.set_line_end("\n");
    }
    if (plain_raw.data() != nullptr) {
        ln.text.assign(plain_text);
        ln.raw = ln.first = plain_raw;
        ln.nul_cut = false;
    }
    out.end_source(ln, copied);
    return all_plain;
}

} // namespace kuv::env
