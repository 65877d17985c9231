/*
 * Joins pushed packages into one merged graph held by the handle, lets the caller edit that graph,
 * and writes it out as one block of linked data. A push parses a package and merges its graphs,
 * renumbering identifiers that are already taken. Shuffling, selecting and fixing inputs then look
 * up identifiers in the merged graph, so they must come after the push that brings those
 * identifiers in. Linking serialises the graph as it stands at that moment, into a buffer the
 * handle owns.
 */
#include "Platform/ProceduralTextures/SubstanceKit.h"
#include "Platform/ProceduralTextures/SubstancePackage.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

struct SubstanceLinkerContext
{
    SubstanceUIDCollisionCallback onCollision = nullptr;
};

// One linking pass: every pushed graph merged into one, the outputs made by shuffling, and the last link.
struct SubstanceLinkerHandle
{
    // Borrowed: releasing the handle does not release the context. Each merge reads the callback
    // through this pointer, so the context must outlive the last push.
    SubstanceLinkerContext* context;
    // Inputs and outputs are numbered separately, so the same number may name one input and one
    // output.
    SubstanceKitGraph merged;
    uint32_t graphCount = 0;
    std::vector<uint8_t> linked;
};

namespace
{
// One above the highest identifier in use; gaps are not filled. Identifiers 3 and 9 give 10, and
// an empty list gives 1.
template <typename Record>
uint32_t NextFreeIdentifier(const std::vector<Record>& records)
{
    uint32_t highest = 0;
    for (const Record& record : records)
        highest = std::max(highest, record.identifier);
    return highest + 1;
}

template <typename Record>
bool HasIdentifier(const std::vector<Record>& records, uint32_t identifier)
{
    return std::any_of(records.begin(), records.end(),
                       [identifier](const Record& r) { return r.identifier == identifier; });
}

// Looks an identifier up once and does not follow chains. With the pairs 5 to 8 and 8 to 9, a
// reference to 5 becomes 8 and stays there, because 9 is the new number of a different record.
uint32_t Renumbered(const std::vector<std::pair<uint32_t, uint32_t>>& renumbering, uint32_t identifier)
{
    for (const auto& [previous, renumbered] : renumbering)
        if (previous == identifier)
            return renumbered;
    return identifier;
}

// Adds a graph to the pass; identifiers already taken by an earlier push get new ones, reported to the
// context's callback, and the graph's own references follow them.
void MergeGraph(SubstanceLinkerHandle& handle, SubstanceKitGraph graph)
{
    // Two maps, because an input and an output of the same number can be renumbered differently.
    std::vector<std::pair<uint32_t, uint32_t>> inputMap, outputMap;
    // Counts graphs across all pushes of the handle: a package of two graphs followed by a package
    // of one gives 0, 1 and 2.
    const uint32_t graphIndex = handle.graphCount++;
    for (SubstanceKitInput& input : graph.inputs)
        input.graph = graphIndex;
    for (SubstanceKitOutput& output : graph.outputs)
        output.graph = graphIndex;
    // The merged list grows while this runs, so a graph's own later input can collide with a
    // number just handed out. If 5 is taken and becomes 8, an input that arrives as 8 becomes 9.
    for (SubstanceKitInput& input : graph.inputs)
        if (HasIdentifier(handle.merged.inputs, input.identifier))
        {
            const uint32_t renumbered = NextFreeIdentifier(handle.merged.inputs);
            inputMap.emplace_back(input.identifier, renumbered);
            input.identifier = renumbered;
            handle.merged.inputs.push_back(input);
        }
        else
            handle.merged.inputs.push_back(input);
    // References are rewritten from here on only; outputs of earlier pushes already point at their
    // final numbers.
    const size_t firstOutput = handle.merged.outputs.size();
    for (SubstanceKitOutput& output : graph.outputs)
    {
        if (HasIdentifier(handle.merged.outputs, output.identifier))
        {
            const uint32_t renumbered = NextFreeIdentifier(handle.merged.outputs);
            outputMap.emplace_back(output.identifier, renumbered);
            output.identifier = renumbered;
        }
        handle.merged.outputs.push_back(output);
    }
    // A second pass, because an output may refer to one that comes later in its graph, whose new
    // number is known only once all of them have been added.
    for (size_t i = firstOutput; i < handle.merged.outputs.size(); ++i)
    {
        SubstanceKitOutput& output = handle.merged.outputs[i];
        for (int slot = 0; slot < 4; ++slot)
            output.refs[slot] = Renumbered(SubstanceRefIsOutput(output.generator, slot) ? outputMap : inputMap,
                                           output.refs[slot]);
    }
    // Reported last, when the merged graph already holds the new numbers and references.
    if (SubstanceUIDCollisionCallback report = handle.context->onCollision)
    {
        for (const auto& [previous, renumbered] : outputMap)
            report(&handle, kSubstanceCollisionOutput, previous, renumbered);
        for (const auto& [previous, renumbered] : inputMap)
            report(&handle, kSubstanceCollisionInput, previous, renumbered);
    }
}

bool IsKnownFormatCode(uint32_t code)
{
    return code == kSubstanceFormatRaw || code == kSubstanceFormatDXT1 || code == kSubstanceFormatDXT5 ||
           code == kSubstanceFormatPVRTC4 || code == kSubstanceFormatETC1;
}
} // namespace

