# The conversion-server client fed arbitrary server bytes, and the stand-in
# server's request reader fed arbitrary client bytes.
kuv_fuzz(client_reply SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/client_reply.cpp
    LIBS kuv::client)
kuv_fuzz(client_standin SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/client_standin.cpp
    LIBS kuv::kotod_standin)
