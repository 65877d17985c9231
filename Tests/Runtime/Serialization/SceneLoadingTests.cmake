# The loading thread, load operations, scene loading and the scene manager: part of the persistence
# test program, since scenes are read by the persistent manager.
target_sources(PersistenceTests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/PreloadTestSupport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PreloadManagerTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InstanceIDQueueTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SceneLoadingTestSupport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SceneLoadingTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SceneManagerTests.cpp
)
target_link_libraries(PersistenceTests PRIVATE ZentuSceneLoading)
