# The link with orbim against the stand-in (starts an Xvfb of its own).
if(KUV_GUI AND TARGET orbim_driver AND TARGET kuvenv)
    kuv_bench(link_latency SOURCES link_latency.cpp
        LIBS kuvenv orbim_driver PkgConfig::GTK3)
endif()
