#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <string_view>
#include <vector>

#include "common/base/kuv_code.h"

namespace kuv::standin::kotod {

using WString = std::basic_string<kuv_wchar>;

// One request as the client framed it: the command code, the environment id of
// environment-bound commands, then the fields in the order they came.
struct Request {
    uint32_t code = 0;
    int32_t env = 0;
    std::vector<int32_t> ints;
    std::vector<std::string> strs;
    std::vector<WString> wstrs;
};

enum class ReadStatus {
    Complete, // *out holds the request, `consumed` bytes of it
    NeedMore, // the bytes end inside the request
    Unknown,  // a command this server does not serve (code in out->code)
    TooLong,  // no request of ours is this long; the peer is broken
};

struct ReadResult {
    ReadStatus status;
    size_t consumed;
};

// Longest request we wait for, and longest string inside one.
constexpr size_t kMaxRequest = 64 * 1024;
constexpr size_t kMaxString = 4096;

// Reads the request at the start of in.
ReadResult read_request(std::string_view in, Request *out);

// Printable name of a command, for the log.
const char *command_name(uint32_t code);

} // namespace kuv::standin::kotod
