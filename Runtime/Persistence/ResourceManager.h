#pragma once
// The resource manager: the global manager (class 147, manager slot 12) stored in the main data file
// that gives named access to assets no scene references. It maps lower-case resource paths to objects
// and records, per object, the objects it needs, so that a load by path can bring those in first
// (scripts before everything else).
//
// Main thread, like the other global managers; read from the main data file at start-up.
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "Runtime/Core/Memory/EngineString.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/PPtr.h"


struct ResourceManager_Dependency
{
    PPtr<Object> m_Object;
    std::vector<PPtr<Object>> m_Dependencies;

    static const char* GetTypeString() { return "ResourceManager_Dependency"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Object, "m_Object");
        transfer.Transfer(m_Dependencies, "m_Dependencies");
    }
};

class ResourceManager : public GlobalGameManager
{
    ZENTU_DECLARE_OBJECT_TRANSFERS(ResourceManager, GlobalGameManager)

public:
    // Keys compare as unsigned bytes, a prefix first (the standard string order).
    typedef std::multimap<EngineString, PPtr<Object>> Container;
    typedef std::pair<Container::iterator, Container::iterator> Range;

    ResourceManager(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

    int GetClassIDVirtual() const override { return kClassResourceManager; }
    // Unloading unused assets marks the manager but never follows its references.
    bool SkipReferencesWhenUnloading() const override { return true; }

    // Entries whose key equals the path with ASCII letters lowered; nothing else is normalised.
    Range FindPathRange(const char* path);
    // Loads what m_DependentAssets records for the object: every script first, then the rest.
    void PreloadDependencies(int32_t instanceID);
    // The native side of a load by path: the first entry that loads whose class derives from classID,
    // or, for a game object entry, its first component of that class. Null when none.
    Object* LoadResource(const char* path, int classID);

    // For the data builder and tests, which fill the manager before writing it.
    Container& GetContainer() { return m_Container; }
    std::vector<ResourceManager_Dependency>& GetDependentAssets() { return m_DependentAssets; }
    // Sorts m_DependentAssets by object instance ID, as reading does.
    void SortDependentAssets();

private:
    void CollectDependencies(int32_t instanceID, bool scriptsOnly, std::set<int32_t>& visited);

    std::vector<ResourceManager_Dependency> m_DependentAssets;
    Container m_Container;
};

ZENTU_OBJECT_CLASS_TRAITS(ResourceManager)

// The manager in slot 12, or null.
ResourceManager* GetResourceManager();
// Attaches the class's factory and size to the class table (called by RegisterPersistenceModuleClasses).
void AttachResourceManagerClass();
