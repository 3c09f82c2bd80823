/*
 * Turns raw XIM message bytes into values and values into message bytes, without sending or
 * receiving anything itself. Replies pass through one bounds check of opcode and claimed length
 * before their fields are read, and malformed ones yield an empty result. The outputs fit
 * together: attribute IDs from the open reply label the attributes to be set, the parsed style
 * list feeds the style choice, and a nested list's bytes can serve as one attribute's value. Apart
 * from the buffer a nested list builds up, no state is kept between calls.
 */
#include "common/base/xim_wire.h"

#include <array>
#include <cstring>

namespace kuv::xim {

namespace {

// Header: major opcode, minor opcode, CARD16 length in 4-byte units.
constexpr size_t kHeader = 4;

// Copies bytes instead of casting the pointer, since a field may sit at an unaligned address; the
// value stays in the host's byte order.
uint16_t rd16(const uint8_t *p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

uint32_t rd32(const uint8_t *p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Bytes missing to the next multiple of 4: 5 gives 3, and the outer remainder turns the 4 that 8
// would give into 0.
size_t pad4(size_t n) {
    return (4 - n % 4) % 4;
}

// The body of a message with this opcode, bounded by both the buffer and
// the length the header claims.
std::optional<std::span<const uint8_t>> body(std::span<const uint8_t> msg,
                                             uint8_t opcode) {
    if (msg.size() < kHeader || msg[0] != opcode) {
        return std::nullopt;
    }
    size_t claimed = size_t{rd16(msg.data() + 2)} * 4;
    // The size check above ensures this subtraction cannot wrap. Bytes beyond the claimed length
    // are accepted but left out of the body.
    if (claimed > msg.size() - kHeader) {
        return std::nullopt;
    }
    return msg.subspan(kHeader, claimed);
}

// Rank of a style's preedit or status part; -1 when it has none we know.
int rank(uint32_t style, std::array<uint32_t, 3> best_first) {
    // The first match wins, so three candidates score 3, 2 and 1.
    for (size_t i = 0; i < best_first.size(); ++i) {
        if (style & best_first[i]) {
            return static_cast<int>(best_first.size() - i);
        }
    }
    return -1;
}

constexpr uint32_t kPreeditBits = 0x00ff;
constexpr uint32_t kStatusBits = 0xff00;

} // namespace

std::optional<OpenReply> parse_open_reply(std::span<const uint8_t> msg) {
    auto b = body(msg, kOpenReply);
    if (!b) {
        return std::nullopt;
    }
    const uint8_t *p = b->data();
    const uint8_t *end = p + b->size();
    // CARD16 input-method ID, CARD16 length of the IM attributes, them.
    if (end - p < 4) {
        return std::nullopt;
    }
    uint16_t im_id = rd16(p);
    size_t im_len = rd16(p + 2);
    p += 4;
    // The extra 4 covers the length and unused words that follow the IM attributes, so both can be
    // read and skipped without another check.
    if (static_cast<size_t>(end - p) < im_len + 4) {
        return std::nullopt;
    }
    // The IM attributes are stepped over unread.
    p += im_len;
    // CARD16 length of the IC attributes, CARD16 unused, them.
    size_t ic_len = rd16(p);
    p += 4;
    if (static_cast<size_t>(end - p) < ic_len) {
        return std::nullopt;
    }
    const uint8_t *ic_end = p + ic_len;
    OpenReply reply{im_id, {}};
    AttrIds &ids = reply.ic_attrs;
    // Each: CARD16 ID, CARD16 type, CARD16 name length, name, pad(2 + n).
    while (ic_end - p >= 6) {
        uint16_t id = rd16(p);
        size_t n = rd16(p + 4);
        // A 17-byte name takes 6 + 17 bytes and pad4(19) = 1 more, 24 in all.
        size_t size = 6 + n + pad4(2 + n);
        if (static_cast<size_t>(ic_end - p) < 6 + n) {
            return std::nullopt;
        }
        // The name is copied, so the reply does not depend on the message buffer. A repeated name
        // keeps its first ID.
        ids.emplace(std::string(reinterpret_cast<const char *>(p + 6), n), id);
        // The last attribute may arrive without its padding: it is kept, and the loop ends before
        // p could pass ic_end.
        if (static_cast<size_t>(ic_end - p) < size) {
            break;
        }
        p += size;
    }
    return reply;
}

std::vector<uint8_t> forward_event(uint16_t im_id, uint16_t ic_id,
                                   uint16_t flag, uint16_t serial,
                                   std::span<const uint8_t, 32> event) {
    std::vector<uint8_t> m(4 + 8 + 32);
    // The length leaves out the 4-byte header: 40 bytes are 10 units.
    uint16_t len = (8 + 32) / 4;
    m[0] = kForwardEvent;
    std::memcpy(m.data() + 2, &len, 2);
    std::memcpy(m.data() + 4, &im_id, 2);
    std::memcpy(m.data() + 6, &ic_id, 2);
    std::memcpy(m.data() + 8, &flag, 2);
    std::memcpy(m.data() + 10, &serial, 2);
    std::memcpy(m.data() + 12, event.data(), 32);
    return m;
}

std::vector<uint8_t> ic_message(uint8_t opcode, uint16_t im_id,
                                uint16_t ic_id) {
    std::vector<uint8_t> m(8, 0);
    uint16_t len = 1;
    m[0] = opcode;
    std::memcpy(m.data() + 2, &len, 2);
    std::memcpy(m.data() + 4, &im_id, 2);
    std::memcpy(m.data() + 6, &ic_id, 2);
    return m;
}

std::vector<uint8_t> set_ic_values(uint16_t im_id, uint16_t ic_id,
                                   std::span<const IcAttr> attrs) {
    // Header, CARD16 input-method ID, CARD16 input-context ID, CARD16 byte
    // length of the attributes, CARD16 unused, then each attribute as ID,
    // CARD16 length, value, padded to 4 bytes.
    std::vector<uint8_t> m(4 + 8, 0);
    for (const IcAttr &a : attrs) {
        // The length stored is that of the value without padding. ID and length fill 4 bytes
        // themselves, so padding the value alone aligns the next attribute.
        uint16_t len = static_cast<uint16_t>(a.value.size());
        const auto *pid = reinterpret_cast<const uint8_t *>(&a.id);
        const auto *plen = reinterpret_cast<const uint8_t *>(&len);
        m.insert(m.end(), pid, pid + 2);
        m.insert(m.end(), plen, plen + 2);
        m.insert(m.end(), a.value.begin(), a.value.end());
        m.resize(m.size() + pad4(a.value.size()), 0);
    }
    // Both lengths are known only once the attributes are in, and both count padding. One 6-byte
    // value makes a 24-byte message: 5 units, 12 attribute bytes.
    uint16_t words = static_cast<uint16_t>((m.size() - 4) / 4);
    uint16_t attr_bytes = static_cast<uint16_t>(m.size() - 12);
    m[0] = kSetIcValues;
    std::memcpy(m.data() + 2, &words, 2);
    std::memcpy(m.data() + 4, &im_id, 2);
    std::memcpy(m.data() + 6, &ic_id, 2);
    std::memcpy(m.data() + 8, &attr_bytes, 2);
    return m;
}

std::optional<uint16_t> set_ic_values_reply_ic(std::span<const uint8_t> msg) {
    // CARD16 input-method ID, CARD16 input-context ID.
    auto b = body(msg, kSetIcValuesReply);
    if (!b || b->size() < 4) {
        return std::nullopt;
    }
    return rd16(b->data() + 2);
}

std::vector<uint32_t> parse_styles(std::span<const uint8_t> value) {
    // CARD16 count, CARD16 unused, count CARD32.
    if (value.size() < 4) {
        return {};
    }
    size_t n = rd16(value.data());
    // The count is checked against the bytes present before any style is read: 2 styles need 12
    // bytes in all. Surplus bytes are ignored.
    if (value.size() - 4 < n * 4) {
        return {};
    }
    std::vector<uint32_t> styles;
    for (size_t i = 0; i < n; ++i) {
        styles.push_back(rd32(value.data() + 4 + i * 4));
    }
    return styles;
}

std::optional<uint16_t> sync_reply_ic(std::span<const uint8_t> msg) {
    // CARD16 input-method ID, CARD16 input-context ID.
    auto b = body(msg, kSyncReply);
    if (!b || b->size() < 4) {
        return std::nullopt;
    }
    return rd16(b->data() + 2);
}

uint32_t choose_style(std::span<const uint32_t> offered, uint32_t allowed) {
    uint32_t best = 0;
    // Starting below any real score lets the first usable style in; on a tie the earlier one
    // offered stays.
    int best_score = -1;
    for (uint32_t s : offered) {
        uint32_t pre = s & kPreeditBits;
        uint32_t sta = s & kStatusBits;
        // One known bit each, both allowed.
        if ((pre & (pre - 1)) != 0 || (sta & (sta - 1)) != 0 ||
            (pre & ~allowed) != 0 || (sta & ~allowed) != 0) {
            continue;
        }
        int p = rank(s, {kPreeditPosition, kPreeditNothing, kPreeditNone});
        int q = rank(s, {kStatusArea, kStatusNothing, kStatusNone});
        // A part with no bit set passes the test above and is dropped here, as are area preedit
        // and the callback styles, even when allowed.
        if (p < 0 || q < 0) {
            continue;
        }
        // The weight 4 exceeds the highest status rank, 3, so preedit decides first: 0x0404 scores
        // 3 * 4 + 2 = 14 and beats 0x0108 with 2 * 4 + 3 = 11.
        int score = p * 4 + q;
        if (score > best_score) {
            best_score = score;
            best = s;
        }
    }
    return best;
}

// Uses the same layout as an attribute in set_ic_values. The list's size stays a multiple of 4, so
// the next entry starts aligned.
void NestedList::entry(uint16_t id, std::span<const uint8_t> value) {
    uint16_t len = static_cast<uint16_t>(value.size());
    const auto *pid = reinterpret_cast<const uint8_t *>(&id);
    const auto *plen = reinterpret_cast<const uint8_t *>(&len);
    bytes_.insert(bytes_.end(), pid, pid + 2);
    bytes_.insert(bytes_.end(), plen, plen + 2);
    bytes_.insert(bytes_.end(), value.begin(), value.end());
    bytes_.resize(bytes_.size() + pad4(value.size()), 0);
}

void NestedList::point(uint16_t id, int16_t x, int16_t y) {
    std::array<uint8_t, 4> v;
    std::memcpy(v.data(), &x, 2);
    std::memcpy(v.data() + 2, &y, 2);
    entry(id, v);
}

void NestedList::rect(uint16_t id, int16_t x, int16_t y, uint16_t w,
                      uint16_t h) {
    std::array<uint8_t, 8> v;
    std::memcpy(v.data(), &x, 2);
    std::memcpy(v.data() + 2, &y, 2);
    std::memcpy(v.data() + 4, &w, 2);
    std::memcpy(v.data() + 6, &h, 2);
    entry(id, v);
}

void NestedList::card32(uint16_t id, uint32_t v) {
    std::array<uint8_t, 4> b;
    std::memcpy(b.data(), &v, 4);
    entry(id, b);
}

// The limit is tested before anything is appended, allowing 4 bytes for ID and length, 2 for the
// inner length and up to 3 of padding. An empty list thus takes at most 65526 bytes of names.
bool NestedList::fontset(uint16_t id, std::string_view names) {
    // CARD16 length + the names; the whole value must fit a CARD16 length,
    // and the nested list itself one attribute value.
    if (names.size() > 0xffff - 2 ||
        bytes_.size() + 4 + 2 + names.size() + 3 > 0xffff) {
        return false;
    }
    std::vector<uint8_t> v(2 + names.size());
    uint16_t n = static_cast<uint16_t>(names.size());
    std::memcpy(v.data(), &n, 2);
    std::memcpy(v.data() + 2, names.data(), names.size());
    // The names' length is stored inside the value and the value's own in front of it: 5 bytes of
    // names give 5 and 7, then one padding byte, 12 in all.
    entry(id, v);
    return true;
}

// Only the start is compared, so a list naming X after another transport gives false.
bool offers_x_transport(std::string_view value) {
    return value.starts_with("@transport=X/");
}

} // namespace kuv::xim
