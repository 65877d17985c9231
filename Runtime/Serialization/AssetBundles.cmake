# Asset bundles: the table of contents object, the bundle registry and preload ordering (with the
# persistent manager), and the archive sources bundles keep (web streams and the download cache only).
target_sources(ZentuSerialization PRIVATE ${CMAKE_CURRENT_LIST_DIR}/AssetBundleArchiveSource.cpp)
target_sources(ZentuPersistence PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AssetBundle.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AssetBundleManager.cpp
)
