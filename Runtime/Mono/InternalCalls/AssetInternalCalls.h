#pragma once
// The internal calls of the managed ScriptableObject and AssetBundle: making scriptable objects from
// a constructor, a class name or a type, and loading assets out of a bundle. One list per class
// drives both sides (InternalCalls.h), like the other lists of the bridge.
//
// Main thread. Bundle receivers go through ScriptingObjectToNative (a null or destroyed bundle raises
// NullReferenceException); creation failures are logged by the creating operations, and the natives
// then return null.
#include <cstdint>

#include "Platform/ManagedRuntime/InternalCalls.h"

namespace System
{
class Object;
class String;
class Array;
} // namespace System

#define ZENTU_SCRIPTABLEOBJECT_INTERNAL_CALLS(X)                                                                       \
    X(ScriptableObject_Internal_CreateScriptableObject, "ZentuEngine.ScriptableObject::Internal_CreateScriptableObject", \
      void, (System::Object * managed))                                                                                \
    X(ScriptableObject_CreateInstance, "ZentuEngine.ScriptableObject::CreateInstance", System::Object*,                \
      (System::String * className))                                                                                    \
    X(ScriptableObject_CreateInstanceFromType, "ZentuEngine.ScriptableObject::CreateInstanceFromType", System::Object*, \
      (System::Object * type))

#define ZENTU_ASSETBUNDLE_INTERNAL_CALLS(X)                                                                            \
    X(AssetBundle_LoadAsset_Internal, "ZentuEngine.AssetBundle::LoadAsset_Internal", System::Object*,                  \
      (System::Object * self, System::String * name, System::Object * type))                                           \
    X(AssetBundle_LoadAssetWithSubAssets_Internal, "ZentuEngine.AssetBundle::LoadAssetWithSubAssets_Internal",         \
      System::Array*, (System::Object * self, System::String * name, System::Object * type))

ZENTU_SCRIPTABLEOBJECT_INTERNAL_CALLS(ZM_DECLARE_NATIVE)
ZENTU_ASSETBUNDLE_INTERNAL_CALLS(ZM_DECLARE_NATIVE)
