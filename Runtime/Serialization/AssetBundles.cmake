# Asset bundles: the table of contents object, its archive sources, the bundle registry and preload
# ordering.
target_sources(ZentuPersistence PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AssetBundle.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AssetBundleArchiveSource.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AssetBundleManager.cpp
)
