/*
 * Links the packages of a batch of material copies into one block, opens a single kit handle on it
 * and gives that handle to the copies that got through. PackSubstances sets the order: PrepareCopy
 * pushes packages and shuffles outputs, the outputs are selected, LinkListed makes or reuses the
 * block, the linker is released, and FindInputIndices ties the inputs to the handle. On the way
 * identifiers go from package to linked form, with renumbering reports written to the copy in
 * gMaterialBeingLinked. A copy that fails alone is flagged broken and left out, while a failure of
 * the shared link breaks the whole list.
 */
#include "Runtime/Textures/SubstanceLinking.h"

#include <cstring>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Core/Utilities/StringUtilities.h"

namespace
{
constexpr uint32_t kUsageSwizzledNormalMap = 3;
constexpr uint32_t kUsagePlainNormalMap = 4;
constexpr uint32_t kShuffleLayout = 2;

// The copy whose identifiers the linker's renumbering reports land in; valid during one PackSubstances.
ProceduralMaterialData* gMaterialBeingLinked = nullptr;

// Reports name the identifier as the package knows it, so the search compares the package and
// internal identifiers, which stay unchanged, and writes only the linked ones. The function is
// registered through a cast to void*, so the compiler cannot catch a signature that differs from
// the linker's.
void OnLinkerUIDCollision(SubstanceLinkerHandle*, uint32_t kind, uint32_t previous, uint32_t renumbered)
{
    ProceduralMaterialData* material = gMaterialBeingLinked;
    if (material == nullptr)
        return;
    if (kind == kSubstanceCollisionOutput)
    {
        // Does not stop at the first match, since one output can also be the alpha source of
        // others. With previous 5 and renumbered 900, the output with package identifier 5 and an
        // output whose alphaUID.package is 5 both get 900.
        for (ProceduralOutputDesc& output : material->outputs)
        {
            if (output.uid.package == previous)
                output.uid.linked = renumbered;
            if (output.alphaUID.package == previous)
                output.alphaUID.linked = renumbered;
        }
        return;
    }
    for (SubstanceInput& input : material->m_Inputs)
        if (input.internalIdentifier == previous)
        {
            input.linkedIdentifier = renumbered;
            return;
        }
}

// A linker context and pass that release themselves, once.
struct LinkingPass
{
    SubstanceLinkerContext* context = nullptr;
    SubstanceLinkerHandle* handle = nullptr;

