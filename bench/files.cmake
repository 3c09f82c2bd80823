# Reading and writing kuvenvrc files of 1 000 to 100 000 lines, most of them
# lines the utility does not own, and a whole open + save of a 10 000-line
# file on disk.
kuv_bench(files_kuvenvrc_bench SOURCES files_kuvenvrc.cpp LIBS kuv::env_files)
