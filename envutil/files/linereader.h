#pragma once

// The line rules every settings file of this family shares. A file is read in
// pieces of at most 1023 bytes (a longer line gives several pieces); a piece
// whose text ends in a backslash takes the next piece in place of the
// backslash, within the same 1024 bytes. The writers walk the same lines,
// so a line is owned or copied as a whole, exactly as the reader saw it.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

// Piece size: what a 1024-byte buffer holds besides its terminator.
inline constexpr std::size_t kPieceMax = 1023;

struct EnvLine {
    std::string text;     // joined text, first line end cut off
    std::string_view raw; // every byte of the file that went into it
    // The text ends before the bytes of its last piece do: a NUL cut it.
    bool nul_cut = false;
};

class EnvLineReader {
public:
    explicit EnvLineReader(std::string_view file) : file_(file) {}
    // The next line, empty ones included; false at the end of the file.
    bool next(EnvLine &line);

private:
    std::string_view piece();
    std::string_view file_;
    std::size_t pos_ = 0;
};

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

enum class ReadResult { ok, cannot_open, directory, read_error };

// The whole file into out (untouched unless ok).
ReadResult read_whole_file(const std::string &path, std::string &out);

// The output of a copy-through writer: copied bytes and lines of its own.
class CopyOut {
public:
    explicit CopyOut(std::string start) : s_(std::move(start)) {}
    bool at_line_start() const { return s_.empty() || s_.back() == '\n'; }
    void copy(std::string_view raw) { s_.append(raw); }
    // Ends a copied line that stopped in the middle (a long line cut into
    // pieces, or a last line without its line feed).
    void finish_line() {
        if (!at_line_start()) {
            s_ += '\n';
        }
    }
    // One line of the writer's own. One that ends in a backslash gets a
    // blank after it, so that no reader takes the next line as its
    // continuation.
    void line(std::string_view text) {
        finish_line();
        s_.append(text);
        if (!text.empty() && text.back() == '\\') {
            s_ += ' ';
        }
        s_ += '\n';
    }
    // After the last line of the source: a copied line whose backslash
    // found nothing to join (the file ended there) must read the same with
    // lines appended after it. A blank after the backslash does that; when
    // bytes the reader does not see (after a NUL) follow the backslash, a
    // line that gives the joined text its backslash back does.
    void end_source(const EnvLine &last, bool copied) {
        bool dangling = copied && !last.text.empty() &&
                        last.text.back() == '\\' &&
                        last.text.size() < kPieceMax;
        if (!dangling) {
            finish_line();
            return;
        }
        if (!s_.empty() && s_.back() == '\n') {
            s_.pop_back();
        }
        if (!last.nul_cut) {
            s_ += " \n";
        } else {
            s_ += "\n\\ \n";
        }
    }
    std::string take() { return std::move(s_); }

private:
    std::string s_;
};

// True for a line the writers drop: the header of an earlier write.
inline bool is_old_header(std::string_view text) {
    return text.size() >= 2 && text[0] == ';' && text[1] == ';';
}
