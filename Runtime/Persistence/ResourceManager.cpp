/*
 * Answers loads by path from two serialised tables: a multimap from lower-case path to object
 * reference, and a list of the objects each object needs. LoadResource collects the entries for a
 * path, walks the dependency list twice through PreloadDependencies, and returns the first entry
 * or component of the wanted class. The walk finds records by binary search, so the list must be
 * in instance ID order; reading sorts it, and code that fills it by hand must call
 * SortDependentAssets before loading.
 */
#include "Runtime/Persistence/ResourceManager.h"

#include <algorithm>

#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Persistence/PersistentManager.h"

template <class TransferFunction>
void ResourceManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // A multimap keeps equal keys side by side, so a second read without this could leave old
    // entries next to new ones.
    if constexpr (TransferFunction::kIsReading)
        m_Container.clear();
    transfer.Transfer(m_Container, "m_Container");
    transfer.Transfer(m_DependentAssets, "m_DependentAssets");
    if constexpr (TransferFunction::kIsReading)
        SortDependentAssets();
}
ZENTU_IMPLEMENT_OBJECT_TRANSFERS(ResourceManager)

void ResourceManager::SortDependentAssets()
{
    std::sort(m_DependentAssets.begin(), m_DependentAssets.end(),
              [](const ResourceManager_Dependency& a, const ResourceManager_Dependency& b) {
                  // Order among records with the same object is unspecified; the search in
                  // CollectDependencies uses just one of them.
                  return a.m_Object.GetInstanceID() < b.m_Object.GetInstanceID();
              });
}

ResourceManager::Range ResourceManager::FindPathRange(const char* path)
{
    EngineString lower(path);
    for (char& c : lower)
    {
        // Only ASCII capitals change: "Textures/Wood" becomes "textures/wood", while slashes and
        // bytes outside A to Z stay as they are.
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return m_Container.equal_range(lower);
}

void ResourceManager::CollectDependencies(int32_t instanceID, bool scriptsOnly, std::set<int32_t>& visited)
{
    if (visited.count(instanceID) != 0)
        return;
    auto record = std::lower_bound(m_DependentAssets.begin(), m_DependentAssets.end(), instanceID,
                                   [](const ResourceManager_Dependency& dependency, int32_t id) {
                                       return dependency.m_Object.GetInstanceID() < id;
                                   });
    // lower_bound gives the first ID not below the wanted one: with records 10, 20 and 30, a
    // search for 25 stops at 30, which this test refuses.
    if (record == m_DependentAssets.end() || record->m_Object.GetInstanceID() != instanceID)
        return;
    // Entered before the recursion so that cycles end: with A needing B and B needing A, the
    // second visit to A returns at the top.
    visited.insert(instanceID);
    // The record may move if a load reads this manager again; work on a copy of the list.
    std::vector<PPtr<Object>> dependencies = record->m_Dependencies;
    for (const PPtr<Object>& dependency : dependencies)
    {
        int32_t id = dependency.GetInstanceID();
        if (scriptsOnly)
        {
            // The class is found without loading the object, so this pass can pass over a
            // non-script without bringing it in.
            Object* inMemory = FindObjectInMap(id);
            int32_t classID = inMemory ? inMemory->GetClassID()
                              : GetPersistentManagerPtr() ? GetPersistentManager().StoredClassIDOf(id)
                                                          : -1;
            if (classID == kClassMonoScript)
                DereferenceInstanceID(id);
        }
        else
        {
            DereferenceInstanceID(id);
        }
        // Recursion does not depend on the class, so a script needed only by a non-script
        // dependency is still found in the first pass.
        CollectDependencies(id, scriptsOnly, visited);
    }
}

void ResourceManager::PreloadDependencies(int32_t instanceID)
{
    std::set<int32_t> scriptsVisited;
    CollectDependencies(instanceID, true, scriptsVisited);
    // The first walk has already entered the starting object in its set; sharing that set would
    // end this walk at once.
    std::set<int32_t> allVisited;
    CollectDependencies(instanceID, false, allVisited);
}

Object* ResourceManager::LoadResource(const char* path, int classID)
{
    Range range = FindPathRange(path);
    // Loading dependencies may not change the container, but copy the references to stay safe.
    std::vector<PPtr<Object>> entries;
    for (auto it = range.first; it != range.second; ++it)
        entries.push_back(it->second);
    for (const PPtr<Object>& entry : entries)
    {
        if (DereferenceInstanceID(entry.GetInstanceID()) == nullptr)
            continue;
        PreloadDependencies(entry.GetInstanceID());
        // Resolved again by ID, because the preload ran other loads since the first lookup.
        Object* object = DereferenceInstanceID(entry.GetInstanceID());
        if (object == nullptr)
            continue;
        if (object->IsDerivedFrom(classID))
            return object;
        if (object->GetClassID() == kClassGameObject)
        {
            if (Component* component = static_cast<GameObject*>(object)->FindComponentDerivedFrom(classID))
                return component;
        }
    }
    return nullptr;
}

ResourceManager* GetResourceManager()
{
    return static_cast<ResourceManager*>(GetManagerInSlotOrNull(kResourceManagerSlot));
}

void AttachResourceManagerClass()
{
    AttachClassImplementation(kClassResourceManager, {&ProduceClassInstance<ResourceManager>,
                                                       int(sizeof(ResourceManager)), nullptr, nullptr, nullptr});
}
