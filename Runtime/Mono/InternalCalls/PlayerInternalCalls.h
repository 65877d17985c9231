/*
 * Lists, for seven managed classes, the native functions that scripts call, as macros that apply a
 * given X to each entry. An entry has four fields: the native function's name, the managed
 * method's name as a string, the return type and the parameter list. Expanding one list with
 * different X macros yields different code from the same entries, so a signature edited here
 * changes in every expansion. Near the end the lists are expanded with ZM_DECLARE_NATIVE, followed
 * by the state of the scripts' random generator, its accessor and its seeding function.
 */
#pragma once
// The internal calls of the managed Application, AsyncOperation, Time, Input, Random, PlayerPrefs and
// Debug: the application's state and level loading, the frame clock, keys, axes and the mouse, the
// scripts' random numbers, the player preferences and logging from scripts. Thin: each reads or sets a
// value of a global manager (time, input, build settings) or calls the player's services
// (ScriptingPlayerServices.h). One list per class drives both sides (InternalCalls.h).
//
// Main thread. The random state is global and unguarded, like the scripts that use it.
#include <cstdint>

#include "Platform/ManagedRuntime/InternalCalls.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/Transform/Vector2.h"

namespace System
{
// Forward declarations are enough here, because the signatures below pass these types only by
// pointer. Code that looks inside a managed object needs the full definition.
class Object;
class String;
class Exception;
} // namespace System

// The parameter list stands in its own parentheses so that the preprocessor takes it as one
// argument, commas included: the four parameters of LoadLevelAsync count as a single field, and a
// call without parameters still passes (). Each line but the last ends in a backslash, so an entry
// appended at the end needs one added to the line before it.
#define ZENTU_APPLICATION_INTERNAL_CALLS(X)                                                                            \
    X(Application_get_isEditor, "ZentuEngine.Application::get_isEditor", bool, ())                                     \
    X(Application_get_isPlaying, "ZentuEngine.Application::get_isPlaying", bool, ())                                   \
    X(Application_get_dataPath, "ZentuEngine.Application::get_dataPath", System::String*, ())                          \
    X(Application_get_loadedLevelName, "ZentuEngine.Application::get_loadedLevelName", System::String*, ())            \
    X(Application_get_zentuVersion, "ZentuEngine.Application::get_zentuVersion", System::String*, ())                  \
    X(Application_OpenURL, "ZentuEngine.Application::OpenURL", void, (System::String * url))                           \
    X(Application_Quit, "ZentuEngine.Application::Quit", void, ())                                                     \
    X(Application_set_targetFrameRate, "ZentuEngine.Application::set_targetFrameRate", void, (int32_t frameRate))      \
    X(Application_LoadLevelAsync, "ZentuEngine.Application::LoadLevelAsync", System::Object*,                          \
      (System::String * levelName, int32_t index, bool additive, bool mustCompleteNextFrame))                          \
    X(Application_get_platform, "ZentuEngine.Application::get_platform", int32_t, ())

// Only fixedDeltaTime and timeScale have setters; the other values can be read but not set through
// this list. Times cross as float, whose steps grow with the value: from 16384 seconds on, about
// four and a half hours, neighbouring floats lie about 0.002 seconds apart. A short interval is
// therefore less exact as the difference of two late times than as a delta.
#define ZENTU_TIME_INTERNAL_CALLS(X)                                                                                   \
    X(Time_get_frameCount, "ZentuEngine.Time::get_frameCount", int32_t, ())                                            \
    X(Time_get_deltaTime, "ZentuEngine.Time::get_deltaTime", float, ())                                                \
    X(Time_get_fixedDeltaTime, "ZentuEngine.Time::get_fixedDeltaTime", float, ())                                      \
    X(Time_get_fixedTime, "ZentuEngine.Time::get_fixedTime", float, ())                                                \
    X(Time_get_realtimeSinceStartup, "ZentuEngine.Time::get_realtimeSinceStartup", float, ())                          \
    X(Time_get_time, "ZentuEngine.Time::get_time", float, ())                                                          \
    X(Time_get_timeScale, "ZentuEngine.Time::get_timeScale", float, ())                                                \
    X(Time_get_timeSinceLevelLoad, "ZentuEngine.Time::get_timeSinceLevelLoad", float, ())                              \
    X(Time_get_unscaledDeltaTime, "ZentuEngine.Time::get_unscaledDeltaTime", float, ())                                \
    X(Time_get_unscaledTime, "ZentuEngine.Time::get_unscaledTime", float, ())                                          \
    X(Time_set_fixedDeltaTime, "ZentuEngine.Time::set_fixedDeltaTime", void, (float value))                            \
    X(Time_set_timeScale, "ZentuEngine.Time::set_timeScale", void, (float value))

