#include "common/gtkstart.h"

#include <pango/pangocairo.h>

namespace kuv {

void start_font_setup() {
    pango_cairo_font_map_get_default();
}

} // namespace kuv
