/*
 * Turns one material copy's pending changes into kit requests and collects the finished pixels by
 * texture. StartSubstanceComputation tries the output cache first, then runs ApplyInputs and
 * ApplyOutputs twice, pass 0 for values and output requests and pass 1 for the matching hints,
 * before it starts and flushes the handle. The passes share wanted, a set of package output
 * identifiers, and changed, which decides whether a material that is not readable is started at
 * all. ApplyOutputs must run before the start, because ReportSubstanceOutput places pixels through
 * the output map it fills.
 */
#include "Runtime/Textures/SubstanceComputation.h"

#include <cmath>
#include <vector>

namespace
{
// Sends one input's value in pass 0; failures are posted.
void PushInputValue(ProceduralMaterialData& copy, const SubstanceInput& input, size_t imageIndex,
                    SubstanceErrorSink& errors)
{
    SubstanceHandle* handle = copy.linkedData->handle;
    const uint32_t type = uint32_t(input.internalType);
    uint32_t result = kSubstanceOk;
    if (type <= kSubstanceInputFloat4)
        result = HandlePushSetInput(handle, 0, input.internalIndex, type, input.value.scalar, nullptr);
    else if (type == kSubstanceInputInteger || (type >= kSubstanceInputInteger2 && type <= kSubstanceInputInteger4))
    {
        // Values are stored as floating-point scalars whatever the input's type, so integer types
        // are cut toward zero first: 2.9 becomes 2 and -2.9 becomes -2.
        int32_t integers[4];
        for (int i = 0; i < 4; ++i)
            integers[i] = int32_t(std::trunc(input.value.scalar[i]));
        result = HandlePushSetInput(handle, 0, input.internalIndex, type, integers, nullptr);
    }
    else if (type == kSubstanceInputImage)
    {
        // The index counts image inputs only, so textureInputs must keep the order of the copy's
        // image inputs; one without an entry is reported and not sent.
        if (imageIndex >= copy.textureInputs.size())
        {
            errors.PostError("Failed to apply substance input image", copy.materialInstanceID, 0);
            return;
        }
        result = HandlePushSetInput(handle, 0, input.internalIndex, type, &copy.textureInputs[imageIndex].descriptor,
                                    nullptr);
    }
    else
    {
        errors.PostError("Unsupported substance input type", copy.materialInstanceID, 0);
        return;
    }
    if (result != kSubstanceOk)
        errors.PostError("Failed to apply substance input", copy.materialInstanceID, 0);
}
} // namespace

void ReportSubstanceOutput(SubstanceComputationHost& host, uint32_t linkedIdentifier,
                           const SubstanceOutputResult& result, const SubstanceEngineContext& context)
{
    auto output = host.outputMap.find(linkedIdentifier);
    if (output == host.outputMap.end())
    {
        if (context.OnFree != nullptr)
            context.OnFree(result.pixels, context.user);
        return;
    }
    // Keyed by texture, not by output. Pixels already in the slot belong to an earlier report and
    // must be freed before the overwrite, or they would leak.
    SubstanceOutputResult& slot = host.results[output->second.textureInstanceID];
    // A texture fed twice in one computation keeps the newer pixels.
    if (slot.pixels != nullptr && context.OnFree != nullptr)
        context.OnFree(slot.pixels, context.user);
    slot = result;
}

void ApplyInputs(ProceduralMaterialData& copy, bool& changed, int pass, std::set<uint32_t>& wanted,
                 SubstanceErrorSink& errors)
{
    size_t imageIndex = 0;
    for (SubstanceInput& input : copy.m_Inputs)
    {
        // These inputs became constants when the package was linked, so the handle may have no
        // index for them.
        if (IsFixedInLink(copy, input))
            continue;
        if (pass == 1)
        {
            // The flags are cleared in this pass only: pass 0 needs them to pick the values to
            // send, and clearing them there would leave nothing to hint here.
            if (input.flags & (kSubstanceInputChanged | kSubstanceInputAlsoHint))
            {
                if ((input.flags & kSubstanceInputNeverHint) == 0)
                {
                    const uint32_t code = HandlePushSetInput(copy.linkedData->handle, kSubstanceSetInputHint,
                                                             input.internalIndex, uint32_t(input.internalType),
                                                             nullptr, nullptr);
                    if (code != kSubstanceOk)
                        errors.PostError("Failed to apply substance input as hint", copy.materialInstanceID, code);
                }
                changed = true;
                input.flags &= ~kSubstanceInputChanged;
            }
            if (input.flags & kSubstanceInputMustSend)
            {
                changed = true;
                input.flags &= ~kSubstanceInputMustSend;
            }
        }
        else if ((input.flags & (kSubstanceInputChanged | kSubstanceInputMustSend)) ||
                 input.internalType == int32_t(kSubstanceInputImage))
        {
            // Image inputs get here without any flag, so their descriptor is sent in each
            // computation; other inputs need a flag.
            PushInputValue(copy, input, imageIndex, errors);
            wanted.insert(input.alteredTexturesUID.begin(), input.alteredTexturesUID.end());
        }
        if (input.internalType == int32_t(kSubstanceInputImage))
            ++imageIndex;
    }
}

