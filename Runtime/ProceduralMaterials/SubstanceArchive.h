#pragma once
// SubstanceArchive (class 184): the asset holding one procedural package, the bytes the kit's linker
// takes, and the procedural materials made from its graphs. Materials reach the package through their
// m_SubstancePackage reference; the archive hands them its reference-counted package data, which also
// keeps the linked data stored per prototype name.
//
// Serialized after the name: m_PackageData (vector of bytes), aligned, then m_Materials (vector of
// PPtr<ProceduralMaterial>). Reading replaces the package data; materials still holding the old one
// keep it until they let it go. Main thread, except that the loader reads it on its thread.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Objects/NamedObject.h"
#include "Runtime/ProceduralMaterials/ProceduralMaterial.h"

constexpr int kClassSubstanceArchive = 184;

class SubstanceArchive : public NamedObject
{
    ZENTU_DECLARE_OBJECT_TRANSFERS(SubstanceArchive, NamedObject)

public:
    SubstanceArchive(MemoryLabel label, ObjectCreationMode mode);
    ~SubstanceArchive() override;

    int GetClassIDVirtual() const override { return kClassSubstanceArchive; }
    void Awake(AwakeMode) override {}

    // Replaces the package with a copy of the bytes.
    void SetPackageBytes(const void* bytes, size_t count);
    // Never null: an archive without bytes holds an empty package, which fails to link.
    SubstancePackageData* GetPackageData() const { return m_PackageData; }

    std::vector<PPtr<ProceduralMaterial>>& GetMaterials() { return m_Materials; }

private:
    SubstancePackageData* m_PackageData;
    std::vector<PPtr<ProceduralMaterial>> m_Materials;
};

ZENTU_OBJECT_CLASS_TRAITS(SubstanceArchive)

// The package data of the archive with that instance ID, or null when there is none.
SubstancePackageData* FindSubstanceArchivePackage(int instanceID);

// Tests and tools that use procedural materials register the class; the player does not.
void RegisterSubstanceArchiveClass();
