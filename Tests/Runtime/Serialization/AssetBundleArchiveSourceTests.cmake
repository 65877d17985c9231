# Archive sources of asset bundles, over web streams and the download cache.
target_sources(SerializationTests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/AssetBundleArchiveSourceTests.cpp)
