// What the programs ask of GTK before it starts.
#pragma once

#include <stdlib.h>

namespace kuv {

// GDK probes GLX when it opens the display, which loads the whole GL stack
// before the first window can map; our windows draw with cairo only. Held
// around gtk_init: the toolkit reads GDK_GL once, and children must not
// inherit our setting. A GDK_GL the user set is left as it is.
class NoGlProbe {
public:
    NoGlProbe() : set_(getenv("GDK_GL") == nullptr) {
        if (set_) {
            setenv("GDK_GL", "disable", 1);
        }
    }
    ~NoGlProbe() {
        if (set_) {
            unsetenv("GDK_GL");
        }
    }
    NoGlProbe(const NoGlProbe &) = delete;
    NoGlProbe &operator=(const NoGlProbe &) = delete;

private:
    bool set_;
};

} // namespace kuv
