# Project-wide helpers for declaring libraries, tests, benchmarks and fuzzers.

# kuv_library(name [GTK] SOURCES ... [LIBS ...])
# A static library whose headers are included as "area/file.h" from the tree root.
function(kuv_library name)
    cmake_parse_arguments(A "GTK" "" "SOURCES;LIBS" ${ARGN})
    add_library(${name} STATIC ${A_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_compile_definitions(${name} PUBLIC
        KUV_LIBDIR="${KUV_LIBDIR}" KUV_ETCDIR="${KUV_ETCDIR}")
    if(A_GTK)
        target_link_libraries(${name} PUBLIC PkgConfig::GTK3 PkgConfig::X11)
    endif()
    if(A_LIBS)
        target_link_libraries(${name} PUBLIC ${A_LIBS})
    endif()
endfunction()
