# Key press to text in a GtkKuvEntry through the orbim stand-in's XIM server
# (starts an Xvfb of its own), against the X round trip measured alongside.
if(KUV_GUI)
    kuv_bench(entry_latency SOURCES entry_latency.cpp
        LIBS kuv::xim_support kuv::common_gtk)
endif()
