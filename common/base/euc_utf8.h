#pragma once

#include <iconv.h>

#include <optional>
#include <string>
#include <string_view>

namespace kuv {

// The one place where EUC-JP text (everything inside the programs and in their
// files) meets UTF-8 (everything GTK sees). Built on glibc iconv "EUC-JP",
// which covers JIS X 0208, half-width katakana (0x8E) and JIS X 0212 (0x8F).

// An open iconv descriptor, closed on destruction.
class IconvHandle {
public:
    IconvHandle(const char *to, const char *from);
    ~IconvHandle();
    IconvHandle(const IconvHandle &) = delete;
    IconvHandle &operator=(const IconvHandle &) = delete;

    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd_; }
    // Back to the initial shift state.
    void reset();

private:
    iconv_t cd_;
};

// Exact conversions: nullopt when the input holds a byte sequence that is not
// valid in the source encoding, is cut short at its end, or has a character
// the target cannot hold. Embedded NULs are converted like any other byte.
std::optional<std::string> euc_to_utf8(std::string_view euc);
std::optional<std::string> utf8_to_euc(std::string_view utf8);

// Conversions that never fail, for labels and entries: an EUC character that
// EUC-JP does not define becomes one U+FFFD, a byte that begins no character
// another one, and decoding goes on behind it; a character that EUC-JP cannot
// hold becomes the geta mark 〓 (0xA2 0xAE), each invalid UTF-8 byte likewise.
// Both conversions to EUC-JP take the Microsoft code points of the wave dash,
// double vertical line, minus, cent, pound and not signs (U+FF5E, U+2225,
// U+FF0D, U+FFE0-U+FFE2) as those JIS X 0208 characters.
std::string euc_to_utf8_lossy(std::string_view euc);
std::string utf8_to_euc_lossy(std::string_view utf8);

// The system's text for an errno value, in EUC-JP: the locale's own words
// when its character set is EUC-JP or UTF-8, else the C locale's.
std::string euc_strerror(int err);

} // namespace kuv
