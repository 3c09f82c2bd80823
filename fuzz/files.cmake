# The readers and copy-through writers of kuvenvrc, feprc and orbimrc.
foreach(target kuvenvrc feprc orbimrc)
    kuv_fuzz(files_${target} SOURCES files_${target}.cpp files_support.cpp
        LIBS kuv::env_files)
endforeach()
