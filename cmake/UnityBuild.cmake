# Files that do not share a translation unit in a unity build (ZENTU_UNITY_BUILD), listed here rather
# than in their folders so that folders other work is changing stay untouched. Each line names the
# target and the files, relative to the top of the source tree, and says what they would collide on.
# A file that is gone or belongs to no such target fails the configuration, so the list stays true.
# Prefer renaming the colliding name where the folder is quiet; list a file here otherwise.

function(zentu_unity_exclude target)
  if(NOT TARGET ${target})
    message(FATAL_ERROR "cmake/UnityBuild.cmake: no target ${target}")
  endif()
  get_target_property(folder ${target} SOURCE_DIR)
  get_target_property(sources ${target} SOURCES)
  foreach(file IN LISTS ARGN)
    set(path ${CMAKE_SOURCE_DIR}/${file})
    file(RELATIVE_PATH listed ${folder} ${path})
    if(NOT EXISTS ${path} OR NOT (listed IN_LIST sources OR path IN_LIST sources))
      message(FATAL_ERROR "cmake/UnityBuild.cmake: ${file} is not a source of ${target}")
    endif()
    set_source_files_properties(${path} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
endfunction()

# kPi, in Matrix4x4.cpp too.
zentu_unity_exclude(ZentuCore Runtime/Core/Math/Rotation.cpp Runtime/Core/Math/Vector3.cpp)
# Common(), in MonoBehaviourMessages.cpp too.
zentu_unity_exclude(ZentuMono Runtime/Mono/ScriptingBridgeHooks.cpp Runtime/Mono/MonoScriptCache.cpp)
# Each file declares every internal-call slot of the bridge in its own anonymous namespace.
zentu_unity_exclude(ZentuManagedEngine Managed/ZentuEngine/UnhandledExceptionHandler.cpp)
# Both declare the rendering value classes' internal-call slots, as RenderingValueTypes.cpp does.
zentu_unity_exclude(ZentuManagedEngine Managed/ZentuEngine/NativeHolders.cpp Managed/ZentuEngine/CullingGroup.cpp)
# kPi, in another test file of CoreTests too.
zentu_unity_exclude(CoreTests Tests/Runtime/Core/Math/SphericalHarmonicsTests.cpp)
# Increment(void*), in another test file of CoreTests too.
zentu_unity_exclude(CoreTests Tests/Runtime/Core/Threads/JobRangeTests.cpp)
# Contains(), and local stand-ins that make calls of the bridge's functions ambiguous.
zentu_unity_exclude(MonoTests Tests/Runtime/Mono/ScriptingManagerTests.cpp Tests/Runtime/Mono/ScriptingStackTracesTests.cpp
  Tests/Runtime/Mono/ScriptingAPITests.cpp Tests/Runtime/Mono/ScriptingWrapperTests.cpp)
# MakeTexture(), in MetalKitCommandTests.cpp too.
zentu_unity_exclude(MetalKitTests Tests/Platform/Metal/MetalKitObjectTests.cpp)
# ResolveName(), in GlslGpuProgramGLESTests.cpp too.
zentu_unity_exclude(GfxGLESTests Tests/Runtime/GfxDevice/GLES/GfxDeviceGLESMesaTests.cpp)
# NewScript(), NewArray() and WriteFields(), in ScriptFieldSerializationTests.cpp too.
zentu_unity_exclude(MonoScriptFieldTests Tests/Runtime/Mono/ScriptFieldTypeTreeTests.cpp)
# AboutZ(), in another test file of Physics2DTests too.
zentu_unity_exclude(Physics2DTests Tests/Runtime/Physics2D/Physics2DManagerTests.cpp)
# Built, in PassApplyTests.cpp and PassRenderStateTests.cpp too.
zentu_unity_exclude(ShadersTests Tests/Runtime/Shaders/Fragscape/ShaderBuildTests.cpp)
# AsMetal(), in GfxDeviceMetal.cpp too.
zentu_unity_exclude(ZentuGfxMetal Runtime/GfxDevice/Metal/MetalDeviceResources.cpp Runtime/GfxDevice/Metal/MetalDraw.cpp
  Runtime/GfxDevice/Metal/MetalReadback.cpp)
# Common() and DelayedCalls(), in Coroutine.cpp and ScriptingUtilities.cpp too.
zentu_unity_exclude(ZentuMono Runtime/Mono/MonoBehaviourMessages.cpp)
# Each kind of script-field transfer names its command runners alike (RunArrayCommand, ...).
zentu_unity_exclude(ZentuMono Runtime/Mono/Serialization/SafeReadScriptFields.cpp
  Runtime/Mono/Serialization/StreamedReadScriptFields.cpp Runtime/Mono/Serialization/StreamedWriteScriptFields.cpp
  Runtime/Mono/Serialization/TypeTreeScriptFields.cpp)
# ColliderOf() and other file-local helpers, in several files of the library.
zentu_unity_exclude(ZentuPhysics2D Runtime/Physics2D/ContactFilter2D.cpp Runtime/Physics2D/Physics2DManager.cpp
  Runtime/Physics2D/Physics2DSettings.cpp)
# Inlined into a batch at -O1, a resize of a test image trips g++'s memset bound warning.
zentu_unity_exclude(TexturesTests Tests/Runtime/Textures/Texture2DTests.cpp)
# MeshBuffers: the device's mesh drawing header, which MeshIntermediateRenderer.cpp reads, and
# MeshVertexFormat.h each declare one.
zentu_unity_exclude(ZentuMeshes Runtime/Meshes/MeshIntermediateRenderer.cpp)
