# Makes the radical dictionary from the Unihan files through the decompressor
# the build uses where bzcat is missing, and compares it with the built one.
string(REPLACE "|" ";" unbz2 "${UNBZ2}")
string(REPLACE "|" ";" unihan "${UNIHAN}")
file(MAKE_DIRECTORY ${OUT})
execute_process(
    COMMAND ${unbz2} ${unihan}
    COMMAND ${MKBUSHUDIC} ${RADICALS} ${OUT}/bushu.dic ${OUT}/bushu.fzk
            "the Unihan files through ${UNBZ2}"
    RESULTS_VARIABLE codes)
foreach(code IN LISTS codes)
    if(NOT code EQUAL 0)
        message(FATAL_ERROR "the pipeline failed: ${codes}")
    endif()
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT}/bushu.dic ${BUILT}
    RESULT_VARIABLE differ)
if(differ)
    message(FATAL_ERROR "the fallback's dictionary differs from ${BUILT}")
endif()
