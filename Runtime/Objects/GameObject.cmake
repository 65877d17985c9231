# Game objects, components, messages and transforms: part of the object-model library.
target_sources(ZentuObjects PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Component.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GameObject.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MessageHandler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MessageIdentifier.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Messages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Transform/Transform.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Transform/TransformChanges.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Transform/TransformValues.cpp
)
# Component rules and destruction, creation and scene queries, instantiation, game object
# serialization, the plugin message queue, the scripting seam they share, and RectTransform.
target_sources(ZentuObjects PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ComponentRules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GameObjectSerialization.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GameObjectUtility.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Instantiate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ObjectDestruction.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PluginMessageQueue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ScriptComponentHooks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Transform/RectTransform.cpp
)