// Vectors are not returned by value: the INTERNAL_ getters write through a pointer the caller
// supplies, and the cursor-position setter reads through a const one. The managed and the native
// struct must therefore agree in layout. Keys and mouse buttons cross as plain int32_t, so the
// signature itself does not limit their range.
#define ZENTU_INPUT_INTERNAL_CALLS(X)                                                                                  \
    X(Input_GetButton, "ZentuEngine.Input::GetButton", bool, (System::String * buttonName))                            \
    X(Input_GetButtonDown, "ZentuEngine.Input::GetButtonDown", bool, (System::String * buttonName))                    \
    X(Input_GetKeyDownInt, "ZentuEngine.Input::GetKeyDownInt", bool, (int32_t key))                                    \
    X(Input_GetKeyInt, "ZentuEngine.Input::GetKeyInt", bool, (int32_t key))                                            \
    X(Input_GetKeyString, "ZentuEngine.Input::GetKeyString", bool, (System::String * name))                            \
    X(Input_GetKeyUpInt, "ZentuEngine.Input::GetKeyUpInt", bool, (int32_t key))                                        \
    X(Input_GetMouseButton, "ZentuEngine.Input::GetMouseButton", bool, (int32_t button))                               \
    X(Input_GetMouseButtonDown, "ZentuEngine.Input::GetMouseButtonDown", bool, (int32_t button))                       \
    X(Input_GetMouseButtonUp, "ZentuEngine.Input::GetMouseButtonUp", bool, (int32_t button))                           \
    X(Input_get_mousePresent, "ZentuEngine.Input::get_mousePresent", bool, ())                                         \
    X(Input_GetAxis, "ZentuEngine.Input::GetAxis", float, (System::String * axisName))                                 \
    X(Input_GetAxisRaw, "ZentuEngine.Input::GetAxisRaw", float, (System::String * axisName))                           \
    X(Input_get_compositionString, "ZentuEngine.Input::get_compositionString", System::String*, ())                    \
    X(Input_INTERNAL_get_mousePosition, "ZentuEngine.Input::INTERNAL_get_mousePosition", void, (Vector3f * value))     \
    X(Input_INTERNAL_get_mouseScrollDelta, "ZentuEngine.Input::INTERNAL_get_mouseScrollDelta", void,                   \
      (Vector2f * value))                                                                                              \
    X(Input_INTERNAL_set_compositionCursorPos, "ZentuEngine.Input::INTERNAL_set_compositionCursorPos", void,           \
      (const Vector2f* value))                                                                                         \
    X(Input_ResetInputAxes, "ZentuEngine.Input::ResetInputAxes", void, ())                                             \
    X(Input_set_imeCompositionMode, "ZentuEngine.Input::set_imeCompositionMode", void, (int32_t mode))

// The managed name strings carry no parameter types, so two overloads under one name could not be
// told apart by them. The integer and the float range therefore have names of their own,
// RandomRangeInt and Range.
#define ZENTU_RANDOM_INTERNAL_CALLS(X)                                                                                 \
    X(Random_RandomRangeInt, "ZentuEngine.Random::RandomRangeInt", int32_t, (int32_t min, int32_t max))                \
    X(Random_Range, "ZentuEngine.Random::Range", float, (float min, float max))                                        \
    X(Random_get_value, "ZentuEngine.Random::get_value", float, ())                                                    \
    X(Random_INTERNAL_get_insideUnitSphere, "ZentuEngine.Random::INTERNAL_get_insideUnitSphere", void,                 \
      (Vector3f * value))                                                                                              \
    X(Random_INTERNAL_get_rotation, "ZentuEngine.Random::INTERNAL_get_rotation", void, (Quaternionf * value))

