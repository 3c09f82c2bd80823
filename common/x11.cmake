# X11 pieces shared by both programs (no GTK).
kuv_library(kuvcommon_x SOURCES orbim_check.cpp xtrap.cpp LIBS PkgConfig::X11)

# The GTK pieces: the Japanese entry widget and its input-method link.
kuv_library(kuvcommon_gtk GTK SOURCES gtkkuventry.cpp LIBS kuvcommon kuvcommon_x)
