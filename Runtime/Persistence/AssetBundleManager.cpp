/*
 * Keeps the loaded bundles in a vector sorted by name and the scenes in a map, and builds ordered
 * preload lists from them. RegisterBundle and FindBundleByName share one bisection, so each
 * insertion has to keep the vector's order. CollectPreloadList optionally widens its input through
 * CollectDependencies, which walks from bundle to bundle by dependency name, then turns each ID
 * into a sort record with the help of the persistent manager. The pointers in both indexes are not
 * owned here, so a bundle must be unregistered before it goes away. The last functions derive
 * paths inside a bundle archive from file names.
 */
#include "Runtime/Persistence/AssetBundleManager.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Core/Utilities/PathUtilities.h"
#include "Runtime/Core/Utilities/RegisteredStatic.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/Persistence/AssetBundle.h"
#include "Runtime/Persistence/PersistentManager.h"

namespace
{
RegisteredStatic<AssetBundleManager> s_Manager("AssetBundleManager", "", 0, kMemSerialization, 16);

typedef std::vector<std::pair<EngineString, AssetBundle*>> BundleList;

// Gives the first entry whose name is not less than the key, which is also where that name would
// be inserted. With "a" and "c" stored, "b" yields the entry "c", so callers must still compare
// for equality.
BundleList::const_iterator LowerBound(const BundleList& bundles, const char* name)
{
    return std::lower_bound(bundles.begin(), bundles.end(), name,
                            [](const BundleList::value_type& entry, const char* key) {
                                return std::strcmp(entry.first.c_str(), key) < 0;
                            });
}

// The result borrows the characters of the names, so it may not outlive them.
std::vector<const char*> NamesOf(const std::vector<InternedName>& names)
{
    std::vector<const char*> result;
    for (const InternedName& name : names)
        result.push_back(name.c_str());
    return result;
}

struct PreloadSortRecord
{
    int32_t instanceID;
    int32_t fileIndex;
    int64_t localID;
    int32_t scriptKey; // -1 for scripts, so they sort first
};

constexpr int kMonoScriptClassID = 115;

// Without a persistent manager the answer is -1, so the object counts as a non-script.
int32_t StoredClassIDOf(int32_t instanceID)
{
    PersistentManager* manager = GetPersistentManagerPtr();
    return manager ? manager->StoredClassIDOf(instanceID) : -1;
}

// False means that scriptsOnly filtered the object out; an object whose file is unknown still gets
// a record.
bool MakeRecord(int32_t instanceID, bool scriptsOnly, PreloadSortRecord& record)
{
    bool isScript = StoredClassIDOf(instanceID) == kMonoScriptClassID;
    if (scriptsOnly && !isScript)
        return false;
    record = {instanceID, 0, 0, isScript ? -1 : 0};
    PersistentManager* manager = GetPersistentManagerPtr();
    if (manager == nullptr || !manager->FileAndLocalIDOf(instanceID, record.fileIndex, record.localID))
    {
        // A failed lookup may have written one of the two values, so both are reset and the object
        // sorts under file 0, local ID 0.
        record.fileIndex = 0;
        record.localID = 0;
    }
    return true;
}
} // namespace

bool AssetBundleManager::RegisterBundle(AssetBundle& bundle)
{
    const char* name = bundle.GetAssetBundleName();
    if (name == nullptr || *name == 0)
    {
        ErrorString("An AssetBundle without a name cannot be registered for dependency lookups.", bundle.GetInstanceID());
        return false;
    }
    BundleList::const_iterator position = LowerBound(m_BundlesByName, name);
    if (position != m_BundlesByName.end() && position->first == name)
    {
        // Registering the same bundle twice succeeds without adding a second entry.
        if (position->second == &bundle)
            return true;
        ErrorString(FormatString("Another AssetBundle named '%s' is already loaded.", name).c_str(), bundle.GetInstanceID());
        return false;
    }
    // The bisection result is the insertion point that keeps the vector sorted; adding at the end
    // instead would break later lookups.
    m_BundlesByName.insert(position, {EngineString(name), &bundle});
    return true;
}

void AssetBundleManager::RegisterScene(const char* sceneName, AssetBundle& bundle)
{
    m_BundlesByScene[EngineString(sceneName)] = &bundle;
}

// Entries are matched by address, not by name, so a bundle that was refused for a duplicate name
// does not remove the one that holds the name.
void AssetBundleManager::UnregisterBundle(const AssetBundle& bundle)
{
    std::erase_if(m_BundlesByName, [&bundle](const auto& entry) { return entry.second == &bundle; });
    std::erase_if(m_BundlesByScene, [&bundle](const auto& entry) { return entry.second == &bundle; });
}

