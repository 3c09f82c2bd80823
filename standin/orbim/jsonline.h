#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kuv::standin::orbim {

// One flat JSON object on one line. Keys are ours; string values may come
// from other X clients: well-formed UTF-8 is written as it is, control codes
// and bytes that are no UTF-8 as "\u00XX" escapes of their values, so the line
// stays valid JSON whatever a peer wrote.
class JsonLine {
public:
    explicit JsonLine(std::string_view ev);

    JsonLine &num(std::string_view key, long long v);
    JsonLine &str(std::string_view key, std::string_view v);
    JsonLine &flag(std::string_view key, bool v);
    JsonLine &nums(std::string_view key, std::span<const long> v);
    JsonLine &hex(std::string_view key, std::span<const unsigned char> v);

    // The object with its closing brace and a line feed.
    std::string finish() const { return text_ + "}\n"; }

private:
    void key(std::string_view k);
    std::string text_;
};

// Microseconds on the monotonic clock, comparable between processes.
int64_t now_us();

} // namespace kuv::standin::orbim
