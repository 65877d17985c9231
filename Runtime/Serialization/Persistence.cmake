# Serialized asset files and the persistent manager. They read objects of the object model, which sits
# above the transfer core, so they form their own library; CMake resolves ZentuObjects at generation,
# after Runtime/Objects has been configured.
add_library(ZentuPersistence STATIC
  ${CMAKE_CURRENT_LIST_DIR}/AssetFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PersistentManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ResourceManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BuiltinResourceManager.cpp
)
target_link_libraries(ZentuPersistence PUBLIC ZentuObjects ZentuSerialization ZentuCore)
zentu_warnings(ZentuPersistence)

# The writer of serialized asset files: shared by the data builder and the tests, never linked into
# the player, which only reads. It lives beside the reader so that both take the layout from
# AssetFileFormat.h.
add_library(ZentuAssetFileWriter STATIC
  ${CMAKE_CURRENT_LIST_DIR}/Writer/AssetFileWriter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Writer/FileCacheWriter.cpp
)
target_link_libraries(ZentuAssetFileWriter PUBLIC ZentuObjects ZentuSerialization ZentuCore)
zentu_warnings(ZentuAssetFileWriter)
