/*
 * Manages a material whose textures are computed from a substance package and a list of input
 * values. Awake resolves the package and textures into one data record and, where the loading
 * behaviour allows, queues a computation with the substance system. Setting an input flags it,
 * RebuildTextures asks for new pixels, and ApplyComputedData takes the result back. A clone
 * borrows its source's textures until its first rebuild, when it makes copies and asks for a link
 * of its own.
 */
#include "Runtime/ProceduralMaterials/ProceduralMaterial.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/ProceduralMaterials/ProceduralTexture.h"
#include "Runtime/ProceduralMaterials/SubstanceArchive.h"
#include "Runtime/ProceduralMaterials/SubstanceSystem.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
SubstancePackageResolver s_PackageResolver = nullptr;

// The package of the archive asset the reference names; the installed resolver answers for references
// that name no archive.
SubstancePackageData* ResolvePackage(const SubstanceArchiveReference& reference)
{
    if (SubstancePackageData* package = FindSubstanceArchivePackage(reference.GetInstanceID()))
        return package;
    return s_PackageResolver != nullptr ? s_PackageResolver(reference.GetInstanceID()) : nullptr;
}

// Components of each kit input type; 0 for types without (images, strings, fonts, unknown).
int ComponentCount(int32_t kitType)
{
    // Indexed by kit type: 3 gives 4 components and 8 gives 2. A type outside the table, such as
    // -1 or 11, gives 0, and SetInputValue then compares and stores no numbers.
    static const int kCounts[] = {1, 2, 3, 4, 1, 0, 0, 0, 2, 3, 4};
    return kitType >= 0 && kitType < int32_t(std::size(kCounts)) ? kCounts[kitType] : 0;
}

bool IsIntegerType(int32_t kitType)
{
    return kitType == kSubstanceInputInteger || (kitType >= int32_t(kSubstanceInputInteger2) && kitType <= int32_t(kSubstanceInputInteger4));
}

bool IsSizeOrSeed(const SubstanceInput& input)
{
    return input.name == "$outputsize" || input.name == "$randomseed";
}

bool ComputesWhenAsked(int32_t behavior)
{
    return behavior == kProceduralLoadingNothing || behavior == kProceduralLoadingDoNothingAndCache;
}

bool UsesCache(int32_t behavior)
{
    return behavior == kProceduralLoadingCache || behavior == kProceduralLoadingDoNothingAndCache;
}

// Points an image input's record at the input's texture; the pixels are taken again when it changed.
void SetTextureInput(ProceduralTextureInput& record, SubstanceInput& input)
{
    Texture2D* texture = input.value.texture;
    // The reference may name an object that no longer resolves; clearing it keeps the stale ID
    // from lingering in the input.
    if (texture == nullptr)
        input.value.texture = PPtr<Texture2D>();
    const int32_t textureID = texture != nullptr ? texture->GetInstanceID() : 0;
    // A changed ID drops the image taken from the former texture. The size is refreshed even for
    // the same ID, and no texture means ID 0 and 0 by 0.
    if (record.textureInstanceID != textureID)
        record.ReleaseImage();
    record.textureInstanceID = textureID;
    record.descriptor.width = texture != nullptr ? uint32_t(texture->GetDataWidth()) : 0;
    record.descriptor.height = texture != nullptr ? uint32_t(texture->GetDataHeight()) : 0;
}

ProceduralTexture* FindProceduralTexture(int instanceID)
{
    return dynamic_cast<ProceduralTexture*>(DereferenceInstanceID(instanceID));
}
} // namespace

void SetSubstancePackageResolver(SubstancePackageResolver resolver)
{
    s_PackageResolver = resolver;
}

ProceduralMaterial::ProceduralMaterial(MemoryLabel label, ObjectCreationMode mode) : Material(label, mode) {}

ProceduralMaterial::~ProceduralMaterial() = default;

// The base class goes first because FillPrototypeName uses the material's name, which must already
// have been read. The name is filled after reading and reference remapping, not after writing.
template <class TransferFunction>
void ProceduralMaterial::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(ProceduralMaterialFields::kVersion);
    m_Fields.Transfer(transfer);
    if constexpr (TransferFunction::kIsReading || std::is_same_v<TransferFunction, PPtrRemapper>)
        m_Fields.FillPrototypeName(GetName());
}

ZENTU_IMPLEMENT_OBJECT_TRANSFERS(ProceduralMaterial)

void ProceduralMaterial::CleanupBeforeDelete()
{
    Material::CleanupBeforeDelete();
    ReleaseLinkedData();
}

