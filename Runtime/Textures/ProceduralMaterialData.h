#pragma once
// The records that procedural materials, their output textures and the substance system share: a
// material's named inputs, the per-output descriptor, and the material's own serialized fields with the
// rules that bring older stored data up to date.
//
// The material class itself sits above the shaders; it transfers Material's fields, then
// ProceduralMaterialFields, then calls FillPrototypeName with its name after reading or remapping.
#include <atomic>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "Platform/ProceduralTextures/SubstanceKit.h"
#include "Runtime/Core/Memory/EngineString.h"
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureFormat.h"

// Bits of ProceduralMaterialData::m_Flags.
enum ProceduralMaterialFlags : uint32_t
{
    kSubstanceOldLoadingBehavior = 0x1,
    kSubstanceAnimated = 0x4,
    kSubstanceTexturesNotOwned = 0x8,
    kSubstanceConstSizeAndSeed = 0x20,
    kSubstanceComputeAsked = 0x40,
    kSubstanceLinkedDataInPackage = 0x80,
    kSubstanceReloadAll = 0x200,
    kSubstanceBroken = 0x800,
    kSubstanceReadable = 0x1000,
    kSubstanceCacheWritten = 0x10000,
    kSubstanceInputChangedSinceCache = 0x20000,
};

// Bits of SubstanceInput::flags.
enum SubstanceInputFlags : uint32_t
{
    kSubstanceInputNeverHint = 0x1,
    kSubstanceInputChanged = 0x2,
    kSubstanceInputAlsoHint = 0x4,
    kSubstanceInputMustSend = 0x8,
    kSubstanceInputClamp = 0x10,
};

// A reference to an object of a class this library does not define, held as its instance ID and stored
// under the reference type name given.
template <const char* kTypeName>
struct SubstanceObjectReference
{
    int32_t m_InstanceID = 0;
    int GetInstanceID() const { return m_InstanceID; }
    void StoreReadInstanceID(int32_t instanceID, TransferFlags) { m_InstanceID = instanceID; }
};
inline constexpr char kSubstanceArchiveReferenceType[] = "PPtr<SubstanceArchive>";
inline constexpr char kProceduralTextureReferenceType[] = "PPtr<ProceduralTexture>";
using SubstanceArchiveReference = SubstanceObjectReference<kSubstanceArchiveReferenceType>;
using ProceduralTextureReference = SubstanceObjectReference<kProceduralTextureReferenceType>;

template <const char* kTypeName>
struct SerializeTraits<SubstanceObjectReference<kTypeName>>
{
    static constexpr bool kIsBasicType = false;
    static const char* GetTypeString() { return kTypeName; }
    template <class TransferFunction>
    static void Transfer(SubstanceObjectReference<kTypeName>& data, TransferFunction& transfer)
    {
        TransferReferenceHolder(data, transfer);
    }
};

struct SubstanceValue
{
    float scalar[4] = {0, 0, 0, 0};
    PPtr<Texture2D> texture;

