/*
 * Thin natives that convert what managed code passes, hand the work to the scripting utilities or
 * the bundle loader, and return the resulting managed object. Creation calls forward a
 * constructor's object, a class name or a type unchanged in meaning. Bundle calls first resolve
 * the receiver, so a null or destroyed bundle raises before any name is converted or asset looked
 * up.
 */
#include "Runtime/Mono/InternalCalls/AssetInternalCalls.h"

#include "Runtime/Mono/InternalCalls/InternalCallConventions.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingUtilities.h"
#include "Runtime/Persistence/AssetBundle.h"

// ---- ScriptableObject ------------------------------------------------------------------------------

void ScriptableObject_Internal_CreateScriptableObject(System::Object* managed)
{
    CreateScriptableObjectForNew(managed);
}

System::Object* ScriptableObject_CreateInstance(System::String* className)
{
    // The UTF-8 temporary lives until the end of this statement, so the pointer from c_str is
    // valid only during the call.
    return CreateScriptableObjectFromName(ScriptingStringRefToUTF8(className).c_str());
}

System::Object* ScriptableObject_CreateInstanceFromType(System::Object* type)
{
    return CreateScriptableObjectFromType(type);
}

// ---- AssetBundle -----------------------------------------------------------------------------------

System::Object* AssetBundle_LoadAsset_Internal(System::Object* self, System::String* name, System::Object* type)
{
    AssetBundle& bundle = ScriptingObjectToNative<AssetBundle>(self);
    return static_cast<System::Object*>(AssetBundleLoadAsset(&bundle, ScriptingStringArgumentToUTF8(name).c_str(), type));
}

System::Array* AssetBundle_LoadAssetWithSubAssets_Internal(System::Object* self, System::String* name,
                                                           System::Object* type)
{
    AssetBundle& bundle = ScriptingObjectToNative<AssetBundle>(self);
    // Every element slot has the base engine object class, whatever type was asked for, so the
    // caller receives an array of that base class.
    ScriptingManager* manager = GetScriptingManagerOrNull();
    zm::ClassRecord* objectClass = manager ? manager->GetClassForClassID(0) : nullptr;
    // Checked before the load: without the element class no array could be made for the results.
    if (objectClass == nullptr)
        RaiseManagedException("System", "TypeLoadException", "Unable to find type [ZentuEngine.dll]ZentuEngine.Object");
    System::Array* array;
    {
        // The temporary list is released before the array is made: a raise unwinds through here.
        dynamic_array<Object*> found(kMemTempAlloc);
        AssetBundleLoadAssetWithSubAssets(&bundle, ScriptingStringArgumentToUTF8(name).c_str(), type, found);
        // Sized by what was found; with no matches the length is 0 and the loop below does not
        // run.
        array = CreateScriptingArray(objectClass, int(found.size()));
        // Order is kept: the wrapper of found[i] goes to element i.
        for (size_t i = 0; i < found.size(); ++i)
            *ScriptingArrayReferenceElementAddress(array, int32_t(i)) = GetOrCreateScriptingWrapper(found[i]);
    }
    return array;
}