// Such a material keeps the textures it was baked with: RebuildTextures and TakePrivateTextures
// queue nothing for it while the game plays.
bool ProceduralMaterial::IsBakedWhilePlaying() const
{
    return ApplicationIsPlaying() && m_Fields.data.m_LoadingBehavior == kProceduralLoadingBakeAndDiscard;
}

// BuildTextureLists must come first: ResolveAlphaSources works on the outputs it fills, and it may
// mark the material broken, which decides whether a computation is queued.
void ProceduralMaterial::Awake(AwakeMode mode)
{
    Material::Awake(mode);
    ProceduralMaterialData& data = m_Fields.data;
    data.materialInstanceID = GetInstanceID();
    BuildTextureLists();
    ResolveAlphaSources();
    SubstanceSystem* system = GetSubstanceSystem();
    // Baked-and-discarded materials are never linked, so a computation queued for one would ask for a
    // link that never comes and keep the system busy forever. A broken material is never computed, so it
    // is not counted as pending either.
    const bool computes = !ComputesWhenAsked(data.m_LoadingBehavior) &&
                          data.m_LoadingBehavior != kProceduralLoadingBakeAndDiscard && !IsBroken();
    if (computes)
    {
        m_Fields.pendingComputations = 1;
        if (system != nullptr)
            system->QueueComputation(*this, false);
    }
    if (system != nullptr)
        system->RegisterAnimated(*this);
}

// Connects the saved references to live data: the package, then the image inputs, then the
// outputs. A failure sets kSubstanceBroken and returns at once, leaving the later parts unfilled;
// the flag is not cleared here.
void ProceduralMaterial::BuildTextureLists()
{
    ProceduralMaterialData& data = m_Fields.data;
    if (m_Fields.m_Textures.empty())
    {
        data.m_Flags |= kSubstanceBroken;
        return;
    }
    SubstancePackageData* package = ResolvePackage(m_Fields.m_SubstancePackage);
    if (package == nullptr)
    {
        // A missing package is acceptable for a bake-and-discard material, which lives on its
        // stored textures; for the other behaviours it means broken.
        m_Fields.m_SubstancePackage.m_InstanceID = 0;
        data.SetPackageData(nullptr);
        if (data.m_LoadingBehavior != kProceduralLoadingBakeAndDiscard)
        {
            data.m_Flags |= kSubstanceBroken;
            return;
        }
    }
    else
        data.SetPackageData(package);

    size_t imageIndex = 0;
    // Image inputs are paired with records by counting: in the list float, image, float, image the
    // two images use records 0 and 1. Records already there are reused, so their pixels survive
    // while the texture stays the same.
    for (SubstanceInput& input : data.m_Inputs)
    {
        if (input.internalType != int32_t(kSubstanceInputImage))
            continue;
        if (imageIndex == data.textureInputs.size())
            data.textureInputs.emplace_back();
        SetTextureInput(data.textureInputs[imageIndex], input);
        ++imageIndex;
    }

    data.outputs.resize(m_Fields.m_Textures.size());
    for (size_t i = 0; i < m_Fields.m_Textures.size(); ++i)
    {
        ProceduralTexture* texture = FindProceduralTexture(m_Fields.m_Textures[i].GetInstanceID());
        if (texture == nullptr)
        {
            m_Fields.m_Textures[i].m_InstanceID = 0;
            data.outputs[i] = ProceduralOutputDesc();
            data.m_Flags |= kSubstanceBroken;
            return;
        }
        data.outputs[i] = texture->GetOutputDesc();
        data.outputs[i].generated = texture->GetDeviceImage().width != 0;
        data.outputs[i].usageMode = texture->GetUsageMode();
        // The first material to arrive becomes the owner, so a clone that still shares its
        // source's textures does not take them over.
        if (texture->GetMaterial() == nullptr)
            texture->SetMaterial(this);
    }
}

// Turns an alpha source given as an output type into that output's package identifier. An
// AlphaSource of 3 takes uid.package from the first output whose Type is 3; identifiers already
// set are left alone, and without a match it stays 0.
void ProceduralMaterial::ResolveAlphaSources()
{
    std::vector<ProceduralOutputDesc>& outputs = m_Fields.data.outputs;
    for (ProceduralOutputDesc& output : outputs)
    {
        if (output.AlphaSource == 0 || output.alphaUID.package != 0)
            continue;
        auto source = std::find_if(outputs.begin(), outputs.end(),
                                   [&](const ProceduralOutputDesc& o) { return o.Type == output.AlphaSource; });
        if (source != outputs.end())
            output.alphaUID.package = source->uid.package;
    }
}

