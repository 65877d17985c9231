# Web archives, file streams, the download cache and web streams.
find_package(LibLZMA REQUIRED)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
target_sources(ZentuSerialization PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/BundleCacheFiles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BundleDiskCache.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CompressedFileStream.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FileStream.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LzmaDecoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UncompressedFileStream.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WebArchive.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WebStream.cpp
)
target_link_libraries(ZentuSerialization PUBLIC LibLZMA::LibLZMA OpenSSL::Crypto)
