/*
 * Keeps a package's bytes in a reference-counted object and replaces that object whole instead of
 * editing it. Loading and SetPackageBytes both install a new package and release only the
 * archive's hold on the old one. Lookups by instance ID end in FindSubstanceArchivePackage.
 */
#include "Runtime/ProceduralMaterials/SubstanceArchive.h"

#include <utility>

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"

SubstanceArchive::SubstanceArchive(MemoryLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_PackageData(CreateSubstancePackageData(nullptr, 0))
{
}

SubstanceArchive::~SubstanceArchive()
{
    // Gives up the archive's own reference; other holders keep the package alive.
    ReleaseSubstancePackageData(m_PackageData);
}

template <class TransferFunction>
void SubstanceArchive::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::kIsReading)
    {
        // Read into a fresh package: materials linked against the old bytes keep theirs.
        SubstancePackageData* package = CreateSubstancePackageData(nullptr, 0);
        // Filled before the exchange, so m_PackageData does not point at a half-read package.
        transfer.Transfer(package->bytes, "m_PackageData");
        ReleaseSubstancePackageData(std::exchange(m_PackageData, package));
    }
    else if constexpr (!TransferFunction::kIsRemapping)
        transfer.Transfer(m_PackageData->bytes, "m_PackageData");
    transfer.Align();
    // Remapping passes skip the bytes but still come here, where the object references are.
    transfer.Transfer(m_Materials, "m_Materials");
}

ZENTU_IMPLEMENT_OBJECT_TRANSFERS(SubstanceArchive)

void SubstanceArchive::SetPackageBytes(const void* bytes, size_t count)
{
    // The new package is created before the old one is released, so bytes may point into the
    // current package.
    ReleaseSubstancePackageData(std::exchange(m_PackageData, CreateSubstancePackageData(bytes, count)));
}

// Adds no reference: the pointer is the archive's own.
SubstancePackageData* FindSubstanceArchivePackage(int instanceID)
{
    const SubstanceArchive* archive = PPtr<SubstanceArchive>(instanceID).Dereference();
    return archive != nullptr ? archive->GetPackageData() : nullptr;
}

namespace
{
void AddSubstanceArchiveRecord()
{
    AddClassToRegistry(kClassSubstanceArchive, kClassNamedObject, "SubstanceArchive", int(sizeof(SubstanceArchive)),
                       &ProduceClassInstance<SubstanceArchive>, false, false);
}
} // namespace

void RegisterSubstanceArchiveClass()
{
    // In class-ID order, after NamedObject's (see RegisterProceduralMaterialClass).
    RegisterClassCallbacks(kClassSubstanceArchive, &AddSubstanceArchiveRecord, nullptr, nullptr, nullptr);
}
