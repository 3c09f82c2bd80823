# The help-file reader of common/.
kuv_fuzz(common_helpfile SOURCES common_helpfile.cpp LIBS kuv::common)