// A material that still borrows its textures takes private copies first, since computing into
// shared ones would change its source as well. That path queues a link instead of a computation.
void ProceduralMaterial::RebuildTextures()
{
    ++m_Fields.pendingComputations;
    if (m_Fields.data.m_Flags & kSubstanceTexturesNotOwned)
    {
        TakePrivateTextures();
        return;
    }
    if (IsBakedWhilePlaying())
        return;
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->QueueComputation(*this, false);
}

void ProceduralMaterial::TakePrivateTextures()
{
    ProceduralMaterialData& data = m_Fields.data;
    data.m_Flags &= ~kSubstanceTexturesNotOwned;
    if (IsBakedWhilePlaying())
        return;
    for (ProceduralTextureReference& reference : m_Fields.m_Textures)
    {
        ProceduralTexture* old = FindProceduralTexture(reference.GetInstanceID());
        // A texture that cannot be found leaves 0 in the reference, and BuildTextureLists below
        // then marks the material broken.
        reference.m_InstanceID = old != nullptr ? ProceduralTexture::CreateCopyForMaterial(*old, *this)->GetInstanceID() : 0;
    }
    for (SubstanceInput& input : data.m_Inputs)
        input.flags |= kSubstanceInputMustSend;
    BuildTextureLists();
    if (ComputesWhenAsked(data.m_LoadingBehavior))
        data.m_Flags |= kSubstanceComputeAsked;
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->QueueLink(*this);
}

// The clone gets its own inputs and flags but refers to the source's textures;
// kSubstanceTexturesNotOwned records this until the first RebuildTextures replaces them with
// copies.
ProceduralMaterial* ProceduralMaterial::Clone(const ProceduralMaterial& source)
{
    auto* clone = static_cast<ProceduralMaterial*>(
        ProduceObject(kClassProceduralMaterial, 0, kMemBaseObject, kCreateObjectDefault));
    clone->Reset();
    // Runs before the substance fields are copied. If the texture list is still empty, this marks
    // the clone broken; the flags assigned below replace that mark, and BuildTextureLists runs
    // again on the copied list.
    clone->Awake(kAwakeAddedFromCode);
    clone->SetShader(source.GetShaderOrNull());
    clone->CopyPropertiesFromMaterial(source);
    const ProceduralMaterialFields& from = source.m_Fields;
    ProceduralMaterialFields& to = clone->m_Fields;
    to.m_SubstancePackage = from.m_SubstancePackage;
    to.data.m_PrototypeName = from.data.m_PrototypeName;
    to.m_Width = from.m_Width;
    to.m_Height = from.m_Height;
    to.m_GenerateMipmaps = from.m_GenerateMipmaps;
    to.m_Textures = from.m_Textures;
    to.m_AnimationUpdateRate = from.m_AnimationUpdateRate;
    to.data.m_Inputs = from.data.m_Inputs;
    // The source's other flags carry over, kSubstanceBroken among them. kSubstanceConstSizeAndSeed
    // is dropped, so setting the size or seed on the clone does not start the new link in
    // SetInputValue.
    to.data.m_Flags = (from.data.m_Flags & ~(kSubstanceTexturesNotOwned | kSubstanceConstSizeAndSeed |
                                             kSubstanceLinkedDataInPackage)) |
                      kSubstanceTexturesNotOwned | kSubstanceLinkedDataInPackage;
    to.data.SetPackageData(from.data.packageData);
    to.data.m_LoadingBehavior = from.data.m_LoadingBehavior;
    clone->BuildTextureLists();
    return clone;
}

// Uses the first input whose name matches exactly; an unknown name or a broken material changes
// nothing. The array must hold all four floats even when the input has fewer components.
void ProceduralMaterial::SetInputByName(const char* name, const float value[4])
{
    for (SubstanceInput& input : m_Fields.data.m_Inputs)
    {
        if (input.name != name)
            continue;
        if (!IsBroken())
        {
            SubstanceValue newValue;
            std::memcpy(newValue.scalar, value, sizeof(newValue.scalar));
            SetInputValue(input, newValue);
        }
        return;
    }
}

