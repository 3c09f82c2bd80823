/*
 * Compares the XIM messages that the code builds and parses with bytes laid out by hand. Small
 * helpers append integers and assemble attribute lists and whole replies as a server would send
 * them. The parsers must give back the contents, or an empty result when a length disagrees with
 * the data. The choice of an input style and the nested attribute list are checked in the same
 * way.
 */
#include <array>
#include <cstring>
#include <gtest/gtest.h>

#include "common/base/xim_wire.h"

using namespace kuv::xim;

namespace {

// Appends the value's bytes as they lie in memory, so the messages are in the machine's own byte
// order and the parsers are tested with that order.
void put16(std::vector<uint8_t> &b, uint16_t v) {
    const auto *p = reinterpret_cast<const uint8_t *>(&v);
    b.insert(b.end(), p, p + 2);
}

void put32(std::vector<uint8_t> &b, uint32_t v) {
    const auto *p = reinterpret_cast<const uint8_t *>(&v);
    b.insert(b.end(), p, p + 4);
}

// A list of XIMATTR / XICATTR entries: ID, type, name, padding.
std::vector<uint8_t>
attr_list(std::vector<std::pair<uint16_t, std::string>> attrs) {
    std::vector<uint8_t> b;
    for (auto &[id, name] : attrs) {
        put16(b, id);
        put16(b, 3); // type: irrelevant here
        put16(b, static_cast<uint16_t>(name.size()));
        b.insert(b.end(), name.begin(), name.end());
        // The 2-byte name length and the name together are padded to a multiple of 4: "area" has 2
        // + 4 = 6 bytes and gets 2 zeros, "fontSet" has 9 and gets 3. The outer % 4 turns a
        // padding of 4 into none, as for "inputStyle" with 12.
        b.resize(b.size() + (4 - (2 + name.size()) % 4) % 4, 0);
    }
    return b;
}

// A whole XIM_OPEN_REPLY as a server writes it.
std::vector<uint8_t> open_reply(const std::vector<uint8_t> &im,
                                const std::vector<uint8_t> &ic) {
    std::vector<uint8_t> body;
    put16(body, 1); // input-method ID
    put16(body, static_cast<uint16_t>(im.size()));
    body.insert(body.end(), im.begin(), im.end());
    put16(body, static_cast<uint16_t>(ic.size()));
    // Two filler bytes after the IC list's length, which keep the list itself on a 4-byte
    // boundary.
    put16(body, 0);
    body.insert(body.end(), ic.begin(), ic.end());
    // The header gives the body's length in units of 4 bytes, so the body is rounded up before the
    // division below.
    body.resize((body.size() + 3) / 4 * 4, 0);
    std::vector<uint8_t> msg = {kOpenReply, 0};
    put16(msg, static_cast<uint16_t>(body.size() / 4));
    msg.insert(msg.end(), body.begin(), body.end());
    return msg;
}

TEST(XimWire, OpenReplyGivesTheIcAttributeIds) {
    auto msg = open_reply(attr_list({{0, "queryInputStyle"}}),
                          attr_list({{1, "inputStyle"},
                                     {7, "fontSet"},
                                     {8, "area"},
                                     {15, "spotLocation"}}));
    auto reply = parse_open_reply(msg);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->im_id, 1);
    const AttrIds *ids = &reply->ic_attrs;
    EXPECT_EQ(ids->size(), 4u);
    EXPECT_EQ(ids->at("fontSet"), 7);
    EXPECT_EQ(ids->at("spotLocation"), 15);
    EXPECT_FALSE(ids->contains("queryInputStyle")); // an IM attribute
}

TEST(XimWire, OpenReplyThatLiesAboutItsLengthsIsRefused) {
    auto msg = open_reply({}, attr_list({{7, "fontSet"}}));
    // The header claims more than there is.
    auto longer = msg;
    // Bytes 2 and 3 hold the length in units of 4 bytes. With 0xff in byte 2 it is at least 255
    // units in either byte order, far more than this message has.
    longer[2] = 0xff;
    EXPECT_FALSE(parse_open_reply(longer));
    // An attribute name running past the IC list.
    auto bad = msg;
    // The offset adds up 4 bytes of header, 4 for the method ID and the length of the empty IM
    // list, 4 for the IC list's length and filler, and 4 for the attribute's ID and type.
    bad[4 + 4 + 4 + 4] = 200; // name length of the first IC attribute
    EXPECT_FALSE(parse_open_reply(bad));
    // Not an open reply, or cut short.
    auto other = msg;
    other[0] = kSyncReply;
    EXPECT_FALSE(parse_open_reply(other));
    // Three bytes do not even make up the 4-byte header, so the length field must not be read.
    EXPECT_FALSE(parse_open_reply(std::span(msg).first(3)));
}

