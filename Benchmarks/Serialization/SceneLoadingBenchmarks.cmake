# Asynchronous scene loading: main-thread integration time per frame while the loading thread reads.
zentu_benchmark(SceneLoadingBenchmarks ${CMAKE_CURRENT_LIST_DIR}/SceneLoadingBenchmarks.cpp)
target_link_libraries(SceneLoadingBenchmarks PRIVATE ZentuSceneLoading ZentuAssetFileWriter)
