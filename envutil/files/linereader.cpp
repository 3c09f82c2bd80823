#include "envutil/files/linereader.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include <sys/stat.h>

namespace {

// A piece's text ends at its line feed, or earlier at a NUL byte, as a C
// string would.
std::string_view piece_text(std::string_view piece, bool &nul_cut) {
    std::size_t end = piece.size();
    nul_cut = false;
    for (std::size_t i = 0; i < piece.size(); ++i) {
        if (piece[i] == '\n' || piece[i] == '\0') {
            end = i;
            nul_cut = piece[i] == '\0';
            break;
        }
    }
    return piece.substr(0, end);
}

// The text of a continuation keeps its line feed; only a NUL ends it early.
std::string_view join_text(std::string_view piece, bool &nul_cut) {
    std::size_t nul = piece.find('\0');
    nul_cut = nul != std::string_view::npos;
    return nul_cut ? piece.substr(0, nul) : piece;
}

std::string_view take(std::string_view file, std::size_t &pos,
                      std::size_t max) {
    std::size_t end = pos;
    std::size_t limit = file.size() - pos < max ? file.size() : pos + max;
    while (end < limit) {
        if (file[end++] == '\n') {
            break;
        }
    }
    std::string_view out = file.substr(pos, end - pos);
    pos = end;
    return out;
}

} // namespace

std::string_view EnvLineReader::piece() {
    return take(file_, pos_, kPieceMax);
}

bool EnvLineReader::next(EnvLine &line) {
    if (pos_ >= file_.size()) {
        return false;
    }
    std::size_t start = pos_;
    line.text.assign(piece_text(piece(), line.nul_cut));
    // Join while the text ends in a backslash, the buffer has room and the
    // file goes on; every round takes at least one byte, so it ends.
    while (!line.text.empty() && line.text.back() == '\\' &&
           line.text.size() < kPieceMax && pos_ < file_.size()) {
        std::size_t at = line.text.size() - 1;
        std::string_view cont = take(file_, pos_, kPieceMax - at);
        line.text.resize(at);
        line.text.append(join_text(cont, line.nul_cut));
    }
    line.raw = file_.substr(start, pos_ - start);
    return true;
}

bool EnvPieceReader::next(std::string_view &text, std::string_view &raw) {
    if (pos_ >= file_.size()) {
        return false;
    }
    raw = take(file_, pos_, kPieceMax);
    text = raw.substr(0, raw.find_first_of(std::string_view("\n\0", 2)));
    return true;
}

ReadResult read_whole_file(const std::string &path, std::string &out) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return ReadResult::cannot_open;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        close(fd);
        return ReadResult::cannot_open;
    }
    if (S_ISDIR(st.st_mode)) {
        close(fd);
        return ReadResult::directory;
    }
    std::string data;
    char buf[65536];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            close(fd);
            return ReadResult::read_error;
        }
        if (n == 0) {
            break;
        }
        data.append(buf, static_cast<std::size_t>(n));
    }
    close(fd);
    out = std::move(data);
    return ReadResult::ok;
}