TEST(XimWire, ForwardEventLayout) {
    std::array<uint8_t, 32> ev{};
    ev[0] = 2; // KeyPress
    ev[1] = 38;
    auto m = forward_event(3, 9, kSynchronous, 0, ev);
    // 44 is 4 bytes of header, 8 for the four 16-bit fields and 32 for the event, which is carried
    // unchanged from byte 12 on.
    ASSERT_EQ(m.size(), 44u);
    std::vector<uint8_t> head = {kForwardEvent, 0};
    put16(head, 10); // (8 + 32) / 4
    put16(head, 3), put16(head, 9), put16(head, kSynchronous), put16(head, 0);
    EXPECT_EQ(std::vector<uint8_t>(m.begin(), m.begin() + 12), head);
    EXPECT_EQ(m[12], 2);
    EXPECT_EQ(m[13], 38);
}

TEST(XimWire, StylesAndSyncReplies) {
    std::vector<uint8_t> v;
    // The list starts with the number of styles and two filler bytes, followed by 32 bits for each
    // style.
    put16(v, 2);
    put16(v, 0);
    put32(v, kPreeditPosition | kStatusArea);
    put32(v, kPreeditNone | kStatusNone);
    EXPECT_EQ(parse_styles(v),
              (std::vector<uint32_t>{kPreeditPosition | kStatusArea,
                                     kPreeditNone | kStatusNone}));
    // One byte less cuts the second style while the count still says 2. The whole list is then
    // refused, the intact first style included.
    v.pop_back(); // one style short
    EXPECT_TRUE(parse_styles(v).empty());

    std::vector<uint8_t> sync = {kSyncReply, 0};
    put16(sync, 1);
    put16(sync, 3);     // input method
    put16(sync, 9);     // input context
    // The reply itself has 8 bytes and the ClientMessage 20, so the parser has to accept zeros
    // behind the end that the header gives.
    sync.resize(20, 0); // as a ClientMessage carries it
    EXPECT_EQ(sync_reply_ic(sync), 9);
    sync[0] = kOpenReply;
    EXPECT_FALSE(sync_reply_ic(sync));
}

TEST(XimWire, StyleNegotiationTakesTheBestAllowed) {
    const std::vector<uint32_t> all = {
        kPreeditPosition | kStatusArea,   kPreeditPosition | kStatusNothing,
        kPreeditPosition | kStatusNone,   kPreeditNothing | kStatusArea,
        kPreeditNothing | kStatusNothing, kPreeditNothing | kStatusNone,
        kPreeditNone | kStatusArea,       kPreeditNone | kStatusNothing,
        kPreeditNone | kStatusNone,       kPreeditCallbacks | kStatusCallbacks};
    const uint32_t base =
        kPreeditNothing | kPreeditNone | kStatusNothing | kStatusNone;
    // A style is taken only if both its preedit and its status bit are allowed, and 0 means that
    // none was. The order of the offer does not decide: in the fifth case kPreeditNothing wins
    // although kPreeditNone comes first.
    struct Case {
        std::vector<uint32_t> offered;
        uint32_t allowed, want;
    } cases[] = {
        {all, base | kPreeditPosition | kStatusArea,
         kPreeditPosition | kStatusArea},
        {all, base | kPreeditPosition, kPreeditPosition | kStatusNothing},
        {all, base | kStatusArea, kPreeditNothing | kStatusArea},
        {all, base, kPreeditNothing | kStatusNothing},
        {{kPreeditNone | kStatusNone, kPreeditNothing | kStatusNone},
         base,
         kPreeditNothing | kStatusNone},
        {{kPreeditCallbacks | kStatusCallbacks}, base | kPreeditPosition, 0},
        {{}, base, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(choose_style(c.offered, c.allowed), c.want)
            << std::hex << c.allowed;
    }
}

TEST(XimWire, NestedListLayout) {
    NestedList l;
    l.point(15, 19, -2);
    l.fontset(7, "k14"); // 2 + 3 bytes: padded to 8
    l.rect(8, 1, 2, 300, 40);
    std::vector<uint8_t> want;
    // Each attribute is its ID, the length of its value and the value. The coordinate -2 goes out
    // as the 16-bit 0xfffe.
    put16(want, 15), put16(want, 4), put16(want, 19), put16(want, 0xfffe);
    // The length 5 covers the string's own 2-byte length and its three letters, but not the three
    // zeros that pad the value to 8.
    put16(want, 7), put16(want, 5), put16(want, 3);
    want.insert(want.end(), {'k', '1', '4', 0, 0, 0});
    put16(want, 8), put16(want, 8), put16(want, 1), put16(want, 2);
    put16(want, 300), put16(want, 40);
    EXPECT_EQ(l.bytes(), want);

    // A font name list the attribute's length cannot carry is not sent.
    NestedList big;
    // 70000 does not fit a 16-bit length, whose limit is 65535. The refused call must not leave a
    // half-written attribute behind.
    EXPECT_FALSE(big.fontset(7, std::string(70000, 'x')));
    EXPECT_TRUE(big.empty());
}

} // namespace
