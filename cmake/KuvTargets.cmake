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

# kuv_gui_program(target): a window that a user waits for. The C++ runtime
# is linked in: loading and relocating libstdc++.so at every start costs
# more than the part of it the program uses (the sanitizers want their own).
function(kuv_gui_program target)
    if(NOT KUV_SANITIZE AND NOT KUV_FUZZ AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
    endif()
endfunction()
