#pragma once
// The scripting bridge of the managed benchmarks, started once per program: the object model with the
// given modules' classes, the managed runtime, and the mono manager with the engine assembly and the
// program's own script assemblies loaded.
#include <initializer_list>

#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/ObjectModelStartup.h"

inline void StartBenchmarkScriptingBridge(std::initializer_list<ObjectModelStartupStep> modules,
                                          std::initializer_list<const char*> scriptAssemblies = {})
{
    StartObjectModel(modules);
    const char* arguments[] = {""};
    InitializeScriptingRuntime("", "", 1, arguments);
    auto* manager =
        static_cast<MonoManager*>(ProduceObject(kClassMonoManager, 0, kMemBaseObject, kCreateObjectDefault));
    SetManagerInSlot(kMonoManagerSlot, manager);
    manager->m_AssemblyNames.push_back("ZentuEngine.dll");
    for (const char* assembly : scriptAssemblies)
        manager->m_AssemblyNames.push_back(assembly);
    manager->Awake(kAwakeFromLoad);
}
