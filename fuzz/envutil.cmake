kuv_fuzz(envutil_expr SOURCES envutil_expr.cpp LIBS kuv::env_core)