AssetBundle* AssetBundleManager::FindBundleByName(const char* name) const
{
    BundleList::const_iterator found = LowerBound(m_BundlesByName, name);
    return found != m_BundlesByName.end() && std::strcmp(found->first.c_str(), name) == 0 ? found->second : nullptr;
}

AssetBundle* AssetBundleManager::FindDependencyContaining(int32_t instanceID,
                                                          const std::vector<const char*>& dependencyNames,
                                                          dynamic_array<int32_t>& output) const
{
    for (const char* name : dependencyNames)
    {
        AssetBundle* bundle = FindBundleByName(name);
        if (bundle != nullptr && bundle->CollectPreloadSlicesForAsset(instanceID, output))
            return bundle;
    }
    return nullptr;
}

void AssetBundleManager::CollectDependencies(const std::vector<const char*>& dependencyNames,
                                             const dynamic_array<int32_t>& list, std::set<int32_t>& visited) const
{
    for (int32_t instanceID : list)
    {
        // The visited set also ends the recursion when bundles depend on each other. For list {10}
        // and a bundle with slices {10, 11} for it, 10 is entered first, the nested call skips it,
        // and 11 is then looked up among that bundle's own dependencies.
        if (!visited.insert(instanceID).second)
            continue;
        dynamic_array<int32_t> slices(kMemTempAlloc);
        if (AssetBundle* bundle = FindDependencyContaining(instanceID, dependencyNames, slices))
            CollectDependencies(NamesOf(bundle->GetDependencies()), slices, visited);
    }
}

EngineString AssetBundleManager::GetScenePathInBundle(const char* sceneName) const
{
    auto found = m_BundlesByScene.find(EngineString(sceneName));
    if (found == m_BundlesByScene.end())
        return EngineString();
    // Without an archive source the file name is empty and the root is just "archive:/".
    AssetBundleArchiveSource* source = found->second->GetArchiveSource();
    EngineString archiveFileName = source ? source->GetArchiveFileName() : EngineString();
    return JoinPath(GetArchiveRootForFileName(archiveFileName.c_str()), ConcatCStrings("BuildPlayer-", sceneName));
}

AssetBundleManager& GetAssetBundleManager()
{
    return *s_Manager.GetOrCreate();
}

AssetBundleManager* GetAssetBundleManagerPtr()
{
    return s_Manager.Get();
}

void CollectPreloadList(const AssetBundleManager& manager, const std::vector<const char*>& dependencyNames,
                        dynamic_array<int32_t>& list, bool scriptsOnly)
{
    if (list.empty())
        return;
    std::vector<PreloadSortRecord> records;
    PreloadSortRecord record;
    if (!dependencyNames.empty())
    {
        std::set<int32_t> visited;
        // The script filter runs after the widening, so scripts reached through a non-script
        // object are still found.
        manager.CollectDependencies(dependencyNames, list, visited);
        for (int32_t instanceID : visited)
        {
            if (MakeRecord(instanceID, scriptsOnly, record))
                records.push_back(record);
        }
    }
    else
    {
        for (int32_t instanceID : list)
        {
            if (MakeRecord(instanceID, scriptsOnly, record))
                records.push_back(record);
        }
    }
    // Compares the script key before the file, so a script in file 3 comes before another object
    // in file 1.
    std::sort(records.begin(), records.end(), [](const PreloadSortRecord& a, const PreloadSortRecord& b) {
        if (a.scriptKey != b.scriptKey)
            return a.scriptKey < b.scriptKey;
        if (a.fileIndex != b.fileIndex)
            return a.fileIndex < b.fileIndex;
        return a.localID < b.localID;
    });
    list.clear();
    for (const PreloadSortRecord& sorted : records)
        list.push_back(sorted.instanceID);
}

// "CAB-1" gives "archive:/CAB-1/", while "BuildPlayer-Level1.sharedAssets" gives
// "archive:/BuildPlayer-Level1/", the same root as "BuildPlayer-Level1".
EngineString GetArchiveRootForFileName(const char* archiveFileName)
{
    EngineString root("archive:/");
    if (StartsWith(archiveFileName, "CustomAssetBundle") || StartsWith(archiveFileName, "CAB"))
    {
        root += archiveFileName;
        root += "/";
    }
    else if (StartsWith(archiveFileName, "BuildPlayer"))
    {
        root += StripPathExtension(GetFileNamePart(archiveFileName));
        root += "/";
    }
    return root;
}

bool IsSerializedFileNameInArchive(const char* fileName)
{
    EngineString name = GetFileNamePart(fileName);
    // The last dot decides, so "a.assets.bin" has the extension "bin" and is a resource file. The
    // comparison is case-sensitive.
    size_t dot = name.rfind('.');
    if (dot == EngineString::npos)
        return true;
    const char* extension = name.c_str() + dot + 1;
    return std::strcmp(extension, "assets") == 0 || std::strcmp(extension, "sharedAssets") == 0;
}
