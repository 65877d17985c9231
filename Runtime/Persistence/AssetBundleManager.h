#pragma once
// The registry of loaded asset bundles: bundles by the name other bundles list among their
// dependencies (a vector sorted by strcmp, searched by bisection), and the bundle that carries each
// streamed scene. A loader enters each bundle it has read and each scene a bundle carries; a bundle
// leaves both indexes when it is destroyed. Also the ordering of preload lists that bundles and
// scene loading share.
//
// Main thread. The registry exists between engine start-up and shut-down.
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "Runtime/Core/Memory/EngineString.h"
#include "Runtime/Core/Memory/dynamic_array.h"

class AssetBundle;

class AssetBundleManager
{
public:
    // Enters the bundle under its own name. False, with an error, when the name is empty or another
    // bundle holds it (the first keeps it, so lookups stay stable while both are loaded).
    bool RegisterBundle(AssetBundle& bundle);
    // The bundle that carries the scene; a later bundle for the same scene replaces the earlier one.
    void RegisterScene(const char* sceneName, AssetBundle& bundle);
    // Removes the bundle from both indexes.
    void UnregisterBundle(const AssetBundle& bundle);

    AssetBundle* FindBundleByName(const char* name) const;
    // The first bundle among the named ones (in order) that has an entry for the ID; its preload slices
    // for the ID are appended to output. Null when none; unknown names are skipped.
    AssetBundle* FindDependencyContaining(int32_t instanceID, const std::vector<const char*>& dependencyNames,
                                          dynamic_array<int32_t>& output) const;
    // Adds every ID of the list to visited and, for each ID newly added that a dependency holds, recurses
    // into that bundle's dependencies with the ID's preload slices.
    void CollectDependencies(const std::vector<const char*>& dependencyNames, const dynamic_array<int32_t>& list,
                             std::set<int32_t>& visited) const;
    // "archive:/<bundle archive root>/BuildPlayer-<scene>"; empty when no bundle carries the scene.
    EngineString GetScenePathInBundle(const char* sceneName) const;

private:
    std::vector<std::pair<EngineString, AssetBundle*>> m_BundlesByName;
    std::map<EngineString, AssetBundle*> m_BundlesByScene;
};

AssetBundleManager& GetAssetBundleManager();
// Null outside the registry's lifetime.
AssetBundleManager* GetAssetBundleManagerPtr();

// Orders a list of instance IDs for preloading: scripts first, then by file and by local identifier in
// the file. With dependency names the list is first widened by what the named bundles list for its
// objects (each ID once); without, duplicates stay. With scriptsOnly only MonoScript objects remain.
void CollectPreloadList(const AssetBundleManager& manager, const std::vector<const char*>& dependencyNames,
                        dynamic_array<int32_t>& list, bool scriptsOnly);

// The folder prefix of files inside a bundle archive: "archive:/" followed by the name and "/" for
// bundle files ("CustomAssetBundle..." or "CAB..."), by the name's last component without extension
// and "/" for streamed scenes ("BuildPlayer..."), by nothing otherwise.
EngineString GetArchiveRootForFileName(const char* archiveFileName);
// Inside an archive: a file without extension, or with exactly "assets" or "sharedAssets", is a
// serialized file; any other is a resource file.
bool IsSerializedFileNameInArchive(const char* fileName);
