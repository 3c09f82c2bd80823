kuv_bench(bench_common_code SOURCES common_code.cpp LIBS kuv::common)
kuv_bench(bench_common_msgcat SOURCES common_msgcat.cpp LIBS kuv::common)
