#pragma once
// AssetBundle (class 142): the table of contents of a bundle archive. It maps asset names (lower-case
// paths, several entries per name allowed) to entries that name the asset and its slice of the preload
// table, the objects that must be loaded before the asset can be used. It also carries the bundle's
// own name, the names of the bundles it depends on (searched in order for objects its slices list),
// and whether it carries streamed scenes instead of assets.
//
// Bundles are read by the persistent manager like any object; they are never unloaded as unused
// assets and refuse immediate destruction. Loading assets from a bundle happens on the calling (main)
// thread and loads synchronously.
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "Runtime/Core/Memory/EngineString.h"
#include "Runtime/Core/Memory/STLAllocator.h"
#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Objects/InternedName.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/ScriptComponentHooks.h"
#include "Runtime/Serialization/AssetBundleArchiveSource.h"

// One entry of the table of contents.
struct AssetInfo
{
    int32_t preloadIndex = 0;
    int32_t preloadSize = 0;
    PPtr<Object> asset;

    static const char* GetTypeString() { return "AssetInfo"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(preloadIndex, "preloadIndex");
        transfer.Transfer(preloadSize, "preloadSize");
        transfer.Transfer(asset, "asset");
    }
};

// Ordered by the keys' bytes (std::string compares as unsigned bytes).
typedef std::multimap<EngineString, AssetInfo, std::less<EngineString>,
                      stl_allocator<std::pair<const EngineString, AssetInfo>, kMemSerialization>>
    AssetBundleContainer;

class AssetBundle : public NamedObject
{
    // Serialized (layout version 3, after m_Name): m_PreloadTable, m_Container, m_MainAsset,
    // m_RuntimeCompatibility, m_AssetBundleName, m_Dependencies, m_IsStreamedSceneAssetBundle (aligned
    // after). Version 2 lacks m_RuntimeCompatibility; version 1 stored plain references as the
    // container's values and as the main asset.
    ZENTU_DECLARE_OBJECT_TRANSFERS(AssetBundle, NamedObject)

public:
    typedef AssetBundleContainer::const_iterator const_iterator;
    typedef std::pair<const_iterator, const_iterator> Range;

    AssetBundle(MemoryLabel label, ObjectCreationMode mode);
    ~AssetBundle() override;

    int GetClassIDVirtual() const override { return kClassAssetBundle; }
    // A bundle lists what it holds, not what it needs: following its references when unloading would
    // keep every asset it lists alive.
    bool SkipReferencesWhenUnloading() const override { return true; }
    // Leaves the bundle registry, so no lookup finds a bundle that is gone.
    void CleanupBeforeDelete() override;

    // The entries stored under the name. The name is compared in lower case with "/" separators; a
    // name without "/" also matches the file-name part of a key (without the key's extension when the
    // name has none), taking the first such key in key order.
    Range FindEntriesByName(const char* name) const;
    // Resolves the entries of the range in order and appends those whose managed class derives from
    // type; stops after the first with firstOnly. Each entry's scripts are loaded first, the rest of its
    // preload slice only for an entry that matches.
    void LoadMatchingEntries(Range range, ScriptingClassPtr type, dynamic_array<Object*>& result, bool firstOnly);
    // Loads the entry's preload slice (entries outside the table are skipped) in preload order, with
    // scriptsOnly only its scripts.
    void PreloadEntry(const AssetInfo& info, bool scriptsOnly);
    // Appends the preload slices of every entry whose asset is the ID; true when one matched.
    bool CollectPreloadSlicesForAsset(int32_t instanceID, dynamic_array<int32_t>& output) const;

    const dynamic_array<PPtr<Object>>& GetPreloadTable() const { return m_PreloadTable; }
    dynamic_array<PPtr<Object>>& GetPreloadTable() { return m_PreloadTable; }
    const AssetBundleContainer& GetContainer() const { return m_Container; }
    AssetBundleContainer& GetContainer() { return m_Container; }
    AssetInfo& GetMainAsset() { return m_MainAsset; }
    uint32_t GetRuntimeCompatibility() const { return m_RuntimeCompatibility; }
    void SetRuntimeCompatibility(uint32_t value) { m_RuntimeCompatibility = value; }
    const char* GetAssetBundleName() const { return m_AssetBundleName.c_str(); }
    void SetAssetBundleName(const char* name);
    const std::vector<InternedName>& GetDependencies() const { return m_Dependencies; }
    void SetDependencies(const std::vector<const char*>& names);
    bool IsStreamedSceneAssetBundle() const { return m_IsStreamedSceneAssetBundle; }
    void SetIsStreamedSceneAssetBundle(bool value) { m_IsStreamedSceneAssetBundle = value; }

    // Null when the bundle was not read from an archive the engine tracks.
    AssetBundleArchiveSource* GetArchiveSource() const { return m_ArchiveSource.get(); }
    void SetArchiveSource(std::unique_ptr<AssetBundleArchiveSource> source) { m_ArchiveSource = std::move(source); }

private:
    template <class TransferFunction>
    void TransferVersion1(TransferFunction& transfer);
    template <class TransferFunction>
    void TransferNames(TransferFunction& transfer);

    uint32_t m_RuntimeCompatibility = 1;
    AssetInfo m_MainAsset;
    dynamic_array<PPtr<Object>> m_PreloadTable;
    AssetBundleContainer m_Container;
    std::unique_ptr<AssetBundleArchiveSource> m_ArchiveSource;
    InternedName m_AssetBundleName;
    std::vector<InternedName> m_Dependencies;
    bool m_IsStreamedSceneAssetBundle = false;
};

ZENTU_OBJECT_CLASS_TRAITS(AssetBundle)

// Attaches the class's factory (called by RegisterPersistenceModuleClasses).
void AttachAssetBundleClass();

// The bundle a persistent reference names: null for 0; the object in memory; otherwise the object read
// from its file; null when there is none or it is not a bundle.
AssetBundle* DereferenceAssetBundle(int32_t instanceID);

// The natives of ZentuEngine.AssetBundle's LoadAsset_Internal and LoadAssetWithSubAssets_Internal,
// after the bridge has resolved the managed bundle (null when its native object is gone, which raises
// the scripting null-reference error) and the type object. An empty name means the whole container.
// The first returns the managed wrapper of the first match or null; the second fills the matches, of
// which the bridge makes the managed array.
void* AssetBundleLoadAsset(AssetBundle* bundle, const char* name, void* typeObject);
bool AssetBundleLoadAssetWithSubAssets(AssetBundle* bundle, const char* name, void* typeObject,
                                       dynamic_array<Object*>& result);
