# Decoders and the message-file parser of common/.
foreach(target msgcat jis_input sjis_input euc_input)
    kuv_fuzz(common_${target} SOURCES common_${target}.cpp LIBS kuv::common)
endforeach()
