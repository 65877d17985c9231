/*
 * Maps tag and layer names to numbers and back, and orders sorting layers around the "Default"
 * one. Reset seeds the built-in names, and a read begins with that same Reset before registering
 * the stored names, so both pass through RegisterTag and RegisterLayer, where the first
 * registration wins. Sorting layers are read straight into their list, after which the index of
 * "Default" is found again, since SortingLayerValueFromID counts from it. Writing goes the other
 * way and collects project tags from the number-to-name map.
 */
#include "Runtime/Objects/TagManager.h"

#include <algorithm>
#include <cstdio>
#include <type_traits>

#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/ManagerSlots.h"

namespace
{
typedef std::vector<EngineString, stl_allocator<EngineString, kMemTempAlloc>> StoredNames;

const EngineString& SharedEmptyName()
{
    // Static, so the reference stays valid after the lookup that returns it.
    static const EngineString empty;
    return empty;
}

struct BuiltinName
{
    int number;
    const char* name;
};
// Registration order is part of the behaviour: a project name that repeats a built-in one is reported
// against the built-in.
constexpr BuiltinName kBuiltinTags[] = {{0, "Untagged"}, {1, "Respawn"},    {2, "Finish"},        {3, "EditorOnly"},
                                        {5, "MainCamera"}, {7, "GameController"}, {6, "Player"}};
constexpr BuiltinName kBuiltinLayers[] = {{0, "Default"}, {1, "TransparentFX"}, {2, "Ignore Raycast"}, {4, "Water"}, {5, "UI"}};

// Builds texts such as "Default GameObject Tag: Player already registered"; line is only the
// source line shown with the message.
void LogRegistration(const char* prefix, const char* name, int line, int instanceID)
{
    EngineString text(prefix);
    text += name;
    text += " already registered";
    LogMessageWithSource(text.c_str(), 0, "", line, kLogInfo, instanceID);
}
} // namespace