uint32_t LinkerContextInit(SubstanceLinkerContext** context, uint32_t version, uint32_t platform)
{
    if (context == nullptr)
        return kSubstanceInvalidParameter;
    *context = nullptr;
    // The caller's pointer is already null here, so a refused version or platform leaves no stale
    // context behind.
    if (version != kSubstanceLinkerVersion || platform != kSubstanceLinkerPlatform)
        return kSubstanceInvalidParameter;
    *context = new SubstanceLinkerContext;
    return kSubstanceOk;
}

uint32_t LinkerContextSetCallback(SubstanceLinkerContext* context, uint32_t kind, void* callback)
{
    if (context == nullptr || kind != kSubstanceLinkerCallbackUIDCollision)
        return kSubstanceInvalidParameter;
    // The pointer must be a function of the SubstanceUIDCollisionCallback type, since it is called
    // as one. Null turns the reports off.
    context->onCollision = reinterpret_cast<SubstanceUIDCollisionCallback>(callback);
    return kSubstanceOk;
}

uint32_t LinkerContextRelease(SubstanceLinkerContext* context)
{
    if (context == nullptr)
        return kSubstanceInvalidParameter;
    delete context;
    return kSubstanceOk;
}

uint32_t LinkerHandleInit(SubstanceLinkerHandle** handle, SubstanceLinkerContext* context)
{
    if (handle == nullptr || context == nullptr)
        return kSubstanceInvalidParameter;
    *handle = new SubstanceLinkerHandle{context, {}, 0, {}};
    return kSubstanceOk;
}

uint32_t LinkerHandleRelease(SubstanceLinkerHandle* handle)
{
    if (handle == nullptr)
        return kSubstanceInvalidParameter;
    // Also frees the linked block, so data handed out by a link ends here.
    delete handle;
    return kSubstanceOk;
}

uint32_t substanceLinkerHandlePushAssemblyMemory(SubstanceLinkerHandle* handle, const void* bytes, uint32_t count)
{
    if (handle == nullptr || bytes == nullptr)
        return kSubstanceInvalidParameter;
    // Parsed into a local list first, so that a malformed package leaves the merged graph as it
    // was.
    std::vector<SubstanceKitGraph> graphs;
    if (!ReadSubstancePackage(bytes, count, graphs))
        return kSubstanceInvalidData;
    for (SubstanceKitGraph& graph : graphs)
        MergeGraph(*handle, std::move(graph));
    return kSubstanceOk;
}

