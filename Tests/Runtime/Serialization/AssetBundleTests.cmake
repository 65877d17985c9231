# Asset bundles and their registry.
target_sources(PersistenceTests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/AssetBundleTests.cpp)
