#pragma once

// The layouts that travel between the utility and orbim over the X server,
// decoded and checked without X so that they can be fuzzed and tested alone.
// Any client on the display can write these properties, so nothing here
// trusts a length or a count it did not check against the bytes present.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kuv::env {

namespace orbimlink {

// Data word 0 of every message of the protocol.
inline constexpr long kMagic = 4001;
// Codes from orbim lie in this range; everything else is ignored.
inline constexpr long kFirstCode = 4;
inline constexpr long kLastCode = 82;

// The record the utility sends: henv[0..28], the six companions, then the
// attached-word value.
inline constexpr int kOutgoingWords = 36;
// The record orbim sends has words 0-34, n, the attached-word value and n
// pairs of text lengths.
inline constexpr int kIncomingHead = 37;

// Limits of what we take from the display. A list entry is a pair of texts
// that the utility only carries, so a few thousand is far beyond any real
// server; the caps keep a hostile property from costing memory.
inline constexpr long kMaxListEntries = 4096;
inline constexpr long kRecordCapWords = kIncomingHead + 2 * kMaxListEntries;
inline constexpr long kListCapBytes = 1L << 20;
inline constexpr long kKeyCapBytes = 1L << 20;

// A name on the X server: prefix followed by the locale "ja_JP", cut to 31
// characters as the server side forms it.
std::string orbim_name(const char *prefix);

struct IncomingRecord {
    std::array<std::int32_t, 29> henv{};
    std::int32_t tankan = 0, jinmei = 0, kousei = 0, kuten_chg = 0,
                 ichiran_pos = 0, ichiran_layout = 0;
    std::int32_t fuzoku = 0;
    // a(i), b(i): byte lengths of the two texts of entry i.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> lengths;

    // The outgoing layout that Cancel writes back: words 0-34 and the
    // attached-word value as word 35.
    std::array<std::int32_t, kOutgoingWords> outgoing() const;
};

// Decodes the record property's values (format-32 data, one per long as Xlib
// returns them). Nothing unless it holds exactly 37 + 2n words with
// 0 <= n <= kMaxListEntries.
std::optional<IncomingRecord> decode_fikuv(std::span<const long> words);

// The key property as orbim sends it: byte 0 the base style code, byte 1
// the valid flag (both signed), then texts separated by NUL bytes. A NUL at
// the very end closes the last text and opens no empty one.
struct KeyProperty {
    int base = 0;
    int valid = 0;
    std::vector<std::string> texts;
};
std::optional<KeyProperty>
decode_key_property(std::span<const unsigned char> bytes);

// A 32-bit value from format-32 data, whatever sign extension Xlib applied.
inline std::int32_t word32(long v) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
}

} // namespace orbimlink

} // namespace kuv::env
