# Tests of the web archives, file streams, the download cache and web streams.
target_sources(SerializationTests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/BundleDiskCacheTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FileStreamTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WebArchiveTestSupport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WebArchiveTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WebStreamTests.cpp
)
