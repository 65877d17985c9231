/*
 * Reads and writes a bundle's table of contents, finds entries in it by asset name and loads the
 * matching assets together with the objects they need. A load request enters through
 * LoadFromBundle, which picks a range of the container, either all of it or what FindEntriesByName
 * returns, and passes it to LoadMatchingEntries. That calls PreloadEntry for scripts, tests the
 * asset's managed class, and calls PreloadEntry again for the whole slice if the class fits.
 * Slices are positions in m_PreloadTable, so the table and the container must be changed together.
 */
#include "Runtime/Persistence/AssetBundle.h"

#include <algorithm>
#include <string_view>

#include "Runtime/Core/Utilities/PathUtilities.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Persistence/AssetBundleManager.h"

namespace
{
constexpr int kAssetBundleLayoutVersion = 3;
// Every bundle carries this fixed set of hide flags from construction.
constexpr int kAssetBundleHideFlags = 61;

// Lowers ASCII letters only; other bytes pass through unchanged. Just the requested name is
// converted, so container keys must already be stored in this form to be found.
EngineString NormalizedAssetName(const char* name)
{
    EngineString result(name);
    for (char& c : result)
    {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        else if (c == '\\')
            c = '/';
    }
    return result;
}

// The extension is the text after the last "." of the last path component.
bool HasExtension(std::string_view name)
{
    // A dot in a folder name does not count: in "dir.v2/file" the last dot is at 3 and the last
    // slash at 6, so there is no extension. A trailing dot gives none either.
    size_t dot = name.rfind('.');
    size_t slash = name.rfind('/');
    return dot != std::string_view::npos && dot + 1 < name.size() && (slash == std::string_view::npos || dot > slash);
}

// The entries of the slice that lie inside the table.
template <class Visit>
void ForEachInSlice(const dynamic_array<PPtr<Object>>& table, const AssetInfo& info, Visit visit)
{
    // The sum is made in 64 bits so that a large index plus size cannot overflow. Index -2 with
    // size 5 on a table of 10 visits 0 to 2, and a negative size visits nothing.
    int64_t first = std::max<int64_t>(info.preloadIndex, 0);
    int64_t last = std::min<int64_t>(int64_t(info.preloadIndex) + info.preloadSize, int64_t(table.size()));
    for (int64_t i = first; i < last; ++i)
        visit(table[size_t(i)].GetInstanceID());
}

// The managed class an object's wrapper has: a script behaviour's script class, else the class bound
// to its native class.
ScriptingClassPtr ManagedClassOf(Object& object)
{
    if (object.IsScriptBehaviour())
        return GetBehaviourScriptingClass(&object);
    return GetScriptingClassForClassID(object.GetClassID());
}

Object* ProduceAssetBundle(MemoryLabel label, ObjectCreationMode mode)
{
    return ProduceClassInstance<AssetBundle>(label, mode);
}
} // namespace

AssetBundle::AssetBundle(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode)
{
    m_PreloadTable.SetLabel(label);
    m_AssetBundleName.InitEmpty();
    SetHideFlags(kAssetBundleHideFlags);
}

AssetBundle::~AssetBundle() = default;

void AssetBundle::CleanupBeforeDelete()
{
    // The manager may not exist, in which case there is no registry to leave. Unregistering comes
    // before the base class cleanup, while the bundle is still intact.
    if (AssetBundleManager* manager = GetAssetBundleManagerPtr())
        manager->UnregisterBundle(*this);
    NamedObject::CleanupBeforeDelete();
}

// Converts the oldest layout to the current members. The entries keep a preload index and size of
// 0, so their slices are empty and PreloadEntry finds nothing in the table for them.
template <class TransferFunction>
void AssetBundle::TransferVersion1(TransferFunction& transfer)
{
    std::map<EngineString, PPtr<Object>> container;
    transfer.Transfer(container, "m_Container");
    m_Container.clear();
    for (const auto& [name, asset] : container)
    {
        AssetInfo info;
        info.asset = asset;
        m_Container.insert({name, info});
    }
    PPtr<Object> mainAsset;
    transfer.Transfer(mainAsset, "m_MainAsset");
    m_MainAsset = AssetInfo();
    m_MainAsset.asset = mainAsset;
}

