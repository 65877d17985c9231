/*
 * Serializes the records of a procedural material, bringing older data up to date while reading,
 * and manages the lifetime of the two reference-counted blocks a material shares with its copies.
 * The linked data and the package data are held through SetLinkedData and SetPackageData, which
 * the copy operations and the destructor also go through, so the counts stay balanced. Linked data
 * may point into a block the package owns, so the linked reference is dropped before the package
 * one.
 */
#include "Runtime/Textures/ProceduralMaterialData.h"

#include <cmath>
#include <new>
#include <type_traits>

#include "Platform/ProceduralTextures/SubstanceKit.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Serialization/Hash128SerializeTraits.h"
#include "Runtime/Serialization/TransferKindsAll.h"

// The four scalars are stored as separately named fields, not as an array; the names are part of
// the stored format.
template <class TransferFunction>
void SubstanceValue::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(scalar[0], "scalar[0]");
    transfer.Transfer(scalar[1], "scalar[1]");
    transfer.Transfer(scalar[2], "scalar[2]");
    transfer.Transfer(scalar[3], "scalar[3]");
    transfer.Transfer(texture, "texture");
}

template <class TransferFunction>
void SubstanceEnumItem::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(value, "value");
    transfer.Transfer(text, "text");
}

template <class TransferFunction>
void SubstanceInput::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(name, "name");
    transfer.Transfer(label, "label");
    transfer.Transfer(group, "group");
    transfer.Transfer(visibleIf, "visibleIf");
    transfer.Transfer(type, "type");
    transfer.Transfer(value, "value");
    transfer.Transfer(internalType, "internalType");
    transfer.Transfer(internalIndex, "internalIndex");
    transfer.Transfer(internalIdentifier, "internalIdentifier");
    transfer.Transfer(componentLabels, "componentLabels");
    transfer.Transfer(minimum, "minimum");
    transfer.Transfer(maximum, "maximum");
    transfer.Transfer(step, "step");
    // When read, the flags are changed at the end of this function: a stored 0x16 becomes 0x1A, as
    // bit 0x4 is cleared, 0x8 is set, and 0x10 and 0x2 stay.
    transfer.Transfer(flags, "flags");
    transfer.Transfer(alteredTexturesUID, "alteredTexturesUID");
    transfer.Transfer(enumValues, "enumValues");
    // Whatever was pending when the data was saved, every input goes to the kit at the first computation.
    if constexpr (TransferFunction::kIsReading)
        flags = (flags & ~(kSubstanceInputAlsoHint | kSubstanceInputMustSend)) | kSubstanceInputMustSend;
}

template <class TransferFunction>
void ProceduralMaterialFields::Transfer(TransferFunction& transfer)
{
    bool readOneSize = false;
    if constexpr (std::is_same_v<TransferFunction, SafeReader>)
    {
        // One stored size serves both sides: an m_MaximumSize of 10 gives width 10 and height 10.
        // If the field is missing, the current width is used for both.
        if (transfer.FileVersionAtMost(2))
        {
            int32_t maximumSize = m_Width;
            transfer.Transfer(maximumSize, "m_MaximumSize");
            m_Width = m_Height = maximumSize;
            readOneSize = true;
        }
    }
    if (!readOneSize)
    {
        transfer.Transfer(m_Width, "m_Width");
        transfer.Transfer(m_Height, "m_Height");
    }
    // Set before the transfer so that data without this field ends up with mipmaps on, whatever
    // the object held before.
    if constexpr (TransferFunction::kIsReading)
        m_GenerateMipmaps = true;
    transfer.Transfer(m_GenerateMipmaps, "m_GenerateMipmaps");
    transfer.Align();
    transfer.Transfer(m_Textures, "m_Textures");
    transfer.Transfer(data.m_Flags, "m_Flags");

    // Old data has no m_LoadingBehavior; its flag bit 0x1 says whether the material was generated.
    constexpr int32_t kAbsent = std::numeric_limits<int32_t>::min();
    // The marker is a value no loading behavior uses, so an absent field can be told from a stored
    // 0.
    if constexpr (TransferFunction::kIsReading)
        data.m_LoadingBehavior = kAbsent;
    transfer.Transfer(data.m_LoadingBehavior, "m_LoadingBehavior");
    if constexpr (TransferFunction::kIsReading)
    {
        // This relies on m_Flags having been read above. Flags of 0x5 with no stored behavior give
        // behavior 1 and leave 0x4 once the old bit is cleared.
        if (data.m_LoadingBehavior == kAbsent)
            data.m_LoadingBehavior = (data.m_Flags & kSubstanceOldLoadingBehavior) ? 1 : 0;
        // The changed-since-cache bit is dropped too, since UsesOutputCache refuses the cache
        // while it is set.
        data.m_Flags &= ~(kSubstanceOldLoadingBehavior | kSubstanceInputChangedSinceCache);
    }

    transfer.Transfer(m_SubstancePackage, "m_SubstancePackage");
    transfer.Transfer(data.m_Inputs, "m_Inputs");
    transfer.Transfer(data.m_PrototypeName, "m_PrototypeName");
    transfer.Align();
    transfer.Transfer(m_AnimationUpdateRate, "m_AnimationUpdateRate");
    transfer.Transfer(data.m_Hash, "m_Hash");
}

