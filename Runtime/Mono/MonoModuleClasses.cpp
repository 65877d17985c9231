/*
 * Attaches the implementations of the scripting classes to the class table, all between one begin
 * and one end call that group them under the Mono module.
 */
#include "Runtime/Mono/MonoModuleClasses.h"

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Objects/ClassTable.h"

void RegisterMonoModuleClasses()
{
    BeginClassModuleRegistration(kClassModuleMono);
    AttachMonoManagerClass();
    AttachTextAssetClass();
    AttachMonoScriptClass();
    AttachMonoBehaviourClass();
    EndClassModuleRegistration();
}
