# X11 pieces shared by both programs (no GTK).
kuv_library(kuvcommon_x SOURCES orbim_check.cpp xtrap.cpp LIBS PkgConfig::X11)
