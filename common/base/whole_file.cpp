#include "common/base/whole_file.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include <sys/stat.h>

#include "common/base/euc_utf8.h"
#include "common/base/handle.h"

namespace kuv {

ReadResult read_whole_file(const std::string &path, std::string &out) {
    // Without O_NONBLOCK a FIFO would hold us until someone writes to it.
    UniqueFd fd(
        open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd) {
        return ReadResult::cannot_open;
    }
    // The caller reports errno: the close must not change it.
    auto give_up = [&fd](ReadResult why) {
        int err = errno;
        fd.reset();
        errno = err;
        return why;
    };
    struct stat st;
    if (fstat(fd.get(), &st) != 0) {
        return give_up(ReadResult::cannot_open);
    }
    if (S_ISDIR(st.st_mode)) {
        return give_up(ReadResult::directory);
    }
    // A device or a FIFO has no end we could wait for.
    if (!S_ISREG(st.st_mode)) {
        return give_up(ReadResult::not_regular);
    }
    if (static_cast<std::uintmax_t>(st.st_size) > kWholeFileMax) {
        return give_up(ReadResult::too_large);
    }
    // Straight into the string, one byte beyond the size it had: a read
    // that fills that too finds the file grown and goes on in steps.
    std::string data;
    std::size_t got = 0;
    data.resize(static_cast<std::size_t>(st.st_size) + 1);
    for (;;) {
        if (got == data.size()) {
            // It may grow while we read it.
            if (data.size() > kWholeFileMax) {
                return give_up(ReadResult::too_large);
            }
            data.resize(std::min(data.size() + 65536, kWholeFileMax + 1));
        }
        ssize_t n = read(fd.get(), data.data() + got, data.size() - got);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return give_up(ReadResult::read_error);
        }
        if (n == 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
        if (got > kWholeFileMax) {
            return give_up(ReadResult::too_large);
        }
    }
    data.resize(got);
    out = std::move(data);
    return ReadResult::ok;
}

std::string read_failure_text(ReadResult why, int err) {
    switch (why) {
    case ReadResult::not_regular:
        return "not a regular file";
    case ReadResult::too_large:
        return "larger than " + std::to_string(kWholeFileMax >> 20) + " MiB";
    case ReadResult::directory:
        return euc_strerror(EISDIR);
    default:
        return euc_strerror(err);
    }
}

bool TextPieces::next(std::string_view &piece) {
    if (pos_ >= text_.size()) {
        return false;
    }
    std::size_t end = pos_;
    std::size_t limit = std::min(text_.size(), pos_ + kPieceMax);
    while (end < limit) {
        if (text_[end++] == '\n') {
            break;
        }
    }
    piece = text_.substr(pos_, end - pos_);
    pos_ = end;
    piece = piece.substr(0, piece.find('\0'));
    return true;
}

} // namespace kuv
