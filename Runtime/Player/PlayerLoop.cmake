# The player loop with the player's start-up and shutdown. It calls into every subsystem, so it is a
# library of its own above them all; the modules themselves only see ZentuPlayer (the loop's callback
# slots, the module interfaces, time).
execute_process(COMMAND git rev-parse --short=12 HEAD
                WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
                OUTPUT_VARIABLE ZENTU_BUILD_REVISION OUTPUT_STRIP_TRAILING_WHITESPACE
                ERROR_QUIET RESULT_VARIABLE revision_result)
if(NOT revision_result EQUAL 0 OR NOT ZENTU_BUILD_REVISION MATCHES "^[0-9a-f]+$")
  set(ZENTU_BUILD_REVISION "000000000000")
endif()

add_library(ZentuPlayerLoop STATIC
  ${CMAKE_CURRENT_LIST_DIR}/PlayerInitialization.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PlayerLoop.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PlayerLoopServices.cpp
)
target_compile_definitions(ZentuPlayerLoop PRIVATE ZENTU_BUILD_REVISION="${ZENTU_BUILD_REVISION}")
target_link_libraries(ZentuPlayerLoop PUBLIC
  ZentuPlayer ZentuGfxDevice ZentuCamera ZentuShaders ZentuTextures ZentuMeshes ZentuLighting
  ZentuMono ZentuPlatform ZentuPersistence ZentuSceneLoading
)
zentu_warnings(ZentuPlayerLoop)