    // Stops at the first step that fails; whatever was opened by then is released by the
    // destructor. The callback is set before the handle exists, so it is in place for the first
    // push.
    bool Open(bool reportCollisions)
    {
        return LinkerContextInit(&context, kSubstanceLinkerVersion, kSubstanceLinkerPlatform) == 0 &&
               (!reportCollisions ||
                LinkerContextSetCallback(context, kSubstanceLinkerCallbackUIDCollision,
                                         reinterpret_cast<void*>(&OnLinkerUIDCollision)) == 0) &&
               LinkerHandleInit(&handle, context) == 0;
    }
    // The handle was made from the context and goes first. Nulling both lets PackSubstances
    // release early and the destructor run again without effect.
    void Release()
    {
        if (handle != nullptr)
            LinkerHandleRelease(handle);
        if (context != nullptr)
            LinkerContextRelease(context);
        handle = nullptr;
        context = nullptr;
    }
    ~LinkingPass() { Release(); }
};

void MarkBroken(ProceduralMaterialData& copy)
{
    copy.m_Flags |= kSubstanceBroken;
}

// Identifiers of inputs saved before they were known are read from a link of the package alone.
void DiscoverInputIdentifiers(ProceduralMaterialData& copy, const SubstanceEngineContext& engineContext,
                              SubstanceErrorSink& errors)
{
    // Opened without the collision callback, so that this throwaway link cannot write renumbered
    // identifiers into the copy. It also has to outlive the kit handle below, which is opened
    // directly on the linker's block.
    LinkingPass pass;
    const void* data = nullptr;
    size_t size = 0;
    const std::vector<uint8_t>& bytes = copy.packageData->bytes;
    if (!pass.Open(false) ||
        substanceLinkerHandlePushAssemblyMemory(pass.handle, bytes.data(), uint32_t(bytes.size())) != 0 ||
        substanceLinkerHandleLink(pass.handle, &data, &size) != 0)
    {
        errors.PostError("Failed to initialize substance linker", copy.materialInstanceID, 0);
        MarkBroken(copy);
        return;
    }
    SubstanceHandle* handle = nullptr;
    if (substanceHandleInit(&handle, &engineContext, data, size, nullptr) != 0)
        return;
    for (SubstanceInput& input : copy.m_Inputs)
    {
        // Asked by the index saved with the input, the only key available while the identifier is
        // unknown. An index the handle does not have leaves the identifier as it was.
        SubstanceInputDesc desc;
        if (HandleGetInputDesc(handle, input.internalIndex, &desc) == 0)
            input.internalIdentifier = desc.identifier;
    }
    HandleRelease(handle);
}

// Step 2 of the batch for one copy: false when the copy broke and is left out of the link.
bool PrepareCopy(ProceduralMaterialData& copy, SubstanceLinkerHandle* handle,
                 const SubstanceEngineContext& engineContext, SubstanceErrorSink& errors)
{
    // Must be set before anything is pushed, because renumbering reports find their copy through
    // it.
    gMaterialBeingLinked = &copy;
    // Linked identifiers start out equal to the package ones, and the push then overwrites those
    // that collide. Doing this after the push would wipe the renumbering.
    for (ProceduralOutputDesc& output : copy.outputs)
        output.uid.linked = output.uid.package;
    // The first input stands for all of them: a zero there means that the identifiers were not
    // saved.
    if (!copy.m_Inputs.empty() && copy.m_Inputs[0].internalIdentifier == 0)
    {
        DiscoverInputIdentifiers(copy, engineContext, errors);
        if (copy.m_Flags & kSubstanceBroken)
            return false;
    }
    for (SubstanceInput& input : copy.m_Inputs)
        input.linkedIdentifier = input.internalIdentifier;
    for (ProceduralOutputDesc& output : copy.outputs)
        output.alphaUID.linked = output.alphaUID.package;

    SubstancePackageData& package = *copy.packageData;
    // Prototypes of one package share a push, but a second copy of the same prototype needs its
    // own. For copies named A, B, A from one package, the bytes are pushed for the first A,
    // skipped for B and pushed again for the last A, whose identifiers then collide and are
    // renumbered.
    if (!package.pushed || package.pushedNames.count(copy.m_PrototypeName) != 0)
    {
        if (const uint32_t code = substanceLinkerHandlePushAssemblyMemory(handle, package.bytes.data(),
                                                                          uint32_t(package.bytes.size())))
        {
            errors.PostError("Failed to pack substance (substanceLinkerHandlePushAssemblyMemory)",
                             copy.materialInstanceID, code);
            MarkBroken(copy);
            return false;
        }
        package.pushed = true;
    }
    package.pushedNames.insert(copy.m_PrototypeName);

    // Comes after the push, since it works on linked identifiers that the push may have
    // renumbered.
    if (const uint32_t code = ShuffleOutputs(handle, copy.outputs, copy.m_Inputs))
    {
        errors.PostError(FormatString("Failed to pack substance (ShuffleOutputs, %d)", int(code)).c_str(),
                         copy.materialInstanceID, code);
        MarkBroken(copy);
        return false;
    }
    // Freezes size and seed as constants of the link. From then on IsFixedInLink keeps ApplyInputs
    // from sending them and lets FindInputIndices accept that they are gone.
    if (copy.m_Flags & kSubstanceConstSizeAndSeed)
        for (const SubstanceInput& input : copy.m_Inputs)
        {
            if (input.name != "$outputsize" && input.name != "$randomseed")
                continue;
            const int32_t value[4] = {int32_t(input.value.scalar[0]), int32_t(input.value.scalar[1]),
                                      int32_t(input.value.scalar[2]), int32_t(input.value.scalar[3])};
            if (LinkerHandleConstifyInput(handle, input.linkedIdentifier, value) != 0)
                break;
        }
    return true;
}

// The push state lives in the package, which outlasts the batch. Left set, it would make the next
// batch skip a push that its new linker handle needs.
void ResetPackages(std::vector<ProceduralMaterialData>& batch)
{
    for (ProceduralMaterialData& copy : batch)
        if (copy.packageData != nullptr)
        {
            copy.packageData->pushed = false;
            copy.packageData->pushedNames.clear();
        }
}

void MarkAllBroken(const std::vector<ProceduralMaterialData*>& listed)
{
    for (ProceduralMaterialData* copy : listed)
        MarkBroken(*copy);
}

// Steps 5 and 6: the linked data record with its block, or null (every listed copy then broken).
LinkedSubstanceData* LinkListed(std::vector<ProceduralMaterialData*>& listed, SubstanceLinkerHandle* handle)
{
    LinkedSubstanceData* linked = CreateLinkedSubstanceData();
    if (linked == nullptr)
    {
        ErrorString("Could not allocate memory for Substance data (PackSubstances)");
        MarkAllBroken(listed);
        return nullptr;
    }
    // The batch's own reference, dropped on each failure path and at the end of PackSubstances.
    RetainLinkedSubstanceData(linked);
    ProceduralMaterialData& first = *listed.front();
    // Only a copy linked alone can use the package's stored block: a link of several copies
    // contains them all and does not fit under one prototype's name.
    const bool inPackage = listed.size() == 1 && (first.m_Flags & kSubstanceLinkedDataInPackage);
    // The link is skipped, but the pushes and shuffles before it were still needed, as they gave
    // the copy its linked identifiers.
    if (inPackage && HasLinkedData(*first.packageData, first.m_PrototypeName))
    {
        const SubstancePackageData::StoredBlock* stored = GetLinkedData(*first.packageData, first.m_PrototypeName);
        linked->data = stored->data;
        linked->size = stored->size;
        // The block stays the property of the package, so the record must not free it.
        linked->notOwned = true;
        return linked;
    }
    const void* data = nullptr;
    size_t size = 0;
    if (substanceLinkerHandleLink(handle, &data, &size) != 0)
    {
        ErrorString(FormatString("Failed to pack substances (substanceLinkerHandleLink) for material %d",
                                 first.materialInstanceID)
                        .c_str());
        MarkAllBroken(listed);
        ReleaseLinkedSubstanceData(linked);
        return nullptr;
    }
    if (inPackage)
    {
        // The package stores its own copy of the block, and the record points at that copy instead
        // of the linker's memory. If saving fails, the code goes on to a private copy below.
        if (SaveLinkedDataToPackage(*first.packageData, first.m_PrototypeName, data, size))
        {
            const SubstancePackageData::StoredBlock* stored = GetLinkedData(*first.packageData, first.m_PrototypeName);
            linked->data = stored->data;
            linked->size = stored->size;
            linked->notOwned = true;
            return linked;
        }
        WarningString(FormatString("Failed to save SBSBIN data for material %s", first.m_PrototypeName.c_str()).c_str());
    }
    linked->data = AllocateWithLabel(size, 32, kMemSubstance, kAllocateMayFail);
    if (linked->data == nullptr)
    {
        ErrorString("Could not allocate memory for Substance linked data");
        for (auto it = listed.rbegin(); it != listed.rend(); ++it)
            MarkBroken(**it);
        ReleaseLinkedSubstanceData(linked);
        return nullptr;
    }
    // Copied because PackSubstances releases the linker before it opens the kit handle on this
    // block.
    std::memcpy(linked->data, data, size);
    linked->size = size;
    return linked;
}

// Step 8: the copy's inputs find their index in the handle; false when one is missing.
bool FindInputIndices(ProceduralMaterialData& copy, SubstanceHandle* handle, SubstanceErrorSink& errors)
{
    for (SubstanceInput& input : copy.m_Inputs)
    {
        // The highest uint32_t marks an input as not found. It survives the search only when no
        // description in the handle carries the linked identifier.
        input.internalIndex = uint32_t(-1);
        SubstanceInputDesc desc;
        for (uint32_t n = 0; HandleGetInputDesc(handle, n, &desc) == 0; ++n)
            if (desc.identifier == input.linkedIdentifier)
            {
                input.internalIndex = n;
                break;
            }
        // A fixed input may be missing, since the link turned it into a constant; any other
        // missing input breaks the copy.
        if (input.internalIndex == uint32_t(-1) && !IsFixedInLink(copy, input))
        {
            errors.PostError("Failed to pack substances (SubstanceInputDesc)", copy.materialInstanceID, 0);
            MarkBroken(copy);
            return false;
        }
    }
    return true;
}
} // namespace