// Interned names are stored as plain strings, so they are copied out before a write and interned
// again after a read.
template <class TransferFunction>
void AssetBundle::TransferNames(TransferFunction& transfer)
{
    EngineString name;
    std::vector<EngineString> dependencies;
    if constexpr (!TransferFunction::kIsReading)
    {
        name = GetAssetBundleName();
        for (const InternedName& dependency : m_Dependencies)
            dependencies.push_back(dependency.c_str());
    }
    transfer.Transfer(name, "m_AssetBundleName");
    transfer.Transfer(dependencies, "m_Dependencies");
    if constexpr (TransferFunction::kIsReading)
    {
        SetAssetBundleName(name.c_str());
        // These pointers borrow from the strings in dependencies, which must stay alive and
        // unmodified until SetDependencies has interned them.
        std::vector<const char*> names;
        for (const EngineString& dependency : dependencies)
            names.push_back(dependency.c_str());
        SetDependencies(names);
    }
}

// The order of the calls is the stored layout, so a member cannot be moved without breaking
// existing files. Version 1 has a different layout and returns early, before the current members
// are reached.
template <class TransferFunction>
void AssetBundle::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kAssetBundleLayoutVersion);
    if constexpr (TransferFunction::kIsReading)
    {
        // Files older than version 3 do not store it.
        m_RuntimeCompatibility = 0;
        if (transfer.FileVersionEquals(1))
        {
            TransferVersion1(transfer);
            return;
        }
    }
    transfer.Transfer(m_PreloadTable, "m_PreloadTable");
    transfer.Transfer(m_Container, "m_Container");
    transfer.Transfer(m_MainAsset, "m_MainAsset");
    transfer.Transfer(m_RuntimeCompatibility, "m_RuntimeCompatibility");
    // The names hold no object references, so a remapping pass has nothing to do in them.
    if constexpr (!TransferFunction::kIsRemapping)
        TransferNames(transfer);
    transfer.Transfer(m_IsStreamedSceneAssetBundle, "m_IsStreamedSceneAssetBundle");
    transfer.Align();
}
ZENTU_IMPLEMENT_OBJECT_TRANSFERS(AssetBundle)

void AssetBundle::SetAssetBundleName(const char* name)
{
    InternNameString(m_AssetBundleName, name, GetMemoryLabel());
}

void AssetBundle::SetDependencies(const std::vector<const char*>& names)
{
    m_Dependencies.clear();
    m_Dependencies.resize(names.size());
    for (size_t i = 0; i < names.size(); ++i)
        InternNameString(m_Dependencies[i], names[i], GetMemoryLabel());
}

// A name containing "/" goes straight to the ordered lookup, while a bare name first needs a
// linear scan to find its full key. "Hero" becomes "hero", matches "assets/hero.prefab" with its
// folder and extension removed, and then returns all entries under that full key. If nothing
// matches, the lookup with the unchanged name normally gives an empty range.
AssetBundle::Range AssetBundle::FindEntriesByName(const char* name) const
{
    EngineString key = NormalizedAssetName(name);
    if (key.find('/') == EngineString::npos)
    {
        bool withExtension = HasExtension(key);
        for (const auto& entry : m_Container)
        {
            EngineString candidate = withExtension ? entry.first : StripPathExtension(entry.first);
            if (GetFileNamePart(candidate) == key)
            {
                // Switches to the full key and stops, so a later key with the same file name, such
                // as "assets/ui/hero.png", is not returned.
                key = entry.first;
                break;
            }
        }
    }
    return m_Container.equal_range(key);
}

