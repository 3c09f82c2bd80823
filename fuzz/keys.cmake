# The key-code table keysym_map and the key files (fepkey and the styles).
kuv_fuzz(files_keysym_map SOURCES files_keysym_map.cpp files_support.cpp
    LIBS kuv::env_files)
kuv_fuzz(files_fepkey SOURCES files_fepkey.cpp files_support.cpp
    LIBS kuv::env_files)
