#pragma once

// The link's names on the X server and the root-window properties it reads
// and writes. Requests on what other clients own are trapped (kuv::x11::XTrap):
// a window or property that vanished in between is an error code, not
// Xlib's exit.

#include <X11/Xlib.h>

#include "common/x11/xhandle.h"

namespace kuv::env {

namespace orbimlink {

// The names of the link, each its prefix followed by the locale "ja_JP".
enum class Name : int {
    start,  // selection owned by orbim: its owner is orbim's window
    answer, // selection the utility takes for its window
    record, // the conversion-settings record (INTEGER, format 32)
    list,   // the text pairs that go with orbim's record (STRING)
    key,    // key bindings (STRING)
    romaji, // a customised romaji style (STRING)
    count
};

// The atom of a name on display. A name only looked for (create false) that
// nobody created yet is None and is not created; one that is written or
// taken is created. Atoms found are kept for the display.
Atom link_atom(Display *display, Name name, bool create);

// A root-window property read and deleted in one request.
struct Property {
    Atom type = None;
    int format = 0;
    unsigned long n = 0; // items of format bits
    kuv::x11::XPtr<unsigned char> data;
};

enum class ReadStatus { Ok, Missing, TooLarge, Failed };

// Reads at most cap_units 32-bit units of the named property of the default
// screen's root window and deletes it. The name is only looked up: a name
// nobody created is a missing property. A property larger than the cap is
// deleted unread.
ReadStatus read_and_delete(Display *display, Name name, long cap_units,
                           Property &out);

// Replaces the named root-window property (the name is created).
void write_property(Display *display, Name name, Atom type, int format,
                    const unsigned char *data, int count);

// The owner of a selection that is only looked for, or None.
Window selection_owner(Display *display, Name name);

} // namespace orbimlink

} // namespace kuv::env