    static const char* GetTypeString() { return "SubstanceValue"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct SubstanceEnumItem
{
    int32_t value = 0;
    EngineString text;

    static const char* GetTypeString() { return "SubstanceEnumItem"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct SubstanceInput
{
    EngineString name, label, group, visibleIf;
    int32_t type = 1; // editor-facing kind: 7 an enumeration, 8 a texture
    SubstanceValue value;
    int32_t internalType = 0; // the kit's input type
    uint32_t internalIndex = 0;
    uint32_t internalIdentifier = 0;
    uint32_t linkedIdentifier = 0; // not serialized: the identifier in the current linked data
    std::vector<EngineString> componentLabels;
    float minimum = std::numeric_limits<float>::lowest();
    float maximum = std::numeric_limits<float>::max();
    float step = 0;
    std::vector<SubstanceEnumItem> enumValues;
    uint32_t flags = kSubstanceInputMustSend;
    std::set<uint32_t> alteredTexturesUID;

    static const char* GetTypeString() { return "SubstanceInput"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// An output identifier in two halves: the linked one (low 32 bits of the stored value) and the package one.
struct SubstanceOutputUID
{
    uint32_t linked = 0;
    uint32_t package = 0;

    uint64_t Stored() const { return uint64_t(linked) | (uint64_t(package) << 32); }
    void SetStored(uint64_t stored)
    {
        linked = uint32_t(stored);
        package = uint32_t(stored >> 32);
    }
};

// State of an output texture on the device.
enum ProceduralOutputState : int32_t
{
    kProceduralOutputNone = 0,
    kProceduralOutputPlaceholder = 1,
    kProceduralOutputBaked = 3,
    kProceduralOutputGenerated = 4,
};

struct ProceduralOutputDesc
{
    int32_t textureInstanceID = 0;
    int32_t Type = 0;
    int32_t uploadFlags = 0; // 0x2 on the device, 0x4 rebind in the material's properties
    int32_t AlphaSource = 0;
    uint32_t selectionIdentifier = 0;
    TextureFormat textureFormat = kTexFormatPVRTC_RGBA4;
    int32_t Format = 0;
    bool AlphaSourceIsGrayscale = true;
    bool m_AlphaSourceIsInverted = false;
    int32_t m_Mipmaps = 0;
    SubstanceOutputUID uid;
    SubstanceOutputUID alphaUID;
    int32_t state = kProceduralOutputNone;
    bool generated = false;
    int32_t usageMode = 0;
};

// Format of a procedural output: 0 compressed, 1 raw, 2 compressed without alpha, 3 raw without alpha;
// anything else reads as 0.
int32_t SanitizeProceduralOutputFormat(int32_t format);
TextureFormat OutputFormatToTextureFormat(int32_t format);

// The value an integer input stores for a value set from script: halves round up, so 2.5 gives 3 and
// -2.5 gives -2.
int32_t RoundSubstanceIntegerValue(float value);

enum ProceduralLoadingBehavior : int32_t
{
    kProceduralLoadingNothing = 0,
    kProceduralLoadingGenerate = 1,
    kProceduralLoadingBakeAndKeep = 2,
    kProceduralLoadingBakeAndDiscard = 3,
    kProceduralLoadingCache = 4,
    kProceduralLoadingDoNothingAndCache = 5,
};

struct SubstanceHandle;

// Linked data and the kit engine handle opened on it, shared by the materials linked together. Allocated
// 32-byte aligned under the "Substance" label; freed with its last reference.
struct LinkedSubstanceData
{
    void* data = nullptr;
    size_t size = 0;
    SubstanceHandle* handle = nullptr;
    std::atomic<int> references{0};
    bool notOwned = false; // the data belongs to the package data
    int32_t activeBudgetLevel = 0;
    int32_t idleBudgetLevel = 4;
};

// Null when the allocation fails; no references yet.
LinkedSubstanceData* CreateLinkedSubstanceData();
void RetainLinkedSubstanceData(LinkedSubstanceData* linked);
// The last reference releases the kit handle, frees the data unless not owned, and frees the record.
void ReleaseLinkedSubstanceData(LinkedSubstanceData* linked);
// The substance system installs what releases a kit handle (it must forget the handle first, and may
// have to leave the release to its worker); null releases at once.
typedef void (*LinkedSubstanceDataReleaser)(LinkedSubstanceData& linked);
void SetLinkedSubstanceDataReleaser(LinkedSubstanceDataReleaser releaser);

// What a package asset holds for linking: its bytes, the pushes of the current link, and linked data
// stored per prototype name (owned here, 32-byte aligned under the "Substance" label).
struct SubstancePackageData
{
    struct StoredBlock
    {
        void* data;
        size_t size;
    };

    std::vector<uint8_t> bytes;
    bool pushed = false;
    std::set<EngineString> pushedNames;
    std::map<EngineString, StoredBlock> linkedData;
    std::atomic<int> references{0};

    SubstancePackageData() = default;
    SubstancePackageData(const SubstancePackageData&) = delete;
    SubstancePackageData& operator=(const SubstancePackageData&) = delete;
    ~SubstancePackageData();
};

// Created with one reference.
SubstancePackageData* CreateSubstancePackageData(const void* bytes, size_t count);
void RetainSubstancePackageData(SubstancePackageData* package);
void ReleaseSubstancePackageData(SubstancePackageData* package);

// One per image input of a material, in input order: the texture read, and the kit's descriptor over
// pixels taken from it. Copies handed to the worker share the pixels, so the descriptor stays valid for
// as long as any copy holds it.
struct ProceduralTextureInput
{
    int32_t textureInstanceID = 0;
    SubstanceImageDesc descriptor{};
    std::shared_ptr<const std::vector<uint8_t>> pixels;

    // Frees the extracted pixels (the descriptor then names none).
    void ReleaseImage()
    {
        pixels.reset();
        descriptor = SubstanceImageDesc{};
    }
};

// The part of a material that computation requests copy. A copy holds a reference on the linked data
// and on the package data.
struct ProceduralMaterialData
{
    ProceduralMaterialData() = default;
    ProceduralMaterialData(const ProceduralMaterialData& other);
    ProceduralMaterialData& operator=(const ProceduralMaterialData& other);
    ~ProceduralMaterialData();

    // Takes a reference on the new data and drops the one on the old.
    void SetLinkedData(LinkedSubstanceData* linked);
    void SetPackageData(SubstancePackageData* package);

    int32_t materialInstanceID = 0;
    LinkedSubstanceData* linkedData = nullptr;
    SubstancePackageData* packageData = nullptr;
    EngineString m_PrototypeName;
    uint32_t m_Flags = 0;
    std::vector<SubstanceInput> m_Inputs;
    std::vector<ProceduralTextureInput> textureInputs;
    std::vector<ProceduralOutputDesc> outputs;
    Hash128 m_Hash;
    int32_t m_LoadingBehavior = kProceduralLoadingGenerate;
};

// The fields ProceduralMaterial serializes after Material's, and the ones it keeps beside them.
struct ProceduralMaterialFields
{
    // Class data version: versions 2 and lower stored one m_MaximumSize for both sides.
    static constexpr int kVersion = 3;

    SubstanceArchiveReference m_SubstancePackage;
    int32_t m_Width = 9; // base-2 logarithm of the output size
    int32_t m_Height = 9;
    bool m_GenerateMipmaps = true;
    std::vector<ProceduralTextureReference> m_Textures;
    ProceduralMaterialData data;
    int32_t m_AnimationUpdateRate = 42; // milliseconds
    float lastAnimationTime = 0;
    int32_t pendingComputations = 0;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
    // Read data with no prototype name names the material's own graph.
    void FillPrototypeName(const char* materialName);
};
