# Unloading unused assets and batch deletion by instance ID.
target_sources(PersistenceTests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/UnloadTestSupport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UnloadUnusedAssetsTests.cpp
)