// Brings the value into the input's allowed range, stores it and flags the change. It does not ask
// for new textures itself; a caller follows with RebuildTextures, as UpdateAnimation does.
void ProceduralMaterial::SetInputValue(SubstanceInput& input, const SubstanceValue& requested)
{
    SubstanceValue value = requested;
    const int count = ComponentCount(input.internalType);
    if (input.type == 7 && !input.enumValues.empty())
    {
        // The fraction is cut, so 2.7 asks for 2. A number missing from the list falls back to the
        // first entry: with 1, 2 and 4 listed, 3 becomes 1.
        const int32_t wanted = int32_t(std::trunc(value.scalar[0]));
        const bool known = std::any_of(input.enumValues.begin(), input.enumValues.end(),
                                       [&](const SubstanceEnumItem& item) { return item.value == wanted; });
        if (!known)
            value.scalar[0] = float(input.enumValues.front().value);
    }
    else
    {
        const bool clamp = (input.flags & kSubstanceInputClamp) != 0;
        for (int i = 0; i < count; ++i)
        {
            float& x = value.scalar[i];
            if (IsIntegerType(input.internalType))
            {
                int32_t rounded = RoundSubstanceIntegerValue(x);
                // The limits are cut to whole numbers: 0.5 and 3.9 give the range 0 to 3, so a
                // rounded 5 becomes 3. The inner max keeps the upper limit from falling below the
                // lower one, where std::clamp has no defined result.
                if (clamp)
                    rounded = std::clamp(rounded, int32_t(input.minimum), std::max(int32_t(input.minimum), int32_t(input.maximum)));
                x = float(rounded);
            }
            else if (clamp)
                x = x < input.minimum ? input.minimum : (x > input.maximum ? input.maximum : x);
        }
    }

    ProceduralMaterialData& data = m_Fields.data;
    bool changed = false;
    if (input.type == 8)
    {
        if (input.value.texture.GetInstanceID() != value.texture.GetInstanceID())
        {
            input.value.texture = value.texture;
            UpdateTextureInput(input);
        }
        changed = true;
    }
    else if (count > 0 && std::memcmp(input.value.scalar, value.scalar, sizeof(float) * size_t(count)) != 0)
    {
        // Just the components the type uses are compared and copied. The comparison is by bytes,
        // so -0.0 over 0.0 counts as a change.
        std::memcpy(input.value.scalar, value.scalar, sizeof(float) * size_t(count));
        changed = true;
    }
    if (changed)
    {
        input.flags |= kSubstanceInputChanged;
        if (UsesCache(data.m_LoadingBehavior))
            data.m_Flags |= kSubstanceInputChangedSinceCache;
    }

    if ((data.m_Flags & kSubstanceConstSizeAndSeed) && IsSizeOrSeed(input))
    {
        // The value was fixed in the link: link again so that the new one is used.
        data.m_Flags &= ~kSubstanceConstSizeAndSeed;
        // Releasing linked data drops the package pointer as well, so the package is resolved
        // again before the new link is queued.
        ReleaseLinkedData();
        data.SetPackageData(ResolvePackage(m_Fields.m_SubstancePackage));
        if (SubstanceSystem* system = GetSubstanceSystem())
            system->QueueLink(*this);
    }
}

// Finds the record by counting image inputs, the same pairing BuildTextureLists makes. The
// argument is recognised by its address, so it must be an element of m_Inputs, not a copy.
void ProceduralMaterial::UpdateTextureInput(SubstanceInput& changed)
{
    ProceduralMaterialData& data = m_Fields.data;
    size_t imageIndex = 0;
    for (SubstanceInput& input : data.m_Inputs)
    {
        if (input.internalType != int32_t(kSubstanceInputImage))
            continue;
        if (&input == &changed && imageIndex < data.textureInputs.size())
            SetTextureInput(data.textureInputs[imageIndex], input);
        ++imageIndex;
    }
}

// The rate is an interval in milliseconds: with 40 and a last update at 1.00 s, a call at 1.03 is
// ignored and one at 1.05 recomputes. A time earlier than the last one updates at once, and a rate
// of 0 or less turns animation off.
void ProceduralMaterial::UpdateAnimation(float time)
{
    if (m_Fields.m_AnimationUpdateRate <= 0)
        return;
    const float last = m_Fields.lastAnimationTime;
    if (time >= last && time - last <= float(m_Fields.m_AnimationUpdateRate) / 1000.0f)
        return;
    m_Fields.lastAnimationTime = time;
    const float value[4] = {time, 0, 0, 0};
    SetInputByName("$time", value);
    RebuildTextures();
}

void ProceduralMaterial::ReleaseLinkedData()
{
    ProceduralMaterialData& data = m_Fields.data;
    if (data.linkedData != nullptr)
    {
        // The handle is reached through the linked data, so its user has to be removed before that
        // pointer is cleared.
        if (SubstanceSystem* system = GetSubstanceSystem())
            system->RemoveHandleUser(data.linkedData->handle, data.materialInstanceID);
        data.SetLinkedData(nullptr);
        data.SetPackageData(nullptr);
    }
    for (SubstanceInput& input : data.m_Inputs)
        input.flags |= kSubstanceInputMustSend;
}