void AssetBundle::LoadMatchingEntries(Range range, ScriptingClassPtr type, dynamic_array<Object*>& result,
                                      bool firstOnly)
{
    for (const_iterator it = range.first; it != range.second; ++it)
    {
        // Copied: loading may read objects that change the container (a bundle read again).
        const AssetInfo info = it->second;
        // Scripts go first because the class test below needs the script class of a script
        // behaviour. The remaining objects wait until the entry is known to match, which spares
        // loading them for a rejected one.
        PreloadEntry(info, true);
        Object* asset = DereferenceInstanceID(info.asset.GetInstanceID());
        // An asset that cannot be loaded is skipped without an error and does not count as the
        // first match.
        if (asset == nullptr)
            continue;
        GetScriptingWrapper(asset);
        if (!IsScriptingSubclassOf(ManagedClassOf(*asset), type))
            continue;
        PreloadEntry(info, false);
        result.push_back(asset);
        if (firstOnly)
            return;
    }
}

void AssetBundle::PreloadEntry(const AssetInfo& info, bool scriptsOnly)
{
    // The IDs are gathered in a temporary list before anything is loaded, so the loop at the end
    // does not walk m_PreloadTable while loading may change it.
    dynamic_array<int32_t> preload(kMemTempAlloc);
    ForEachInSlice(m_PreloadTable, info, [&preload](int32_t instanceID) { preload.push_back(instanceID); });
    std::vector<const char*> dependencies;
    for (const InternedName& dependency : m_Dependencies)
        dependencies.push_back(dependency.c_str());
    CollectPreloadList(GetAssetBundleManager(), dependencies, preload, scriptsOnly);
    for (int32_t instanceID : preload)
        DereferenceInstanceID(instanceID);
}

// Scans the whole container, because it is ordered by name and not by asset. An asset listed under
// two names has both slices appended, duplicates included. The result is true even when the
// matching slice is empty.
bool AssetBundle::CollectPreloadSlicesForAsset(int32_t instanceID, dynamic_array<int32_t>& output) const
{
    bool found = false;
    for (const auto& entry : m_Container)
    {
        if (entry.second.asset.GetInstanceID() != instanceID)
            continue;
        found = true;
        ForEachInSlice(m_PreloadTable, entry.second, [&output](int32_t id) { output.push_back(id); });
    }
    return found;
}

void AttachAssetBundleClass()
{
    AttachClassImplementation(kClassAssetBundle, {&ProduceAssetBundle, int(sizeof(AssetBundle)), nullptr, nullptr, nullptr});
}

AssetBundle* DereferenceAssetBundle(int32_t instanceID)
{
    Object* object = DereferenceInstanceID(instanceID);
    // The class ID is checked before the cast, since the ID may name an object of another class.
    return object != nullptr && object->GetClassID() == kClassAssetBundle ? static_cast<AssetBundle*>(object) : nullptr;
}

namespace
{
// Returns false only for a null bundle, after raising the exception. True means the search ran,
// even if it found nothing, so callers must still check the result list.
bool LoadFromBundle(AssetBundle* bundle, const char* name, void* typeObject, dynamic_array<Object*>& result,
                    bool firstOnly)
{
    if (bundle == nullptr)
    {
        RaiseNullReferenceException("The AssetBundle has been destroyed.");
        return false;
    }
    ScriptingClassPtr type = GetScriptingClassOfTypeObject(typeObject);
    AssetBundle::Range range = name == nullptr || *name == 0
                                   ? AssetBundle::Range(bundle->GetContainer().begin(), bundle->GetContainer().end())
                                   : bundle->FindEntriesByName(name);
    bundle->LoadMatchingEntries(range, type, result, firstOnly);
    return true;
}
} // namespace

void* AssetBundleLoadAsset(AssetBundle* bundle, const char* name, void* typeObject)
{
    dynamic_array<Object*> result(kMemTempAlloc);
    // A raised exception and a search without a match both end in null here. With firstOnly set,
    // the list holds at most one asset.
    if (!LoadFromBundle(bundle, name, typeObject, result, true) || result.empty())
        return nullptr;
    return GetScriptingWrapper(result[0]);
}

bool AssetBundleLoadAssetWithSubAssets(AssetBundle* bundle, const char* name, void* typeObject,
                                       dynamic_array<Object*>& result)
{
    return LoadFromBundle(bundle, name, typeObject, result, false);
}