void ProceduralMaterialFields::FillPrototypeName(const char* materialName)
{
    // A name that was read or set earlier is kept; only an empty one is filled.
    if (data.m_PrototypeName.empty() && materialName != nullptr)
        data.m_PrototypeName = materialName;
}

int32_t SanitizeProceduralOutputFormat(int32_t format)
{
    // The unsigned cast catches negative values with the same test: -1 becomes 4294967295, which
    // is above 3, and so gives 0.
    return uint32_t(format) > 3 ? 0 : format;
}

TextureFormat OutputFormatToTextureFormat(int32_t format)
{
    // Raw formats 1 and 3 both map to RGBA32, so leaving out alpha changes the texture format only
    // for the compressed pair, 0 and 2.
    switch (SanitizeProceduralOutputFormat(format))
    {
        case 1:
        case 3: return kTexFormatRGBA32;
        case 2: return kTexFormatPVRTC_RGB4;
        default: return kTexFormatPVRTC_RGBA4;
    }
}

int32_t RoundSubstanceIntegerValue(float value)
{
    // A plain cast would truncate toward zero; floor makes -2.6 become -3. The rounded value must
    // fit an int32_t.
    return int32_t(std::floor(value + 0.5f));
}

LinkedSubstanceData* CreateLinkedSubstanceData()
{
    // The record is built in place in labelled memory, so it must be destroyed by hand and freed
    // under the same label, never with delete. Its count starts at 0; the first SetLinkedData
    // makes it 1.
    void* memory = AllocateWithLabel(sizeof(LinkedSubstanceData), 32, kMemSubstance, kAllocateMayFail);
    return memory != nullptr ? new (memory) LinkedSubstanceData : nullptr;
}

void RetainLinkedSubstanceData(LinkedSubstanceData* linked)
{
    // Relaxed order is enough to add a reference, because the caller must already have the record
    // kept alive.
    if (linked != nullptr)
        linked->references.fetch_add(1, std::memory_order_relaxed);
}

namespace
{
std::atomic<LinkedSubstanceDataReleaser> s_LinkedDataReleaser{nullptr};
}

void SetLinkedSubstanceDataReleaser(LinkedSubstanceDataReleaser releaser)
{
    s_LinkedDataReleaser = releaser;
}