// Takes over the whole record that a computation worked on, then puts the current input values
// back. Inputs are matched by index, so both records must list them in the same order; flags come
// from the copy.
void ProceduralMaterial::ApplyComputedData(const ProceduralMaterialData& copy)
{
    ProceduralMaterialData& data = m_Fields.data;
    const std::vector<SubstanceInput> kept = data.m_Inputs;
    data = copy;
    // Values set while the computation ran survive it.
    for (size_t i = 0; i < kept.size() && i < data.m_Inputs.size(); ++i)
        data.m_Inputs[i].value = kept[i].value;
    if (data.linkedData != nullptr && data.linkedData->handle != nullptr)
        if (SubstanceSystem* system = GetSubstanceSystem())
            system->AddHandleUser(data.linkedData->handle, data.materialInstanceID);
    RefreshOutputsFromTextures();
}

void ProceduralMaterial::RefreshOutputsFromTextures()
{
    for (ProceduralOutputDesc& output : m_Fields.data.outputs)
    {
        auto* texture = dynamic_cast<ProceduralTexture*>(FindObjectInMap(output.textureInstanceID));
        if (texture == nullptr)
            continue;
        ProceduralOutputDesc& desc = texture->GetOutputDesc();
        // The upload flags and state in the texture may be newer than the computed record, so they
        // are kept across the assignment.
        const int32_t uploadFlags = desc.uploadFlags, state = desc.state;
        desc = output;
        desc.uploadFlags = uploadFlags;
        desc.state = state;
        desc.generated = output.generated = texture->GetDeviceImage().width != 0;
    }
}

// Unloads and then recomputes or uploads the textures of the procedural materials. The first wait
// keeps running computations off textures that are about to be dropped; the last one lets the
// requests queued here finish before returning.
void ProceduralMaterial::ReloadAll(bool unload, bool upload)
{
    SubstanceSystem* system = GetSubstanceSystem();
    dynamic_array<int32_t> ids(kMemTempAlloc);
    CollectInstanceIDsOfClass(kClassProceduralMaterial, ids, true);
    if (system == nullptr || ids.empty())
        return;
    system->WaitForAll();
    for (int32_t id : ids)
    {
        auto* material = dynamic_cast<ProceduralMaterial*>(FindObjectInMap(id));
        if (material == nullptr)
            continue;
        bool uploadThis = upload;
        std::vector<ProceduralTexture*> textures;
        for (const ProceduralTextureReference& reference : material->m_Fields.m_Textures)
            if (auto* texture = dynamic_cast<ProceduralTexture*>(FindObjectInMap(reference.GetInstanceID())))
                textures.push_back(texture);
        if (unload)
        {
            for (ProceduralTexture* texture : textures)
            {
                // An output in any other state is left loaded and turns off the upload for its
                // whole material, even if the caller asked for it.
                const int32_t state = texture->GetOutputDesc().state;
                if (state == kProceduralOutputBaked || state == kProceduralOutputGenerated)
                {
                    texture->ResetDeviceImage();
                    texture->UnloadFromGfxDevice(false);
                    // An output still marked generated would not be asked of the kit again and would
                    // stay off the device.
                    texture->GetOutputDesc().generated = false;
                    for (ProceduralOutputDesc& output : material->m_Fields.data.outputs)
                        if (output.textureInstanceID == texture->GetInstanceID())
                            output.generated = false;
                }
                else
                    uploadThis = false;
            }
        }
        material->m_Fields.data.m_Flags |= kSubstanceReloadAll;
        // Bake-and-discard materials are not computed, so their stored textures are uploaded
        // directly; the others go through RebuildTextures.
        if (upload && uploadThis)
        {
            if (material->m_Fields.data.m_LoadingBehavior != kProceduralLoadingBakeAndDiscard)
                material->RebuildTextures();
            else
                for (ProceduralTexture* texture : textures)
                    texture->UploadToGfxDevice();
        }
    }
    system->WaitForAll();
}

namespace
{
// Called back by the class registry; RegisterProceduralMaterialClass just hands over its address.
void AddProceduralMaterialRecord()
{
    AddClassToRegistry(kClassProceduralMaterial, kClassMaterial, "ProceduralMaterial", int(sizeof(ProceduralMaterial)),
                       &ProduceClassInstance<ProceduralMaterial>, false, false);
}
} // namespace

void RegisterProceduralMaterialClass()
{
    // Records are added in class-ID order, after Material's: a record added before its base's would
    // have no base, and the material would not count as a Material to the renderers.
    RegisterClassCallbacks(kClassProceduralMaterial, &AddProceduralMaterialRecord, nullptr, nullptr, nullptr);
}
