# X11 pieces shared by both programs (no GTK).
kuv_library(kuvcommon_x SOURCES orbim_check.cpp xtrap.cpp LIBS PkgConfig::X11)

# The GTK pieces: the Japanese entry widget and its input-method link (an
# XIM client on xcb-imdkit over GTK's own X connection), and the online help
# viewer.
pkg_check_modules(XIMCLIENT REQUIRED IMPORTED_TARGET xcb-imdkit x11-xcb xcb)
kuv_library(kuvcommon_gtk GTK
    SOURCES gtkkuventry.cpp kuvimcontext.cpp ximlink.cpp helpview.cpp
        gtkstart.cpp
    LIBS kuvcommon kuvcommon_x PkgConfig::XIMCLIENT)
