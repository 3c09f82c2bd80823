#pragma once

#include <iconv.h>

#include <optional>
#include <string>
#include <string_view>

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

// Conversions that never fail, for labels and entries: a byte that does not
// begin a valid EUC-JP character becomes U+FFFD and decoding goes on with the
// next byte; a character that EUC-JP cannot hold becomes the geta mark 〓
// (0xA2 0xAE), invalid UTF-8 bytes likewise.
std::string euc_to_utf8_lossy(std::string_view euc);
std::string utf8_to_euc_lossy(std::string_view utf8);