bool IsFixedInLink(const ProceduralMaterialData& copy, const SubstanceInput& input)
{
    return (copy.m_Flags & kSubstanceConstSizeAndSeed) && (input.name == "$outputsize" || input.name == "$randomseed");
}

uint32_t SubstanceFormatCode(TextureFormat format)
{
    switch (format)
    {
        case kTexFormatDXT1: return kSubstanceFormatDXT1;
        case kTexFormatPVRTC_RGB4:
        case kTexFormatPVRTC_RGBA4: return kSubstanceFormatPVRTC4;
        case kTexFormatDXT5: return kSubstanceFormatDXT5;
        case kTexFormatETC_RGB4: return kSubstanceFormatETC1;
        // Other formats are requested as raw pixels, ARGB32 among them, which is why
        // ShuffleOutputs reorders its channels itself.
        default: return kSubstanceFormatRaw;
    }
}

// Describes for each output which source channel fills each of four slots, and has the linker
// create a shuffled output from it. An error ends the loop with the earlier outputs already
// renamed, so the caller has to drop the copy.
uint32_t ShuffleOutputs(SubstanceLinkerHandle* handle, std::vector<ProceduralOutputDesc>& outputs,
                        std::vector<SubstanceInput>& inputs)
{
    for (ProceduralOutputDesc& output : outputs)
    {
        // Kept because uid.linked is replaced by the shuffled identifier below, while
        // PackSubstances selects by the identifier from before the shuffle.
        output.selectionIdentifier = output.uid.linked;
        const uint32_t self = output.selectionIdentifier;
        SubstanceChannelMap map{};
        if (output.usageMode == int32_t(kUsageSwizzledNormalMap))
        {
            // Slots hold source, channel, and the levels that 0 and 1 map to, so 1 then 0 inverts.
            // Here channel 1 goes inverted into the first three slots and channel 0 unchanged into
            // the fourth.
            map.remap = 1;
            for (int slot = 0; slot < 3; ++slot)
                map.slots[slot] = {self, 1, 1.0f, 0.0f};
            map.slots[3] = {self, 0, 0.0f, 1.0f};
        }
        else if (output.usageMode == int32_t(kUsagePlainNormalMap))
        {
            // Channels keep their places and only channel 1 is inverted.
            map.remap = 1;
            map.slots[0] = {self, 0, 0.0f, 1.0f};
            map.slots[1] = {self, 1, 1.0f, 0.0f};
            map.slots[2] = {self, 2, 0.0f, 1.0f};
            map.slots[3] = {self, 3, 0.0f, 1.0f};
        }
        else
        {
            for (int slot = 0; slot < 3; ++slot)
                map.slots[slot] = {self, slot, 0.0f, 1.0f};
            // Without a usable alpha source the output supplies its own alpha. For an output 10
            // with alpha source 20, slot 3 reads channel 0 of 20 when the source is grayscale,
            // otherwise channel 3 of 20.
            const bool fromAlphaSource = output.AlphaSource != 0 && output.alphaUID.linked != 0;
            map.slots[3] = {fromAlphaSource ? output.alphaUID.linked : self, output.AlphaSourceIsGrayscale ? 0 : 3,
                            0.0f, 1.0f};
            if (output.m_AlphaSourceIsInverted)
            {
                map.remap = 1;
                map.slots[3].level0 = 1.0f;
                map.slots[3].level1 = 0.0f;
            }
        }
        // This format puts alpha first, so the slots move up by one: R, G, B, A becomes A, R, G,
        // B. Alpha is saved first because slot 3 is overwritten at once.
        if (output.textureFormat == kTexFormatARGB32)
        {
            const SubstanceChannelSlot alpha = map.slots[3];
            map.slots[3] = map.slots[2];
            map.slots[2] = map.slots[1];
            map.slots[1] = map.slots[0];
            map.slots[0] = alpha;
        }
        uint32_t shuffled = 0;
        if (const uint32_t code = LinkerHandleShuffleOutput(handle, &shuffled, SubstanceFormatCode(output.textureFormat),
                                                            uint32_t(output.m_Mipmaps), kShuffleLayout, &map))
            return code;
        output.uid.linked = shuffled;
        // An input that alters the alpha source now alters this output too. If output 4 takes its
        // alpha from output 5, an input that listed {5} lists {4, 5}, and ApplyInputs will ask for
        // both when it changes.
        if (output.AlphaSource != 0)
            for (SubstanceInput& input : inputs)
                if (input.alteredTexturesUID.count(output.alphaUID.package) != 0)
                    input.alteredTexturesUID.insert(output.uid.package);
    }
    return 0;
}

