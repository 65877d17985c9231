#pragma once
// PreloadData: the object at local ID 1 of a scene's shared-assets file. It lists the assets to read
// before the scene's own files, and the asset bundles that hold some of them. Only the asset list is
// a reference list; the unused-asset collection need not follow it.
#include <vector>

#include "Runtime/Core/Memory/EngineString.h"
#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"

class PreloadData : public NamedObject
{
    ZENTU_DECLARE_OBJECT_TRANSFERS(PreloadData, NamedObject)

public:
    PreloadData(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    int GetClassIDVirtual() const override { return kClassPreloadData; }
    bool SkipReferencesWhenUnloading() const override { return true; }
    // Loading thread: appends the instance IDs of m_Assets.
    void AppendAssetInstanceIDs(dynamic_array<int32_t>& out) const;

    dynamic_array<PPtr<Object>> m_Assets{kMemSerialization};
    std::vector<EngineString> m_Dependencies;
};

ZENTU_OBJECT_CLASS_TRAITS(PreloadData)

// Attaches the class to the class table (called by RegisterSceneLoadingModuleClasses).
void AttachPreloadDataClass();
