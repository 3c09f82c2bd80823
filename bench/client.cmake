# The radical tool's full lookup against the stand-in server, beside a bare
# ping-pong of the same sizes, and many clients at once.
kuv_bench(client_lookup SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/client_lookup.cpp
    LIBS kuv::client kuv::kotod_standin)
target_compile_definitions(client_lookup PRIVATE
    KOTOD_STANDIN_DATA="${PROJECT_BINARY_DIR}/standin/kotod/dic")
add_dependencies(client_lookup kotod_bushu_dic)
