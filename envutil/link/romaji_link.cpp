/*
 * Translates between romaji style ids and the codes of the link, in both directions. Outward, a
 * customisation's file paths go through the romaji property before the style's code is sent.
 * Inward, a code is matched to its rklist entry, shown on the page and kept in rkstyle_orbim,
 * which Cancel sends back.
 */
#include "envutil/link/romaji_link.h"

#include <string>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "envutil/core/locations.h"
#include "envutil/core/models.h"
#include "envutil/core/record.h"
#include "envutil/core/settings.h"
#include "envutil/files/romaji_styles.h"
#include "envutil/link/link.h"
#include "envutil/link/wire/wire.h"
#include "envutil/link/xprop.h"

namespace kuv::env {

using orbimlink::kMagic;

int rk_to_orbim(Display *display, int style_id) {
    return SendMessage(display, window_orbim, kMagic, rk_code_of_id(style_id));
}

int rk_custom_to_orbim(Display *display, int, const char *mode_path,
                       const char *table_path) {
    if (display == nullptr) {
        return -1;
    }
    std::string payload;
    if (mode_path == nullptr) {
        // No separator is added, so homedir_path must already end in one; table_path is ignored
        // here.
        payload = homedir_path + "rk/mode";
    } else {
        payload = std::string(mode_path) + " " +
                  (table_path != nullptr ? table_path : "");
    }
    // The property is written before 78 announces it, and its length leaves out the terminating
    // NUL.
    orbimlink::write_property(
        display, orbimlink::Name::romaji, XA_STRING, 8,
        reinterpret_cast<const unsigned char *>(payload.data()),
        static_cast<int>(payload.size()));
    return SendMessage(display, window_orbim, kMagic, 78);
}

int x_fi_rk_end(EnvUtilRecord *r, const char *mode_path,
                const char *table_path) {
    int id = r->romaji->style_id;
    if (id == kRkCustom) {
        rk_custom_to_orbim(dpy, rk_entry_of_label(r->romaji->base_label),
                           mode_path, table_path);
    }
    return rk_to_orbim(dpy, id);
}

int orbim_to_rk(Display *, EnvUtilRecord *r, int code) {
    if (code == 71) {
        rkstyle_orbim = rk_code_of_id(r->romaji->style_id);
        return 0;
    }
    // Style 0 is announced as 70, the others by their own codes.
    int k = code == 70 ? 0 : -1;
    // For 70 the loop does not run. The customisation's entry is left out of the search.
    for (int i = 1; k < 0 && i < kRkCustom; ++i) {
        if (rklist[i].code == code) {
            k = i;
        }
    }
    if (k < 0) {
        // An unmatched code leaves both the page and rkstyle_orbim as they were.
        return -1;
    }
    rk_show_style_or_custom(r, k);
    // The announced code is kept even when the page shows a customisation.
    rkstyle_orbim = code;
    return 0;
}

} // namespace kuv::env
