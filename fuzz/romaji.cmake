# The romaji table file and the mode file.
foreach(target kanamap rkmode)
    kuv_fuzz(files_${target} SOURCES files_${target}.cpp files_support.cpp
        LIBS kuv::env_files)
endforeach()