void ApplyOutputs(ProceduralMaterialData& copy, bool& changed, int pass, std::set<uint32_t>& wanted,
                  const std::set<uint32_t>& fromCache, SubstanceComputationHost& host)
{
    if (pass == 0)
    {
        for (const ProceduralOutputDesc& output : copy.outputs)
        {
            // An output that has a texture but no pixels yet is requested even when no input
            // changed.
            if (output.textureInstanceID != 0 && !output.generated)
            {
                wanted.insert(output.uid.package);
                changed = true;
            }
        }
    }
    // Rebuilt in both passes. Pass 1 arrives at the same set, since inputs add to wanted in pass 0
    // only.
    host.outputMap.clear();
    std::vector<uint32_t> identifiers;
    for (const ProceduralOutputDesc& output : copy.outputs)
    {
        // Wanted and cached outputs are told apart by package identifier, but the kit is asked by
        // linked identifier. With wanted {7, 9} and fromCache {9}, an output with package
        // identifier 7 and linked identifier 12 is requested as 12, and 9 is left out.
        if (output.textureInstanceID == 0 || wanted.count(output.uid.package) == 0 ||
            fromCache.count(output.uid.package) != 0)
            continue;
        identifiers.push_back(output.uid.linked);
        host.outputMap[output.uid.linked] = output;
    }
    if (identifiers.empty())
    {
        // Emptying wanted makes pass 1 request nothing either; if its inputs set changed again,
        // its own ApplyOutputs lands here and resets it.
        wanted.clear();
        changed = false;
        return;
    }
    const uint32_t flags = pass == 0 ? kSubstanceOutputsPush : kSubstanceOutputsHint;
    const uint32_t code =
        HandlePushOutputs(copy.linkedData->handle, flags, identifiers.data(), uint32_t(identifiers.size()), 0);
    if (code != kSubstanceOk)
        host.PostError("Failed to apply substance texture outputs", copy.materialInstanceID, code);
}

bool StartSubstanceComputation(ProceduralMaterialData& copy, SubstanceComputationHost& host, BundleCache* cache,
                               const SubstanceEngineContext& context)
{
    if (copy.m_Flags & kSubstanceBroken)
        return true;
    std::set<uint32_t> fromCache;
    // On true the handle is not touched at all; otherwise fromCache names the outputs that the kit
    // must not be asked for.
    if (LoadOutputsFromCache(copy, cache, context, host.results, fromCache))
    {
        for (SubstanceInput& input : copy.m_Inputs)
            input.flags &= ~kSubstanceInputMustSend;
        return true;
    }
    // A copy that lost its link (or never had one) has nothing to compute with.
    if (copy.linkedData == nullptr || copy.linkedData->handle == nullptr)
        return !host.results.empty();
    host.SetActiveHandle(copy.linkedData);

    bool changed = false;
    std::set<uint32_t> wanted;
    ApplyInputs(copy, changed, 0, wanted, host);
    const bool readable = (copy.m_Flags & kSubstanceReadable) != 0;
    // Has to come before the first ApplyOutputs, which makes the request. Outputs without a
    // texture are still dropped there.
    if (readable)
    {
        for (const ProceduralOutputDesc& output : copy.outputs)
            wanted.insert(output.uid.package);
    }
    ApplyOutputs(copy, changed, 0, wanted, fromCache, host);
    ApplyInputs(copy, changed, 1, wanted, host);
    ApplyOutputs(copy, changed, 1, wanted, fromCache, host);

    SubstanceHandle* handle = copy.linkedData->handle;
    // A readable material starts even when ApplyOutputs has reset changed.
    if (readable || changed)
    {
        const uint32_t code = HandleStart(handle, 0);
        if (code != kSubstanceOk)
            host.PostError("Failed to start substance computation", copy.materialInstanceID, code);
        HandleFlush(handle);
        SaveOutputsToCache(copy, host.results, fromCache, cache);
        return true;
    }
    // Pass 0 may have pushed input values although no output was requested, so the handle is
    // flushed on this path too. Results read from the cache still make the answer true.
    HandleFlush(handle);
    return !host.results.empty();
}
