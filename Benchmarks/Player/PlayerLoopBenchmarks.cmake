# Player-loop frame cost and the locks a frame takes.
zentu_benchmark(PlayerLoopBenchmarks ${CMAKE_CURRENT_LIST_DIR}/PlayerLoopBenchmarks.cpp)
target_link_libraries(PlayerLoopBenchmarks PRIVATE ZentuPlayerLoop)
