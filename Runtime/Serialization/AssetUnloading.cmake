# Unloading unused assets and deleting objects by instance ID through the batch deletion service.
target_sources(ZentuPersistence PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/BatchDeleteByInstanceID.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UnloadScriptingHooks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UnloadUnusedAssets.cpp
)
