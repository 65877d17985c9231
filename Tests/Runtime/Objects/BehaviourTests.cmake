# Behaviour, manager, delayed-call, named-object and tag tests: part of the object-model test program.
target_sources(ObjectsTests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/BehaviourTestSupport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BehaviourTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DelayedCallManagerTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ManagerSlotTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NamedObjectTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TagManagerTests.cpp
)
