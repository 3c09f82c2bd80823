# Key press to text in a GtkKuvEntry through the orbim stand-in's XIM server
# (starts an Xvfb of its own), against the X round trip measured alongside.
if(KUV_GUI AND TARGET xim_support)
    kuv_bench(entry_latency SOURCES entry_latency.cpp LIBS xim_support)
endif()