// The setters return bool, so a script can learn that a value was not stored. The getters take the
// caller's default along, which gives them an answer even when there is no stored one.
// TrySetSetString is spelled alike in the native and the managed name; the string must stay equal
// to the managed declaration, or the call is not found.
#define ZENTU_PLAYERPREFS_INTERNAL_CALLS(X)                                                                            \
    X(PlayerPrefs_TrySetInt, "ZentuEngine.PlayerPrefs::TrySetInt", bool, (System::String * key, int32_t value))        \
    X(PlayerPrefs_TrySetSetString, "ZentuEngine.PlayerPrefs::TrySetSetString", bool,                                   \
      (System::String * key, System::String * value))                                                                  \
    X(PlayerPrefs_GetInt, "ZentuEngine.PlayerPrefs::GetInt", int32_t, (System::String * key, int32_t defaultValue))    \
    X(PlayerPrefs_GetString, "ZentuEngine.PlayerPrefs::GetString", System::String*,                                    \
      (System::String * key, System::String * defaultValue))

// The exception and its context object are both managed pointers but of different types. With both
// types only forward declared, the compiler knows no conversion between them, so swapping the two
// arguments does not compile.
#define ZENTU_DEBUG_INTERNAL_CALLS(X)                                                                                  \
    X(Debug_get_isDebugBuild, "ZentuEngine.Debug::get_isDebugBuild", bool, ())                                         \
    X(Debug_Internal_LogException, "ZentuEngine.Debug::Internal_LogException", void,                                   \
      (System::Exception * exception, System::Object * context))

// The holder's record is the engine's reference-counted asynchronous operation; the holder owns one
// reference, which this gives back (the field keeps its value).
#define ZENTU_ASYNCOPERATION_INTERNAL_CALLS(X)                                                                         \
    X(AsyncOperation_InternalDestroy, "ZentuEngine.AsyncOperation::InternalDestroy", void, (System::Object * self))

// No native of these lists is declared by hand. A definition that drifts from its entry, for
// example by returning int32_t where the list says bool, shows up at compile or link time instead
// of corrupting a call from a script.
ZENTU_APPLICATION_INTERNAL_CALLS(ZM_DECLARE_NATIVE)
ZENTU_ASYNCOPERATION_INTERNAL_CALLS(ZM_DECLARE_NATIVE)
ZENTU_TIME_INTERNAL_CALLS(ZM_DECLARE_NATIVE)
ZENTU_INPUT_INTERNAL_CALLS(ZM_DECLARE_NATIVE)
ZENTU_RANDOM_INTERNAL_CALLS(ZM_DECLARE_NATIVE)
ZENTU_PLAYERPREFS_INTERNAL_CALLS(ZM_DECLARE_NATIVE)
ZENTU_DEBUG_INTERNAL_CALLS(ZM_DECLARE_NATIVE)

// The scripts' random generator: xorshift128 on four words. Seeded once at program load from the
// calendar second, so two runs started within one second draw the same numbers.
struct ScriptingRandomState
{
    // The four words are one state and belong together: code that saves and restores the sequence
    // has to copy all 16 bytes. A xorshift generator cannot leave the state in which every word is
    // zero, so seeding must leave at least one bit set.
    uint32_t x, y, z, w;
};
// Returns a reference, so a draw made through it moves the sequence on for every later draw.
// Keeping the result by value makes a copy, whose draws leave the shared sequence where it was.
ScriptingRandomState& GetScriptingRandomState();
// The seed is a parameter, so passing a fixed number, say 42, gives a sequence that can be
// repeated. Calling it again restarts the sequence for every user of the shared state.
void SeedScriptingRandom(uint32_t seconds);
