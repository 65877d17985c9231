# Game object, component, message and transform tests: part of the object-model test program.
target_sources(ObjectsTests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/GameObjectTestSupport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GameObjectTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MessageTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Transform/TransformHierarchyTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Transform/TransformChangeTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Transform/TransformTransferTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Transform/TransformValueTests.cpp
)
# Component rules, destruction, creation and queries, instantiation, load repair, plugin messages and
# RectTransform.
target_sources(ObjectsTests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ComponentRulesTestSupport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ComponentRulesTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GameObjectSerializationTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GameObjectUtilityTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InstantiateTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ObjectDestructionTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PluginMessageQueueTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Transform/RectTransformTests.cpp
)