TagManager::TagManager(MemoryLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_DefaultSortingLayerIndex(0)
{
}

void TagManager::Reset()
{
    GlobalGameManager::Reset();
    m_TagNameToNumber.clear();
    m_TagNumberToName.clear();
    m_LayerNameToNumber.clear();
    // The names must be emptied before the built-in layers are registered, because RegisterLayer
    // refuses a slot that already has a name.
    for (EngineString& name : m_LayerNames)
        name.clear();
    m_SortingLayers.clear();
    SortingLayerEntry defaultLayer;
    defaultLayer.name = "Default";
    // A new entry starts with ID 1, so the 0 that marks the default layer has to be set
    // explicitly.
    defaultLayer.uniqueID = 0;
    m_SortingLayers.push_back(defaultLayer);
    m_DefaultSortingLayerIndex = 0;
    for (const BuiltinName& tag : kBuiltinTags)
        RegisterTag(tag.number, tag.name);
    for (const BuiltinName& layer : kBuiltinLayers)
        RegisterLayer(layer.number, layer.name);
}

int TagManager::NameToTag(const char* name) const
{
    auto found = m_TagNameToNumber.find(EngineString(name));
    return found != m_TagNameToNumber.end() ? found->second : -1;
}

const EngineString& TagManager::TagToName(int tag) const
{
    // The reference points into the map, so it lasts only until Reset clears the map.
    auto found = m_TagNumberToName.find(tag);
    return found != m_TagNumberToName.end() ? found->second : SharedEmptyName();
}

int TagManager::NameToLayer(const char* name) const
{
    auto found = m_LayerNameToNumber.find(EngineString(name));
    return found != m_LayerNameToNumber.end() ? found->second : -1;
}

const EngineString& TagManager::LayerToName(int layer) const
{
    // The unsigned comparison also catches negative numbers: -1 becomes 4294967295, which is above
    // 31.
    if (unsigned(layer) >= unsigned(kLayerCount))
    {
        LogMessageWithSource("Layer index out of bounds", 0, "", 295, kLogError, 0);
        return SharedEmptyName();
    }
    return m_LayerNames[layer];
}

int TagManager::SortingLayerValueFromID(uint32_t uniqueID) const
{
    if (uniqueID == 0)
        return 0;
    for (size_t i = 0; i < m_SortingLayers.size(); ++i)
    {
        // The position in the list is the drawing order. With "Default" at index 2, the layer at
        // index 0 answers -2 and the one at index 3 answers 1.
        if (m_SortingLayers[i].uniqueID == uniqueID)
            return int(i) - m_DefaultSortingLayerIndex;
    }
    // An unknown ID answers the same 0 as "Default"; IsSortingLayerIDValid tells the two apart.
    return 0;
}

bool TagManager::IsSortingLayerIDValid(uint32_t uniqueID) const
{
    if (uniqueID == 0)
        return true;
    return std::any_of(m_SortingLayers.begin(), m_SortingLayers.end(),
                       [uniqueID](const SortingLayerEntry& entry) { return entry.uniqueID == uniqueID; });
}

void TagManager::RegisterTag(int tag, const char* name)
{
    EngineString key(name);
    // Stored layer lists pass unnamed layers as empty names, so repeats of the empty name are not
    // logged.
    if (!m_TagNameToNumber.emplace(key, tag).second && !key.empty())
        LogRegistration("Default GameObject Tag: ", name, 88, GetInstanceID());
    // Filled independently of the name map. A project tag "Player" at 20000 leaves
    // NameToTag("Player") at 6, yet TagToName(20000) answers "Player" and the tag is still written
    // out.
    if (!m_TagNumberToName.emplace(tag, key).second)
        LogRegistration("Default GameObject Tag for name: ", name, 91, GetInstanceID());
}

// The layer must be 0-31, as it indexes the name array unchecked; both callers here keep to that
// range.
void TagManager::RegisterLayer(int layer, const char* name)
{
    EngineString key(name);
    if (!m_LayerNameToNumber.emplace(key, layer).second && !key.empty())
        LogRegistration("Default GameObject BitMask: ", name, 98, GetInstanceID());
    if (!m_LayerNames[layer].empty())
    {
        LogRegistration("Default GameObject BitMask for name: ", name, 103, GetInstanceID());
        return;
    }
    m_LayerNames[layer] = key;
}

void TagManager::EnsureDefaultSortingLayer()
{
    bool hasDefault = std::any_of(m_SortingLayers.begin(), m_SortingLayers.end(),
                                  [](const SortingLayerEntry& entry) { return entry.uniqueID == 0; });
    if (hasDefault)
        return;
    SortingLayerEntry defaultLayer;
    defaultLayer.name = "Default";
    defaultLayer.uniqueID = 0;
    // Inserting at the front moves the other layers back one place, so all of them draw after
    // "Default".
    m_SortingLayers.insert(m_SortingLayers.begin(), defaultLayer);
    m_DefaultSortingLayerIndex = 0;
}

void TagManager::RegisterStoredTags(const StoredNames& tags)
{
    int number = kFirstProjectTag;
    for (const EngineString& name : tags)
    {
        // An empty entry uses up no number: "A", "", "B" become A = 20000 and B = 20001.
        if (name.empty())
            continue;
        RegisterTag(number++, name.c_str());
    }
}

void TagManager::RegisterStoredLayers(const StoredNames& layers)
{
    // A stored list may be shorter than 32 (or longer): only the entries present are registered, and
    // nothing past layer 31.
    size_t end = std::min(layers.size(), size_t(kLayerCount));
    // Entries 0-7 are skipped, so stored names cannot replace the built-in ones.
    for (size_t layer = kFirstProjectLayer; layer < end; ++layer)
        RegisterLayer(int(layer), layers[layer].c_str());
}

void TagManager::FinishSortingLayerRead()
{
    // Has to come before the search, which then surely finds an entry with ID 0. Stored IDs 5, 0,
    // 9 give index 1, hence the orders -1, 0 and 1.
    EnsureDefaultSortingLayer();
    for (size_t i = 0; i < m_SortingLayers.size(); ++i)
    {
        if (m_SortingLayers[i].uniqueID == 0)
        {
            m_DefaultSortingLayerIndex = int(i);
            break;
        }
    }
}

// Meta flags of the two name lists, part of the stored type trees.
constexpr TransferMetaFlags kNameListMetaFlags = 2048;

template <class TransferFunction>
void TagManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The manager holds no object references.
    if constexpr (TransferFunction::kIsRemapping)
        return;
    transfer.SetVersion(2);

    if constexpr (TransferFunction::kIsReading)
    {
        constexpr bool kTypeTreeDriven = std::is_same_v<TransferFunction, SafeReader>;
        // Without this, names from an earlier read would win over the stored ones and be logged as
        // duplicates.
        Reset();

        StoredNames tags;
        transfer.Transfer(tags, "tags", kNameListMetaFlags);
        bool tagsPresent = true;
        // Only the type-tree-driven read can miss a field; then just the built-in tags from Reset
        // remain.
        if constexpr (kTypeTreeDriven)
            tagsPresent = transfer.DidReadLastField();
        if (tagsPresent)
            RegisterStoredTags(tags);

        StoredNames layers(m_LayerNames, m_LayerNames + kLayerCount);
        bool layersPresent = true;
        if constexpr (kTypeTreeDriven)
        {
            if (transfer.FileVersionEquals(1))
            {
                // Version 1 stored one field per layer; the built-in layers' fields are dropped.
                char fieldName[32];
                for (int layer = 0; layer < kLayerCount; ++layer)
                {
                    EngineString name = m_LayerNames[layer];
                    if (layer < kFirstProjectLayer)
                        std::snprintf(fieldName, sizeof(fieldName), "Builtin Layer %d", layer);
                    else
                        std::snprintf(fieldName, sizeof(fieldName), "User Layer %d", layer);
                    transfer.Transfer(name, fieldName);
                    if (layer >= kFirstProjectLayer && transfer.DidReadLastField())
                        RegisterLayer(layer, name.c_str());
                }
                // The list still holds the empty project names copied right after Reset;
                // registering it would report each layer just named as already registered.
                layersPresent = false;
            }
            else
            {
                transfer.Transfer(layers, "layers", kNameListMetaFlags);
                layersPresent = transfer.DidReadLastField();
            }
        }
        else
        {
            transfer.Transfer(layers, "layers", kNameListMetaFlags);
        }
        if (layersPresent)
            RegisterStoredLayers(layers);

        transfer.Transfer(m_SortingLayers, "m_SortingLayers");
        // The default index is not stored, so it is derived again once the list has been read.
        FinishSortingLayerRead();
    }
    else
    {
        StoredNames tags;
        // The map is sorted by number, so this walk skips the built-in tags and stops after 30000.
        // Numbers are not stored: tags 20000 and 20005 come back as 20000 and 20001.
        for (auto it = m_TagNumberToName.lower_bound(kFirstProjectTag);
             it != m_TagNumberToName.end() && it->first <= kLastStoredProjectTag; ++it)
            tags.push_back(it->second);
        transfer.Transfer(tags, "tags", kNameListMetaFlags);
        // All 32 names are written, built-in ones included, so that an entry's position is its
        // layer number.
        StoredNames layers(m_LayerNames, m_LayerNames + kLayerCount);
        transfer.Transfer(layers, "layers", kNameListMetaFlags);
        transfer.Transfer(m_SortingLayers, "m_SortingLayers");
    }
}
ZENTU_IMPLEMENT_OBJECT_TRANSFERS(TagManager)

TagManager& GetTagManager()
{
    // The slot must already hold a TagManager, because the result is dereferenced unchecked.
    return *static_cast<TagManager*>(GetManagerInSlot(kTagManagerSlot));
}

void AttachTagManagerClass()
{
    // Supplies the factory and instance size only; this class needs no initialise callback.
    AttachClassImplementation(kClassTagManager,
                              {&ProduceClassInstance<TagManager>, int(sizeof(TagManager)), nullptr, nullptr, nullptr});
}

