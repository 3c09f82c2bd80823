# The radical tool's reader of kanjidic, the one file it reads that is not
# its own.
kuv_fuzz(bushu_kanjidic SOURCES bushu_kanjidic.cpp LIBS kuv::bushu_core)
