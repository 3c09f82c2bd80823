#pragma once

// The one way the programs read a data file of their own (settings, message
// catalogue, help): the whole of a regular file of bounded size, so that a
// FIFO, a device or a huge file in its place can neither hold a program nor
// fill its memory.

#include <cstddef>
#include <string>
#include <string_view>

namespace kuv {

// Far above any real settings, message or help file; a larger one is
// refused.
inline constexpr std::size_t kWholeFileMax = 16u << 20;

enum class ReadResult {
    ok,
    cannot_open,
    directory,
    read_error,
    not_regular, // a FIFO, a device, a socket
    too_large    // over kWholeFileMax
};

// The whole of a regular file into out (untouched unless ok). On failure
// errno tells why, where the system said.
ReadResult read_whole_file(const std::string &path, std::string &out);

// Why a read failed, in EUC-JP for a message: err is the errno it left.
std::string read_failure_text(ReadResult why, int err);

// The pieces fgets gives of a text through a 1024-byte buffer: at most 1023
// bytes, up to and with a line feed. Each is seen as a C string would see
// it, up to its first NUL.
class TextPieces {
public:
    static constexpr std::size_t kPieceMax = 1023;

    explicit TextPieces(std::string_view text) : text_(text) {}
    // False at the end of the text.
    bool next(std::string_view &piece);
    void rewind() { pos_ = 0; }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

} // namespace kuv
