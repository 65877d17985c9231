# Game object, message and transform benchmarks.
zentu_benchmark(GameObjectBenchmarks ${CMAKE_CURRENT_LIST_DIR}/GameObjectBenchmarks.cpp)
target_link_libraries(GameObjectBenchmarks PRIVATE ZentuObjects)
