/*
 * Builds the synthetic graphs, packages and linked data for the tests and captures what the engine
 * produces from them. A graph is filled in memory, written as a package and passed through a
 * short-lived linker, whose result is copied out. On the engine side, the context's static
 * callbacks find their object through the user pointer, hand out pixel memory and record each
 * finished output. Captured pixels then belong to the context, which frees them in its destructor.
 */
#include "Tests/Platform/ProceduralTextures/SubstanceKitTestSupport.h"

#include <cstring>

#include "Runtime/Core/Memory/Memory.h"

SubstanceKitGraph MakeTestGraph(const std::string& name, int sizeLog2, uint32_t identifierBase)
{
    SubstanceKitGraph graph;
    graph.name = name;
    // Adds the base to the identifier at once, so the rebasing loop at the end has to touch
    // outputs only. Values are stored as raw 32-bit words whatever the input type.
    auto addInput = [&](uint32_t identifier, uint32_t type, const char* inputName, uint32_t v0, uint32_t v1 = 0) {
        SubstanceKitInput input;
        input.identifier = identifierBase + identifier;
        input.type = type;
        input.name = inputName;
        input.value[0] = v0;
        input.value[1] = v1;
        graph.inputs.push_back(input);
    };
    float half = 0.5f;
    uint32_t halfBits;
    // The value array holds integers, so the float is passed as its bit pattern; a plain
    // conversion would turn 0.5 into 0.
    std::memcpy(&halfBits, &half, 4);
    addInput(kTestCellsInput, kSubstanceInputInteger, "cells", 2);
    addInput(kTestBlendInput, kSubstanceInputFloat1, "mix", halfBits);
    // Both components are exponents, not pixel counts: 3 and 3 mean 8 x 8.
    addInput(kTestOutputSizeInput, kSubstanceInputInteger2, "$outputsize", uint32_t(sizeLog2), uint32_t(sizeLog2));
    addInput(kTestSeedInput, kSubstanceInputInteger, "$randomseed", 0);
    addInput(kTestTimeInput, kSubstanceInputFloat1, "$time", 0);

    SubstanceKitOutput colour;
    colour.identifier = kTestColourOutput;
    colour.generator = kSubstanceColour;
    colour.usage = 1;
    colour.params[0] = 1;
    colour.params[3] = 1;
    SubstanceKitOutput checker;
    checker.identifier = kTestCheckerOutput;
    checker.generator = kSubstanceChecker;
    checker.usage = 2;
    checker.refs[0] = kTestCellsInput;
    SubstanceKitOutput blend;
    blend.identifier = kTestBlendOutput;
    blend.generator = kSubstanceBlend;
    blend.usage = 3;
    // The first two references are the sources to mix and the third is the input that gives the
    // factor.
    blend.refs[0] = kTestColourOutput;
    blend.refs[1] = kTestCheckerOutput;
    blend.refs[2] = kTestBlendInput;
    SubstanceKitOutput noise;
    noise.identifier = kTestNoiseOutput;
    noise.generator = kSubstanceNoise;
    noise.usage = 4;
    noise.params[0] = 4;
    // Tests pick outputs by position, such as outputs[2] for the blend, so this order must stay.
    graph.outputs = {colour, checker, blend, noise};
    for (SubstanceKitOutput& output : graph.outputs)
    {
        output.identifier += identifierBase;
        // A reference of 0 means unused and must stay 0. With base 100 the blend's references 10,
        // 11 and 2 become 110, 111 and 102.
        for (uint32_t& ref : output.refs)
            ref += ref != 0 ? identifierBase : 0;
    }
    return graph;
}

std::vector<uint8_t> MakeTestPackage(const std::vector<std::string>& graphNames, int sizeLog2)
{
    // The step of 100 is larger than the highest identifier, 13, so the graphs' ranges cannot
    // meet.
    std::vector<SubstanceKitGraph> graphs;
    for (size_t i = 0; i < graphNames.size(); ++i)
        graphs.push_back(MakeTestGraph(graphNames[i], sizeLog2, uint32_t(100 * i)));
    return WriteSubstancePackage(graphs);
}

// The object passes its own address as the user pointer, so a copy would still report to the
// original; that is why copying is deleted.
CapturingEngineContext::CapturingEngineContext() : context_{&OnOutputCompleted, &OnMalloc, &OnFree, this}
{
}

CapturingEngineContext::~CapturingEngineContext()
{
    for (const CapturedOutput& output : outputs)
        FreeWithLabel(output.result.pixels, kMemSubstance);
}

void CapturingEngineContext::OnOutputCompleted(SubstanceHandle*, uint32_t identifier,
                                               const SubstanceOutputResult& result, void* user)
{
    auto* self = static_cast<CapturingEngineContext*>(user);
    // The byte count is that of the latest OnMalloc call, so it fits this output only if no other
    // allocation came in between.
    self->outputs.push_back({identifier, result, self->lastAllocation_});
}

void* CapturingEngineContext::OnMalloc(size_t bytes, size_t alignment, void* user)
{
    auto* self = static_cast<CapturingEngineContext*>(user);
    if (self->failAllocations)
        return nullptr;
    self->lastAllocation_ = bytes;
    return AllocateWithLabel(bytes, alignment, kMemSubstance);
}

void CapturingEngineContext::OnFree(void* pointer, void*)
{
    FreeWithLabel(pointer, kMemSubstance);
}

// Returns an empty vector when any step fails, which callers use as the failure sign.
std::vector<uint8_t> LinkAsIs(const std::vector<uint8_t>& package)
{
    SubstanceLinkerContext* context = nullptr;
    SubstanceLinkerHandle* handle = nullptr;
    std::vector<uint8_t> linked;
    // The chain stops at the first failure, leaving later pointers null for the checks before the
    // releases.
    if (LinkerContextInit(&context, kSubstanceLinkerVersion, kSubstanceLinkerPlatform) == 0 &&
        LinkerHandleInit(&handle, context) == 0 &&
        substanceLinkerHandlePushAssemblyMemory(handle, package.data(), uint32_t(package.size())) == 0)
    {
        const void* data = nullptr;
        size_t count = 0;
        if (substanceLinkerHandleLink(handle, &data, &count) == 0)
            linked.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + count);
    }
    // The handle was created from the context, so it goes first. The linked data was copied before
    // this point because it comes from the handle.
    if (handle != nullptr)
        LinkerHandleRelease(handle);
    if (context != nullptr)
        LinkerContextRelease(context);
    return linked;
}

std::vector<uint8_t> HardResources(uint8_t processorUse, uint64_t budget)
{
    // Bytes that are not set below stay 0. The processor use fills the 32 bytes at offsets 4 to
    // 35, and the budget takes the eight bytes from offset 72 in native byte order.
    std::vector<uint8_t> record(kSubstanceHardResourcesSize, 0);
    std::memset(record.data() + 4, processorUse, 32);
    std::memcpy(record.data() + 72, &budget, 8);
    return record;
}
