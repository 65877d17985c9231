# Update-manager and delayed-call benchmarks.
zentu_benchmark(BehaviourBenchmarks ${CMAKE_CURRENT_LIST_DIR}/BehaviourBenchmarks.cpp)
target_link_libraries(BehaviourBenchmarks PRIVATE ZentuObjects)
