# The player's scene change steps, which live in the scene-loading library.
target_sources(PlayerTests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/PlayerSceneChangeTests.cpp)
target_link_libraries(PlayerTests PRIVATE ZentuSceneLoading)
