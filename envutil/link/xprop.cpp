/*
 * Turns the link's names into atoms and uses them to read, replace and look up what the root
 * window and the selections hold. Each operation goes through link_atom, whose cache belongs to
 * one display at a time. Reads and owner lookups do not create a name; a write does.
 */
#include "envutil/link/xprop.h"

#include <array>

#include "envutil/link/wire/wire.h"

namespace kuv::env {

namespace orbimlink {

namespace {

// Indexed by Name, so the order must follow the enumerators.
constexpr std::array<const char *, static_cast<int>(Name::count)> kPrefixes = {
    "_ENV_PROP_START_",      "_ENV_PROP_START_OK_", "_ENV_PROP_FIKUV_",
    "_ENV_PROP_FIKUV_LIST_", "_ENV_PROP_KEYBIND_",  "_ENV_PROP_RKSTYLE_",
};

// The atoms found on one display; a name stays None here until it exists.
struct AtomTable {
    Display *display = nullptr;
    std::array<Atom, kPrefixes.size()> atoms{};
};
AtomTable table;

} // namespace

Atom link_atom(Display *display, Name name, bool create) {
    // A different display discards the whole table, since an atom means something only on the
    // server that issued it.
    if (table.display != display) {
        table = AtomTable{display, {}};
    }
    Atom &a = table.atoms[static_cast<size_t>(name)];
    // None is not kept as an answer: the next call asks again and finds a name created meanwhile.
    if (a == None) {
        a = XInternAtom(
            display, orbim_name(kPrefixes[static_cast<size_t>(name)]).c_str(),
            create ? False : True);
    }
    return a;
}

ReadStatus read_and_delete(Display *display, Name name, long cap_units,
                           Property &out) {
    out = Property{};
    Atom prop = link_atom(display, name, false);
    if (prop == None) {
        return ReadStatus::Missing;
    }
    Window root = DefaultRootWindow(display);
    Atom type = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char *raw = nullptr;
    kuv::x11::XTrap trap(display);
    int rc =
        XGetWindowProperty(display, root, prop, 0, cap_units, True,
                           AnyPropertyType, &type, &format, &n, &after, &raw);
    out.data.reset(raw);
    // XGetWindowProperty deletes only when nothing remains: with a cap of 2 units (8 bytes), a
    // 10-byte property leaves after at 2 and stays in place.
    if (rc == Success && type != None && after > 0) {
        // Too big to take; do not leave it for the next reader either.
        XDeleteProperty(display, root, prop);
    }
    // Tested before type, which can still be None after a failed request and would pass for
    // Missing.
    if (trap.pop() != 0 || rc != Success) {
        out.data.reset();
        return ReadStatus::Failed;
    }
    if (type == None) {
        return ReadStatus::Missing;
    }
    if (after > 0) {
        out.data.reset();
        return ReadStatus::TooLarge;
    }
    out.type = type;
    out.format = format;
    out.n = n;
    return ReadStatus::Ok;
}

void write_property(Display *display, Name name, Atom type, int format,
                    const unsigned char *data, int count) {
    XChangeProperty(display, DefaultRootWindow(display),
                    link_atom(display, name, true), type, format,
                    PropModeReplace, data, count);
}

Window selection_owner(Display *display, Name name) {
    Atom a = link_atom(display, name, false);
    // Asking for the owner of atom None would be a BadAtom error.
    return a == None ? None : XGetSelectionOwner(display, a);
}

} // namespace orbimlink

} // namespace kuv::env
