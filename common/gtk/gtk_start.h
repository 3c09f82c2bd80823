#pragma once

// Start-up steps that both GTK programs take.

namespace kuv::gtk {

// GDK probes GLX when it opens the display, which loads the whole GL stack
// before the first window can map, unless an earlier program of the
// session left its findings on the root window; our windows draw with
// cairo only. Held around gtk_init: the toolkit reads GDK_GL once, and
// children must not inherit our setting. A GDK_GL the user set is left as
// it is.
class NoGlProbe {
public:
    NoGlProbe();
    ~NoGlProbe();
    NoGlProbe(const NoGlProbe &) = delete;
    NoGlProbe &operator=(const NoGlProbe &) = delete;

private:
    bool set_;
};

// Right after the toolkit starts: Pango's font map reads Fontconfig's
// configuration and font list on a thread of its own once it exists.
// Made before the theme is read, that runs beside the theme instead of
// holding up the first text measured.
void start_font_setup();

} // namespace kuv::gtk
