#pragma once

// The few pieces of the XIM protocol that the entry's input-method link
// reads and writes itself, because the client library (xcb-imdkit) keeps
// them private or cannot encode them: the attribute IDs a server announces,
// the style list, the nested attribute lists with a font set, and the
// server's acknowledgement of a forwarded key. Messages are in the client's
// own byte order (the library announces the host's). No X, no GTK.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kuv::xim {

// XIM opcodes and style bits used here (the protocol's numbers).
inline constexpr uint8_t kError = 20;
inline constexpr uint8_t kOpenReply = 31;
inline constexpr uint8_t kSetIcValues = 54;
inline constexpr uint8_t kSetIcFocus = 58;
inline constexpr uint8_t kUnsetIcFocus = 59;
inline constexpr uint8_t kSetIcValuesReply = 55;
inline constexpr uint8_t kForwardEvent = 60;
inline constexpr uint16_t kSynchronous = 1;
inline constexpr uint8_t kSyncReply = 62;

inline constexpr uint32_t kPreeditArea = 0x0001;
inline constexpr uint32_t kPreeditCallbacks = 0x0002;
inline constexpr uint32_t kPreeditPosition = 0x0004;
inline constexpr uint32_t kPreeditNothing = 0x0008;
inline constexpr uint32_t kPreeditNone = 0x0010;
inline constexpr uint32_t kStatusArea = 0x0100;
inline constexpr uint32_t kStatusCallbacks = 0x0200;
inline constexpr uint32_t kStatusNothing = 0x0400;
inline constexpr uint32_t kStatusNone = 0x0800;

// How many names of the root window's list of servers (XIM_SERVERS) are
// looked at for ours: any client may write that list, as long as it likes.
inline constexpr std::size_t kServersLooked = 64;

// Whether a server's answer to the TRANSPORT target offers the X transport
// in the form every server writes it and the client library accepts:
// "@transport=" and, first, "X/".
bool offers_x_transport(std::string_view value);

// IC attribute name -> ID, as XIM_OPEN_REPLY lists them.
using AttrIds = std::map<std::string, uint16_t, std::less<>>;

struct OpenReply {
    uint16_t im_id; // the input-method ID of the connection
    AttrIds ic_attrs;
};

// A whole XIM_OPEN_REPLY message (header included); nullopt when it is not
// one or is cut short.
std::optional<OpenReply> parse_open_reply(std::span<const uint8_t> msg);

// A whole XIM_FORWARD_EVENT message carrying a key event in its 32-byte
// wire form.
std::vector<uint8_t> forward_event(uint16_t im_id, uint16_t ic_id,
                                   uint16_t flag, uint16_t serial,
                                   std::span<const uint8_t, 32> event);

// A whole message of an opcode whose body is the input-method and
// input-context IDs alone (XIM_SET_IC_FOCUS, XIM_UNSET_IC_FOCUS): 8 bytes,
// one client message.
std::vector<uint8_t> ic_message(uint8_t opcode, uint16_t im_id, uint16_t ic_id);

// One attribute of a SET_IC_VALUES message: its ID and its value (a nested
// list for preeditAttributes and statusAttributes).
struct IcAttr {
    uint16_t id;
    std::span<const uint8_t> value;
};

// A whole XIM_SET_IC_VALUES message.
std::vector<uint8_t> set_ic_values(uint16_t im_id, uint16_t ic_id,
                                   std::span<const IcAttr> attrs);

// The input-context ID of an XIM_SET_IC_VALUES_REPLY message, else nullopt.
std::optional<uint16_t> set_ic_values_reply_ic(std::span<const uint8_t> msg);

// The styles of an XIMStyles value (queryInputStyle); empty when malformed.
std::vector<uint32_t> parse_styles(std::span<const uint8_t> value);

// The input-context ID of an XIM_SYNC_REPLY message, else nullopt.
std::optional<uint16_t> sync_reply_ic(std::span<const uint8_t> msg);

// The best style the server offers whose preedit and status parts are both
// in allowed (a mask of style bits); 0 when none is. Preedit position beats
// nothing beats none; status area beats nothing beats none; preedit first.
uint32_t choose_style(std::span<const uint32_t> offered, uint32_t allowed);

// A nested attribute list (preeditAttributes / statusAttributes) as the
// wire carries it: entries of ID, length, value, padded to 4 bytes.
class NestedList {
public:
    void point(uint16_t id, int16_t x, int16_t y);
    void rect(uint16_t id, int16_t x, int16_t y, uint16_t w, uint16_t h);
    void card32(uint16_t id, uint32_t v);
    // A font set travels as its base font name list. False (nothing added)
    // when the names do not fit an attribute.
    bool fontset(uint16_t id, std::string_view names);

    const std::vector<uint8_t> &bytes() const { return bytes_; }
    bool empty() const { return bytes_.empty(); }

private:
    void entry(uint16_t id, std::span<const uint8_t> value);
    std::vector<uint8_t> bytes_;
};

} // namespace kuv::xim
