/*
 * Turns GDK's GL off through the environment for one object's lifetime, and creates Pango's
 * default font map early.
 */
#include "common/gtk/gtk_start.h"

#include <stdlib.h>

#include <pango/pangocairo.h>

namespace kuv::gtk {

NoGlProbe::NoGlProbe() : set_(getenv("GDK_GL") == nullptr) {
    if (set_) {
        setenv("GDK_GL", "disable", 1);
    }
}

NoGlProbe::~NoGlProbe() {
    if (set_) {
        unsetenv("GDK_GL");
    }
}

void start_font_setup() {
    pango_cairo_font_map_get_default();
}

} // namespace kuv::gtk