// Adds an output whose four channels are taken from existing outputs. All checks come before the
// new record is appended, so a failed call changes neither the graph nor the caller's identifier.
// All four slots need a known output, and finite levels even when remapping is off.
uint32_t LinkerHandleShuffleOutput(SubstanceLinkerHandle* handle, uint32_t* identifier, uint32_t formatCode,
                                   uint32_t mipCount, uint32_t /*layout*/, const SubstanceChannelMap* map)
{
    if (handle == nullptr || identifier == nullptr || map == nullptr || !IsKnownFormatCode(formatCode))
        return kSubstanceInvalidParameter;
    SubstanceKitOutput shuffled;
    shuffled.generator = kSubstanceShuffle;
    shuffled.format = formatCode;
    shuffled.mipCount = mipCount;
    shuffled.remap = map->remap != 0 ? 1 : 0;
    for (int slot = 0; slot < 4; ++slot)
    {
        const SubstanceChannelSlot& source = map->slots[slot];
        if (source.channel < 0 || source.channel > 3 || !std::isfinite(source.level0) ||
            !std::isfinite(source.level1))
            return kSubstanceInvalidParameter;
        if (!HasIdentifier(handle->merged.outputs, source.outputIdentifier))
            return kSubstanceUnknownIdentifier;
        shuffled.refs[slot] = source.outputIdentifier;
        shuffled.channels[slot] = uint32_t(source.channel);
        // Levels are stored in pairs: slot 2, blue, fills levels[4] and levels[5].
        shuffled.levels[2 * slot] = source.level0;
        shuffled.levels[2 * slot + 1] = source.level1;
    }
    // The new output belongs to the graph of its first source, whose size and seed it computes with.
    for (const SubstanceKitOutput& source : handle->merged.outputs)
        if (source.identifier == map->slots[0].outputIdentifier)
        {
            shuffled.usage = source.usage;
            shuffled.graph = source.graph;
        }
    shuffled.identifier = NextFreeIdentifier(handle->merged.outputs);
    // The record starts out selected, so a shuffle made after everything was deselected is still
    // kept.
    handle->merged.outputs.push_back(shuffled);
    *identifier = shuffled.identifier;
    return kSubstanceOk;
}

// Selecting only adds to the selection, so to keep a few outputs the caller deselects all of them
// first and then selects those by identifier.
uint32_t substanceLinkerHandleSelectOutputs(SubstanceLinkerHandle* handle, uint32_t mode, uint32_t identifier)
{
    if (handle == nullptr)
        return kSubstanceInvalidParameter;
    // Deselecting with a non-zero identifier falls through to the mode check below and is refused.
    if (mode == Substance_Linker_Select_UnselectAll && identifier == 0)
    {
        for (SubstanceKitOutput& output : handle->merged.outputs)
            output.selected = false;
        return kSubstanceOk;
    }
    if (mode != Substance_Linker_Select_Select)
        return kSubstanceInvalidParameter;
    // Keeping an output keeps the shuffles made from it, which are what callers compute.
    bool found = false;
    for (SubstanceKitOutput& output : handle->merged.outputs)
    {
        // Only direct reads count. A shuffle of another shuffle is selected by naming the inner
        // one, not the inner one's source.
        const bool fed = output.generator == kSubstanceShuffle &&
                         std::find(std::begin(output.refs), std::end(output.refs), identifier) != std::end(output.refs);
        if (output.identifier == identifier || fed)
            output.selected = true;
        // Only an output with this very identifier counts as found; a shuffle that merely refers
        // to the number does not.
        found = found || output.identifier == identifier;
    }
    return found ? kSubstanceOk : kSubstanceUnknownIdentifier;
}

uint32_t LinkerHandleConstifyInput(SubstanceLinkerHandle* handle, uint32_t identifier, const int32_t value[4])
{
    if (handle == nullptr || value == nullptr)
        return kSubstanceInvalidParameter;
    for (SubstanceKitInput& input : handle->merged.inputs)
        if (input.identifier == identifier)
        {
            // Only the integer types, 4 and 8 to 10, can be fixed; others are refused with their
            // value unchanged.
            if (input.type != kSubstanceInputInteger &&
                (input.type < kSubstanceInputInteger2 || input.type > kSubstanceInputInteger4))
                return kSubstanceTypeMismatch;
            // Four values are read whatever the input's width, so the caller's array needs all
            // four. Negative numbers keep their bits: -1 is stored as 0xFFFFFFFF.
            for (int i = 0; i < 4; ++i)
                input.value[i] = uint32_t(value[i]);
            input.constant = true;
            return kSubstanceOk;
        }
    return kSubstanceUnknownIdentifier;
}

uint32_t substanceLinkerHandleLink(SubstanceLinkerHandle* handle, const void** data, size_t* count)
{
    if (handle == nullptr || data == nullptr || count == nullptr)
        return kSubstanceInvalidParameter;
    // Deselected outputs still count here, so a graph with nothing selected does link.
    if (handle->merged.outputs.empty())
        return kSubstanceNothingToLink;
    // Deselected outputs and fixed inputs are written too, with their flags. A later link replaces
    // this buffer, which ends the pointer given out by the earlier one.
    handle->linked = WriteSubstanceLinkedData(handle->merged);
    *data = handle->linked.data();
    *count = handle->linked.size();
    return kSubstanceOk;
}
