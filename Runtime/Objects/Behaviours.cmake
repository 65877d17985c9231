# Behaviours and their update managers, game managers and their slots, delayed calls, named objects
# and tags: part of the object-model library.
target_sources(ZentuObjects PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Behaviour.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BehaviourManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DelayedCallManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GameManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GlobalManagerLoading.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ManagerSlots.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NamedObject.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TagManager.cpp
)
