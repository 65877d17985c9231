# Serialized asset files, their writer and the persistent manager: a test program of their own, since
# they need the object model above the transfer core.
target_sources(PersistenceTests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/PersistenceTestSupport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AssetFileTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PersistentManagerTestSupport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PersistentManagerTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LoadingThreadTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ResourceTests.cpp
)
