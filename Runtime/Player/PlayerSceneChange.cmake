# The player's scene change steps belong to the scene-loading library, which calls them.
target_sources(ZentuSceneLoading PRIVATE ${CMAKE_CURRENT_LIST_DIR}/PlayerSceneChange.cpp)
