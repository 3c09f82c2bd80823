// Reader of the requests the radical tool sends. Requests carry no length, so
// the layout of each command says where it ends.

#include "standin/kotod/request.h"

#include <algorithm>

namespace kuv::standin::kotod {
namespace {

// Finds where a request ends by walking the field letters of its command, each letter moving one
// field from the Cursor into the Request. Bytes that run out early give NeedMore; no parsing state
// survives the call, so the next attempt starts again from the first byte of the request.
struct Layout {
    uint32_t code;
    const char *name;
    // E environment id, i 32-bit integer, s byte string, w wide string
    const char *fields;
};

// Letters stand in wire order, but fields of one kind share a vector: for "Eiiiiissi" the last
// integer is ints[5], though it follows both strings. A new letter needs its own case in
// read_request, or the request never completes.
constexpr Layout kLayouts[] = {
    {0x01, "hello", "iss"},           {0xF00091, "hello_with_display", "issi"},
    {0xF00001, "extension_list", ""}, {0x03, "close", ""},
    {0x05, "connect", "s"},           {0x07, "env_exist", "s"},
    {0x61, "file_read", "Es"},        {0x29, "fuzokugo_set", "Ei"},
    {0x21, "dic_add", "Eiiiiissi"},   {0x74, "hinsi_number", "w"},
    {0x13, "kanzen_sho", "Ewiwii"},
};

const Layout *find_layout(uint32_t code) {
    for (const Layout &l : kLayouts) {
        if (l.code == code) {
            return &l;
        }
    }
    return nullptr;
}

class Cursor {
public:
    explicit Cursor(std::string_view in) : in_(in) {}

    size_t pos() const { return pos_; }

    // Big-endian: 00 00 01 02 gives 258. pos_ never passes the end of the input, so the
    // subtraction cannot wrap.
    bool u32(uint32_t *v) {
        if (in_.size() - pos_ < 4) {
            return false;
        }
        *v = 0;
        for (int i = 0; i < 4; ++i) {
            *v = (*v << 8) | static_cast<unsigned char>(in_[pos_++]);
        }
        return true;
    }

    // false with *too_long when the terminator is not within the limit.
    bool str(std::string *s, bool *too_long) {
        // One more than kMaxString leaves room for the terminator: 4096 bytes and a NUL still
        // pass. Only a full window without a NUL is too long; a shorter one may yet get its
        // terminator.
        size_t limit = std::min(in_.size(), pos_ + kMaxString + 1);
        for (size_t i = pos_; i < limit; ++i) {
            if (in_[i] == '\0') {
                s->assign(in_.substr(pos_, i - pos_));
                pos_ = i + 1;
                return true;
            }
        }
        *too_long = limit == pos_ + kMaxString + 1;
        return false;
    }

    bool wstr(WString *s, bool *too_long) {
        s->clear();
        // Steps by whole two-byte units, so an odd last byte waits for its partner. kMaxString
        // counts units here, not bytes.
        for (size_t i = pos_; i + 1 < in_.size(); i += 2) {
            kuv_wchar u = static_cast<kuv_wchar>(
                (static_cast<unsigned char>(in_[i]) << 8) |
                static_cast<unsigned char>(in_[i + 1]));
            if (u == 0) {
                pos_ = i + 2;
                return true;
            }
            if (s->size() == kMaxString) {
                *too_long = true;
                return false;
            }
            s->push_back(u);
        }
        return false;
    }

private:
    std::string_view in_;
    size_t pos_ = 0;
};

} // namespace

ReadResult read_request(std::string_view in, Request *out) {
    *out = Request{};
    Cursor c(in);
    bool too_long = false;
    auto incomplete = [&]() -> ReadResult {
        if (too_long || in.size() >= kMaxRequest) {
            return {ReadStatus::TooLong, 0};
        }
        return {ReadStatus::NeedMore, 0};
    };
    if (!c.u32(&out->code)) {
        return incomplete();
    }
    const Layout *layout = find_layout(out->code);
    if (layout == nullptr) {
        // Only the code is consumed: without a layout, nothing tells where the request ends.
        return {ReadStatus::Unknown, 4};
    }
    for (const char *f = layout->fields; *f != '\0'; ++f) {
        bool ok = false;
        uint32_t v = 0;
        switch (*f) {
        case 'E':
            ok = c.u32(&v);
            out->env = static_cast<int32_t>(v);
            break;
        case 'i':
            ok = c.u32(&v);
            out->ints.push_back(static_cast<int32_t>(v));
            break;
        case 's':
            ok = c.str(&out->strs.emplace_back(), &too_long);
            break;
        case 'w':
            ok = c.wstr(&out->wstrs.emplace_back(), &too_long);
            break;
        }
        // The fields read so far stay in *out, so it is a whole request only with Complete.
        if (!ok) {
            return incomplete();
        }
    }
    // Bytes after c.pos() belong to the next request: connect with "ab" consumes 4 + 3 = 7,
    // whatever follows.
    return {ReadStatus::Complete, c.pos()};
}

const char *command_name(uint32_t code) {
    const Layout *l = find_layout(code);
    return l != nullptr ? l->name : "unknown";
}

} // namespace kuv::standin::kotod
