# Unloading unused assets beside deleting the same objects on the main thread.
zentu_benchmark(AssetUnloadingBenchmarks ${CMAKE_CURRENT_LIST_DIR}/AssetUnloadingBenchmarks.cpp)
target_link_libraries(AssetUnloadingBenchmarks PRIVATE ZentuPersistence)