void ReleaseLinkedSubstanceData(LinkedSubstanceData* linked)
{
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference.
    // The acquire and release order makes the other holders' earlier writes visible before the
    // record is torn down.
    if (linked == nullptr || linked->references.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    if (linked->handle != nullptr)
    {
        // The pointer is loaded once, so the test and the call use the same value even if another
        // thread installs a releaser in between. The record is destroyed right after the call, so
        // a releaser must not keep the reference it is given.
        if (LinkedSubstanceDataReleaser releaser = s_LinkedDataReleaser.load())
            releaser(*linked);
        else
            HandleRelease(linked->handle);
    }
    // Data marked as not owned is one of the package's stored blocks, which ~SubstancePackageData
    // frees; freeing it here would free it twice.
    if (!linked->notOwned && linked->data != nullptr)
        FreeWithLabel(linked->data, kMemSubstance);
    linked->~LinkedSubstanceData();
    FreeWithLabel(linked, kMemSubstance);
}

SubstancePackageData::~SubstancePackageData()
{
    for (auto& [name, block] : linkedData)
        FreeWithLabel(block.data, kMemSubstance);
}

SubstancePackageData* CreateSubstancePackageData(const void* bytes, size_t count)
{
    // Unlike linked data, a package starts with one reference, held by the caller. SetPackageData
    // adds its own, so the caller still has to release the first.
    auto* package = new SubstancePackageData;
    package->bytes.assign(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + count);
    package->references.store(1, std::memory_order_relaxed);
    return package;
}

void RetainSubstancePackageData(SubstancePackageData* package)
{
    if (package != nullptr)
        package->references.fetch_add(1, std::memory_order_relaxed);
}

void ReleaseSubstancePackageData(SubstancePackageData* package)
{
    if (package != nullptr && package->references.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete package;
}

ProceduralMaterialData::ProceduralMaterialData(const ProceduralMaterialData& other)
    : materialInstanceID(other.materialInstanceID), m_PrototypeName(other.m_PrototypeName), m_Flags(other.m_Flags),
      m_Inputs(other.m_Inputs), textureInputs(other.textureInputs), outputs(other.outputs), m_Hash(other.m_Hash),
      m_LoadingBehavior(other.m_LoadingBehavior)
{
    // Both pointers are still null from their member initializers, so these calls only add
    // references and release nothing.
    SetLinkedData(other.linkedData);
    SetPackageData(other.packageData);
}

ProceduralMaterialData& ProceduralMaterialData::operator=(const ProceduralMaterialData& other)
{
    if (this == &other)
        return *this;
    // Linked data is replaced before the package, since the old linked data may lie in a block of
    // the old package.
    SetLinkedData(other.linkedData);
    SetPackageData(other.packageData);
    materialInstanceID = other.materialInstanceID;
    m_PrototypeName = other.m_PrototypeName;
    m_Flags = other.m_Flags;
    m_Inputs = other.m_Inputs;
    textureInputs = other.textureInputs;
    outputs = other.outputs;
    m_Hash = other.m_Hash;
    m_LoadingBehavior = other.m_LoadingBehavior;
    return *this;
}

ProceduralMaterialData::~ProceduralMaterialData()
{
    // The order matters here as well: if this is the last holder, the kit handle is released while
    // the package's block still exists.
    SetLinkedData(nullptr);
    SetPackageData(nullptr);
}

void ProceduralMaterialData::SetLinkedData(LinkedSubstanceData* linked)
{
    // Retaining before releasing makes it harmless to set the pointer already held: a count of 1
    // goes to 2 and back, where the reverse order would reach 0 and free the data.
    RetainLinkedSubstanceData(linked);
    ReleaseLinkedSubstanceData(linkedData);
    linkedData = linked;
}

void ProceduralMaterialData::SetPackageData(SubstancePackageData* package)
{
    RetainSubstancePackageData(package);
    ReleaseSubstancePackageData(packageData);
    packageData = package;
}

// The Transfer bodies are defined in this file alone, so they are instantiated here for code that
// only sees their declarations.
ZENTU_INSTANTIATE_TRANSFER(SubstanceValue)
ZENTU_INSTANTIATE_TRANSFER(SubstanceEnumItem)
ZENTU_INSTANTIATE_TRANSFER(SubstanceInput)
ZENTU_INSTANTIATE_TRANSFER(ProceduralMaterialFields)
