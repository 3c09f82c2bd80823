# The link with orbim against the stand-in (starts an Xvfb of its own).
if(KUV_GUI)
    kuv_bench(link_latency SOURCES link_latency.cpp
        LIBS ${KUV_ENVUTIL_LIBS} kuv::orbim_driver)
endif()
