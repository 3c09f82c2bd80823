#include "envutil/files/line_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace kuv::env {

namespace {

// The text of a piece without its line end; it ends early at a NUL byte,
// as a C string would. A piece holds at most one line feed, its last byte.
std::string_view piece_text(std::string_view piece, bool &nul_cut) {
    std::size_t end = piece.size();
    if (end > 0 && piece[end - 1] == '\n') {
        --end;
    }
    const void *nul = std::memchr(piece.data(), '\0', end);
    nul_cut = nul != nullptr;
    if (nul_cut) {
        end = static_cast<std::size_t>(static_cast<const char *>(nul) -
                                       piece.data());
    } else if (end < piece.size() && end > 0 && piece[end - 1] == '\r') {
        --end;
    }
    return piece.substr(0, end);
}

// The text of a continuation keeps its line feed (not a carriage return
// before it); only a NUL ends it early.
void join_text(std::string_view piece, bool &nul_cut, std::string &to) {
    std::size_t nul = piece.find('\0');
    nul_cut = nul != std::string_view::npos;
    if (nul_cut) {
        to.append(piece.substr(0, nul));
    } else if (line_end(piece) == "\r\n") {
        to.append(piece.substr(0, piece.size() - 2));
        to += '\n';
    } else {
        to.append(piece);
    }
}

// A piece of at most max bytes, through its line feed.
std::string_view take(std::string_view file, std::size_t &pos,
                      std::size_t max) {
    std::size_t limit = file.size() - pos < max ? file.size() : pos + max;
    const void *lf = std::memchr(file.data() + pos, '\n', limit - pos);
    std::size_t end = lf == nullptr
                          ? limit
                          : static_cast<std::size_t>(
                                static_cast<const char *>(lf) - file.data()) +
                                1;
    std::string_view out = file.substr(pos, end - pos);
    pos = end;
    return out;
}

// The same for lines that end in a carriage return and a line feed too:
// the two are not parted, since both are the line end.
std::string_view take_line(std::string_view file, std::size_t &pos,
                           std::size_t max) {
    std::string_view out = take(file, pos, max);
    if (out.size() == max && out.back() == '\r' && pos < file.size() &&
        file[pos] == '\n') {
        ++pos;
        out = std::string_view(out.data(), out.size() + 1);
    }
    return out;
}

} // namespace

std::string_view first_text(const EnvLine &line) {
    bool nul_cut = false;
    return piece_text(line.first, nul_cut);
}

std::string_view line_end(std::string_view raw) {
    if (raw.size() >= 2 && raw.substr(raw.size() - 2) == "\r\n") {
        return raw.substr(raw.size() - 2);
    }
    return ends_line(raw) ? raw.substr(raw.size() - 1) : std::string_view();
}

std::string_view EnvLineReader::piece() {
    return take_line(file_, pos_, kPieceMax);
}

bool EnvLineReader::next(EnvLine &line) {
    if (pos_ >= file_.size()) {
        return false;
    }
    std::size_t start = pos_;
    line.first = piece();
    line.text.assign(piece_text(line.first, line.nul_cut));
    // Join while the text ends in a backslash, the buffer has room and the
    // file goes on; every round takes at least one byte, so it ends.
    while (!line.text.empty() && line.text.back() == '\\' &&
           line.text.size() < kPieceMax && pos_ < file_.size()) {
        std::size_t at = line.text.size() - 1;
        std::string_view cont = take_line(file_, pos_, kPieceMax - at);
        line.text.resize(at);
        join_text(cont, line.nul_cut, line.text);
    }
    line.raw = file_.substr(start, pos_ - start);
    return true;
}

bool EnvLineReader::next_plain(std::string_view &text, std::string_view &raw) {
    std::size_t left = file_.size() - pos_;
    if (left == 0) {
        return false;
    }
    const char *at = file_.data() + pos_;
    const void *lf = std::memchr(at, '\n', std::min(left, kPieceMax));
    // Without a line feed in a piece's reach it is plain only as the last
    // line of the file, shorter than a piece.
    std::size_t len =
        lf != nullptr
            ? static_cast<std::size_t>(static_cast<const char *>(lf) - at) + 1
            : left;
    if (lf == nullptr && left >= kPieceMax) {
        return false;
    }
    std::size_t end = lf != nullptr ? len - 1 : len;
    if (has_nul_ && std::memchr(at, '\0', end) != nullptr) {
        return false;
    }
    if (lf != nullptr && end > 0 && at[end - 1] == '\r') {
        --end;
    }
    // A backslash would join the next line to it.
    if (end > 0 && at[end - 1] == '\\' && end < kPieceMax &&
        pos_ + len < file_.size()) {
        return false;
    }
    text = std::string_view(at, end);
    raw = std::string_view(at, len);
    pos_ += len;
    return true;
}

bool EnvLineReader::cut(const EnvLine &line) const {
    const char *end = line.first.data() + line.first.size();
    return !ends_line(line.first) && end < file_.data() + file_.size();
}

void EnvLineReader::back_to_continuation(const EnvLine &line) {
    pos_ = static_cast<std::size_t>(line.first.data() - file_.data()) +
           line.first.size();
}

bool EnvPieceReader::next(std::string_view &text, std::string_view &raw) {
    if (pos_ >= file_.size()) {
        return false;
    }
    raw = take(file_, pos_, kPieceMax);
    text = raw.substr(0, raw.find_first_of(std::string_view("\n\0", 2)));
    return true;
}

} // namespace kuv::env
