kuv_fuzz(link_wire SOURCES link_wire.cpp LIBS kuvenv_linkwire)