void PackSubstances(std::vector<ProceduralMaterialData>& batch, const SubstanceEngineContext& engineContext,
                    SubstanceErrorSink& errors)
{
    if (batch.empty())
        return;
    LinkingPass pass;
    if (!pass.Open(true))
    {
        ErrorString("Failed to initialize substance linker");
        for (ProceduralMaterialData& copy : batch)
            MarkBroken(copy);
        return;
    }

    // Holds pointers into batch, so the batch must not grow or be reordered while they are in use.
    std::vector<ProceduralMaterialData*> listed;
    for (ProceduralMaterialData& copy : batch)
    {
        if ((copy.m_Flags & kSubstanceBroken) || copy.m_LoadingBehavior == kProceduralLoadingBakeAndDiscard)
            continue;
        if (copy.packageData == nullptr)
        {
            errors.PostError("Failed to pack substance (substanceLinkerHandlePushAssemblyMemory)",
                             copy.materialInstanceID, kSubstanceInvalidParameter);
            MarkBroken(copy);
            continue;
        }
        if (PrepareCopy(copy, pass.handle, engineContext, errors))
            listed.push_back(&copy);
    }

    LinkedSubstanceData* linked = nullptr;
    if (!listed.empty())
    {
        // Selection starts from nothing, so that only outputs of the listed copies are chosen for
        // the link.
        if (substanceLinkerHandleSelectOutputs(pass.handle, Substance_Linker_Select_UnselectAll, 0) != 0)
        {
            ErrorString("Failed to pack substances (substanceLinkerHandleSelectOutputs)");
            MarkAllBroken(listed);
            listed.clear();
        }
        // Runs backwards so that erasing a copy does not shift those still to be visited: after
        // erasing index 1 of 3, index 0 is next.
        for (size_t i = listed.size(); i-- > 0;)
            for (const ProceduralOutputDesc& output : listed[i]->outputs)
                if (const uint32_t code = substanceLinkerHandleSelectOutputs(pass.handle, Substance_Linker_Select_Select,
                                                                             output.selectionIdentifier))
                {
                    errors.PostError(
                        FormatString("Failed to pack substance (Substance_Linker_Select_Select, %d)", int(code)).c_str(),
                        listed[i]->materialInstanceID, code);
                    MarkBroken(*listed[i]);
                    listed.erase(listed.begin() + std::ptrdiff_t(i));
                    break;
                }
        if (!listed.empty())
            linked = LinkListed(listed, pass.handle);
    }
    // This cleanup runs before the check on linked, so a failed link also leaves the packages
    // reset and the linker released.
    ResetPackages(batch);
    pass.Release();
    gMaterialBeingLinked = nullptr;
    if (linked == nullptr)
        return;

    // One handle serves the whole list, so a failure here breaks each listed copy.
    if (substanceHandleInit(&linked->handle, &engineContext, linked->data, linked->size, nullptr) != 0)
    {
        ErrorString(FormatString("Failed to pack substances (substanceHandleInit) for material %d",
                                 listed.front()->materialInstanceID)
                        .c_str());
        MarkAllBroken(listed);
        ReleaseLinkedSubstanceData(linked);
        return;
    }
    for (ProceduralMaterialData* copy : listed)
    {
        // A copy with a missing input gets no linked data, while the others still share the
        // handle.
        if (!FindInputIndices(*copy, linked->handle, errors))
            continue;
        if (copy->m_Flags & kSubstanceLinkedDataInPackage)
            linked->notOwned = true;
        copy->SetLinkedData(linked);
    }
    ReleaseLinkedSubstanceData(linked);
}

bool SaveLinkedDataToPackage(SubstancePackageData& package, const EngineString& prototypeName, const void* data,
                             size_t size)
{
    // A stored block is not replaced, because linked data records may point at it without owning
    // it.
    if (HasLinkedData(package, prototypeName))
    {
        WarningString("Trying to save linked substance data to a package that already has it");
        return false;
    }
    void* block = AllocateWithLabel(size, 32, kMemSubstance, kAllocateMayFail);
    if (block == nullptr)
    {
        WarningString("Could not allocate memory for a Substance package linked data");
        return false;
    }
    std::memcpy(block, data, size);
    package.linkedData[prototypeName] = {block, size};
    return true;
}

bool HasLinkedData(const SubstancePackageData& package, const EngineString& prototypeName)
{
    return package.linkedData.count(prototypeName) != 0;
}

// Returns null for a name without a block. LinkListed does not test for that, as it asks only
// after HasLinkedData or a save has succeeded.
const SubstancePackageData::StoredBlock* GetLinkedData(const SubstancePackageData& package,
                                                       const EngineString& prototypeName)
{
    const auto it = package.linkedData.find(prototypeName);
    return it != package.linkedData.end() ? &it->second : nullptr;
}
