# kuvbushu: the count-0 lookup from "検索" to the viewer's lines, against the
# stand-in server, beside a bare connect-and-35-round-trips floor; and its
# start-up (bench/startup-bushu) against a minimal GTK 3 window of ours.
kuv_bench(bushu_lookup SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bushu_lookup.cpp
    LIBS kuv::bushu_core kuv::kotod_standin)
target_compile_definitions(bushu_lookup PRIVATE
    KOTOD_STANDIN_DATA="${PROJECT_BINARY_DIR}/standin/kotod/dic")
add_dependencies(bushu_lookup kotod_bushu_dic)

if(KUV_GUI)
    add_executable(startup_bushu_minimal startup_bushu_minimal.cpp)
    target_link_libraries(startup_bushu_minimal PRIVATE PkgConfig::GTK3)
endif()

# The handwriting pad's recognition after a stroke, and the candidate
# information line's first kanjidic read, each against one frame.
kuv_bench(bushu_handwriting SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/bushu_handwriting.cpp LIBS kuv::bushu_core)
target_compile_definitions(bushu_handwriting PRIVATE
    KUV_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
kuv_bench(bushu_kanjidic SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/bushu_kanjidic.cpp LIBS kuv::bushu_core)
