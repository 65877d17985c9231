#pragma once
// TagManager: names the tags and layers of game objects and keeps the ordered list of sorting layers.
// A game object stores its tag as a number and its layer as 0-31; scripts ask this manager for the
// names, and renderers and canvases turn a sorting layer's unique ID into its drawing order here. The
// built-in tags (0-7) and layers (0-7) are always present; the project's tags get the numbers 20000
// and up, its layers 8-31. Lives in manager slot 2.
//
// Main thread only, no lock.
#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/Core/Memory/EngineString.h"
#include "Runtime/Core/Memory/STLAllocator.h"
#include "Runtime/Objects/GameManager.h"

struct SortingLayerEntry
{
    EngineString name;
    uint32_t uniqueID = 1; // 0 is the layer named "Default"

    static const char* GetTypeString() { return "SortingLayerEntry"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        transfer.Transfer(uniqueID, "uniqueID");
        transfer.Align();
    }
};

class TagManager : public GlobalGameManager
{
    ZENTU_DECLARE_OBJECT_TRANSFERS(TagManager, GlobalGameManager)

public:
    static constexpr int kFirstProjectTag = 20000;
    static constexpr int kLastStoredProjectTag = 30000;
    static constexpr int kLayerCount = 32;
    static constexpr int kFirstProjectLayer = 8;

    TagManager(MemoryLabel label, ObjectCreationMode mode);
    int GetClassIDVirtual() const override { return kClassTagManager; }
    // Installs the built-in tags, layers and the "Default" sorting layer.
    void Reset() override;

    // -1 when no tag bears the name.
    int NameToTag(const char* name) const;
    // The shared empty string when the number has no name.
    const EngineString& TagToName(int tag) const;
    // -1 when no layer bears the name.
    int NameToLayer(const char* name) const;
    // Empty for an unnamed layer; outside 0-31 logs "Layer index out of bounds" and answers empty.
    const EngineString& LayerToName(int layer) const;
    // Drawing order of a sorting layer relative to "Default": 0 for ID 0 and for unknown IDs.
    int SortingLayerValueFromID(uint32_t uniqueID) const;
    bool IsSortingLayerIDValid(uint32_t uniqueID) const;

    // The first registration of a name or number wins; a duplicate is logged.
    void RegisterTag(int tag, const char* name);
    void RegisterLayer(int layer, const char* name);
    void EnsureDefaultSortingLayer();

    const std::vector<SortingLayerEntry, stl_allocator<SortingLayerEntry, kMemResource>>& GetSortingLayers() const
    {
        return m_SortingLayers;
    }
    int GetDefaultSortingLayerIndex() const { return m_DefaultSortingLayerIndex; }

    // The reads of the stored lists, shared by the streamed and the type-tree-driven reads.
    void RegisterStoredTags(const std::vector<EngineString, stl_allocator<EngineString, kMemTempAlloc>>& tags);
    void RegisterStoredLayers(const std::vector<EngineString, stl_allocator<EngineString, kMemTempAlloc>>& layers);
    void FinishSortingLayerRead();

private:
    typedef std::less<EngineString> NameLess;
    std::map<EngineString, int, NameLess, stl_allocator<std::pair<const EngineString, int>, kMemResource>> m_TagNameToNumber;
    std::map<int, EngineString, std::less<int>, stl_allocator<std::pair<const int, EngineString>, kMemResource>> m_TagNumberToName;
    std::map<EngineString, int, NameLess, stl_allocator<std::pair<const EngineString, int>, kMemResource>> m_LayerNameToNumber;
    EngineString m_LayerNames[kLayerCount];
    std::vector<SortingLayerEntry, stl_allocator<SortingLayerEntry, kMemResource>> m_SortingLayers;
    int m_DefaultSortingLayerIndex;
};

ZENTU_OBJECT_CLASS_TRAITS(TagManager)

// The manager in slot 2.
TagManager& GetTagManager();

void AttachTagManagerClass();
