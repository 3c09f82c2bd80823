kuv_bench(bench_common_code SOURCES common_code.cpp LIBS kuvcommon)
kuv_bench(bench_common_msgcat SOURCES common_msgcat.cpp LIBS kuvcommon)
