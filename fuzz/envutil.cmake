kuv_fuzz(envutil_expr SOURCES envutil_expr.cpp LIBS kuvenv_core)
