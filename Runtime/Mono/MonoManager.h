#pragma once
// MonoManager: the scripting manager as the main data file stores it (class 116, global manager slot
// 5): the file names of the build's assemblies (the engine assembly first) and the script assets.
// When it wakes after loading it opens the assemblies, registers the managed unhandled-exception
// catcher, looks up the common classes and methods, builds the class-ID table and installs the hook
// that adds managed stack traces to log messages; destroying it removes the hook.
//
// Main thread only.
#include <vector>

#include "Runtime/Core/Memory/EngineString.h"
#include "Runtime/Mono/ScriptingManager.h"

class MonoManager : public ScriptingManager
{
    ZENTU_DECLARE_OBJECT_TRANSFERS(MonoManager, ScriptingManager)

public:
    typedef std::vector<EngineString, stl_allocator<EngineString, kMemManager>> StringList;

    MonoManager(MemoryLabel label, ObjectCreationMode mode);
    ~MonoManager() override;
    int GetClassIDVirtual() const override { return kClassMonoManager; }
    void Awake(AwakeMode mode) override;

    // The first script asset (in instance-ID order) whose class has the name (namespace not compared),
    // or whose class is klass; null when none. Entries whose asset is gone are removed on the way.
    Object* FindScriptByClassName(const char* name);
    Object* FindScriptForClass(zm::ClassRecord* klass);
    // Adds a script asset made from code; nothing when it is listed.
    void RegisterScript(Object& script);

    StringList m_AssemblyNames;

private:
    template <class Matches> Object* FindScript(Matches&& matches);
};

// The manager in slot 5; GetMonoManagerPtr answers null when there is none.
MonoManager& GetMonoManager();
MonoManager* GetMonoManagerPtr();

void AttachMonoManagerClass();
