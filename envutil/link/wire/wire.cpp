/*
 * Converts between the raw words and bytes of the link's properties and typed records, without
 * calling X itself. The decoders check the size first and return an empty optional for data they
 * refuse. The two record layouts differ near the end: incoming word 35 is the list count and
 * fuzoku follows it, while outgoing has no count and puts fuzoku at 35.
 */
#include "envutil/link/wire/wire.h"

#include <cstdio>

namespace kuv::env {

namespace orbimlink {

std::string orbim_name(const char *prefix) {
    // Room for 31 characters and the NUL: a prefix of up to 26 keeps the five-character suffix
    // whole.
    char name[32];
    std::snprintf(name, sizeof name, "%s%s", prefix, "ja_JP");
    return name;
}

std::array<std::int32_t, kOutgoingWords> IncomingRecord::outgoing() const {
    std::array<std::int32_t, kOutgoingWords> w{};
    for (size_t i = 0; i < henv.size(); ++i) {
        w[i] = henv[i];
    }
    w[29] = tankan;
    w[30] = jinmei;
    w[31] = kousei;
    w[32] = kuten_chg;
    w[33] = ichiran_pos;
    w[34] = ichiran_layout;
    w[35] = fuzoku;
    return w;
}

std::optional<IncomingRecord> decode_fikuv(std::span<const long> words) {
    if (words.size() < static_cast<size_t>(kIncomingHead)) {
        return std::nullopt;
    }
    std::int32_t n = word32(words[35]);
    // The sign is tested before the cast to size_t, and the size must match exactly: with n = 2,
    // four words follow the head.
    if (n < 0 || n > kMaxListEntries ||
        words.size() != static_cast<size_t>(kIncomingHead) + 2 * size_t(n)) {
        return std::nullopt;
    }
    IncomingRecord r;
    for (size_t i = 0; i < r.henv.size(); ++i) {
        r.henv[i] = word32(words[i]);
    }
    r.tankan = word32(words[29]);
    r.jinmei = word32(words[30]);
    r.kousei = word32(words[31]);
    r.kuten_chg = word32(words[32]);
    r.ichiran_pos = word32(words[33]);
    r.ichiran_layout = word32(words[34]);
    r.fuzoku = word32(words[36]);
    r.lengths.reserve(static_cast<size_t>(n));
    for (size_t i = 0; i < static_cast<size_t>(n); ++i) {
        r.lengths.emplace_back(
            static_cast<std::uint32_t>(words[kIncomingHead + 2 * i]),
            static_cast<std::uint32_t>(words[kIncomingHead + 2 * i + 1]));
    }
    return r;
}

std::optional<KeyProperty>
decode_key_property(std::span<const unsigned char> bytes) {
    if (bytes.size() < 2) {
        return std::nullopt;
    }
    KeyProperty k;
    // Read as signed, so a byte of 0xFF gives -1.
    k.base = static_cast<signed char>(bytes[0]);
    k.valid = static_cast<signed char>(bytes[1]);
    std::string text;
    bool open = false;
    for (size_t i = 2; i < bytes.size(); ++i) {
        if (bytes[i] == 0) {
            // Two NULs in a row store an empty text, which keeps the later texts at their
            // positions.
            k.texts.push_back(std::move(text));
            text.clear();
            open = false;
        } else {
            text += static_cast<char>(bytes[i]);
            open = true;
        }
    }
    // A last text without its NUL is kept, while data ending in a NUL adds no extra empty one.
    if (open) {
        k.texts.push_back(std::move(text));
    }
    return k;
}

} // namespace orbimlink

} // namespace kuv::env
