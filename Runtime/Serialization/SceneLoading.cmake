# The loading thread, load operations, the scene manager and scene load requests, with the player's
# scene change steps. They drive the persistent manager and call into the player (time, quality
# settings), so they form a library above both; the player's steps are added from Runtime/Player.
add_library(ZentuSceneLoading STATIC
  ${CMAKE_CURRENT_LIST_DIR}/AsyncOperation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InstanceIDQueue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LoadOperation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LoadSceneOperation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PreloadData.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PreloadManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SceneLoadRequests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SceneLoadingHooks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SceneManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UnloadUnusedAssetsOperation.cpp
)
target_link_libraries(ZentuSceneLoading PUBLIC ZentuPersistence ZentuPlayer ZentuCamera ZentuObjects ZentuSerialization ZentuCore)
zentu_warnings(ZentuSceneLoading)
