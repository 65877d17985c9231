# Web archive decompression into memory and the download cache, beside liblzma's raw decoder.
zentu_benchmark(WebArchiveBenchmarks ${CMAKE_CURRENT_LIST_DIR}/WebArchiveBenchmarks.cpp)
target_link_libraries(WebArchiveBenchmarks PRIVATE ZentuSerialization)
