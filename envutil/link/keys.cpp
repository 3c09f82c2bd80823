// Key styles and bindings on the link: the style chosen on the key page and
// a customisation's bindings go to orbim; the styles orbim announces come
// back to the key page.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "envutil/core/models.h"
#include "envutil/core/record.h"
#include "envutil/core/settings.h"
#include "envutil/files/fepkey.h"
#include "envutil/link/link.h"
#include "envutil/link/wire/wire.h"
#include "envutil/link/xprop.h"

namespace kuv::env {

using orbimlink::kMagic;

int fk_to_orbim(Display *display, int id) {
    return SendMessage(display, window_orbim, kMagic, key_style_code(id));
}

int fk_list_to_orbim(Display *display, const unsigned char *payload,
                     int length) {
    if (display == nullptr || length < 1) {
        return -1;
    }
    orbimlink::write_property(display, orbimlink::Name::key, XA_STRING, 8,
                              payload, length);
    // The property goes before the code that announces it; SendMessage
    // flushes both.
    return SendMessage(display, window_orbim, kMagic, 68);
}

int x_fi_fk_end(EnvUtilRecord *r) {
    const KeyModel &m = *r->key;
    KeyEndMessage msg = key_end_message(m);
    if (m.style_id >= 1 && m.style_id <= 4) {
        return fk_to_orbim(dpy, msg.id);
    }
    if (msg.length < 1) {
        return -1;
    }
    fk_to_orbim(dpy, msg.id);
    return fk_list_to_orbim(dpy, msg.payload.data(), msg.length);
}

int orbim_to_fk(Display *display, EnvUtilRecord *r, int code) {
    int base = 0;
    int valid = 0;
    if (code == 57) {
        if (GetFepkeyProperty(display, &base, &valid) != 0) {
            valid = 0;
        } else {
            r->key->bindings_from_orbim = true;
        }
    }
    kystyle_orbim = key_style_from_orbim(r, code, base, valid);
    return 0;
}

} // namespace kuv::env
