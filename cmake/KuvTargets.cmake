# kuv_library and kuv_gui_program, for the libraries and the two GTK
# programs. Tests, benchmarks and fuzz targets have helpers of their own in
# their folders (kuv_test, kuv_bench, kuv_fuzz).

# kuv_library(name SOURCES ... [PUBLIC ...] [PRIVATE ...])
# The static library kuv_<name>, which everything links by its alias
# kuv::<name>: a misspelt alias stops the configuration instead of turning
# into a -l flag. Its headers are included from the tree root, as
# "common/base/msgcat.h". PUBLIC: what its headers include; PRIVATE: what
# only its .cpp files use.
function(kuv_library name)
    cmake_parse_arguments(A "" "" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
    if(A_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "kuv_library(${name}): ${A_UNPARSED_ARGUMENTS}?")
    endif()
    add_library(kuv_${name} STATIC ${A_SOURCES})
    add_library(kuv::${name} ALIAS kuv_${name})
    target_include_directories(kuv_${name} PUBLIC ${PROJECT_SOURCE_DIR})
    if(A_PUBLIC)
        target_link_libraries(kuv_${name} PUBLIC ${A_PUBLIC})
    endif()
    if(A_PRIVATE)
        target_link_libraries(kuv_${name} PRIVATE ${A_PRIVATE})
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
