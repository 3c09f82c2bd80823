# Start-up of kuvenvutil against a minimal GTK 3 program; run it with
# bench/startup (installs into a staging tree, uses a private Xvfb when there
# is no display).
if(KUV_GUI)
    add_executable(startup_minimal startup_minimal.cpp)
    target_link_libraries(startup_minimal PRIVATE PkgConfig::GTK3)
    # The true yardstick: the same widgets as kuvenvutil's pages, plain.
    add_library(kuv_plain_pages STATIC plain_pages.cpp)
    target_include_directories(kuv_plain_pages PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(kuv_plain_pages PUBLIC PkgConfig::GTK3
        PRIVATE kuv::env_core)
    add_executable(startup_plain startup_plain.cpp)
    target_link_libraries(startup_plain PRIVATE kuv_plain_pages)
    add_executable(startup_bench startup_bench.cpp)
    target_link_libraries(startup_bench PRIVATE PkgConfig::X11)
endif()
if(KUV_GUI)
    # The first show of each notebook page, in process; bench/startup runs it.
    add_executable(page_show page_show.cpp first_show.cpp)
    target_link_libraries(page_show PRIVATE ${KUV_ENVUTIL_LIBS} kuv_plain_pages)
    # The dictionary page with 1 000 dictionaries; bench/startup runs it.
    add_executable(jisho_page jisho_page.cpp first_show.cpp)
    target_link_libraries(jisho_page PRIVATE ${KUV_ENVUTIL_LIBS})
endif()
