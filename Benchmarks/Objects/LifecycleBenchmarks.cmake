# Instantiation and hierarchy destruction.
zentu_benchmark(LifecycleBenchmarks ${CMAKE_CURRENT_LIST_DIR}/LifecycleBenchmarks.cpp)
target_link_libraries(LifecycleBenchmarks PRIVATE ZentuObjects)
