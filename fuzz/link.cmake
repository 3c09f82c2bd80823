kuv_fuzz(link_wire SOURCES link_wire.cpp LIBS kuv::env_link_wire)
# The stand-in orbim's log of the property data other clients write.
kuv_fuzz(standin_props SOURCES standin_props.cpp LIBS kuv::orbim_standin_props)
