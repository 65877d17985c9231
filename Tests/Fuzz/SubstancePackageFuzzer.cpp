// Fuzz target: procedural-texture packages linked for a material of the graph "bricks" (raw, DXT5 and
// PVRTC outputs, an integer input) and computed when the link succeeds. Whatever the bytes, the
// material ends linked or broken, and every output the kit reports is a whole chain of its format.
#include <cstdlib>
#include <vector>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Textures/SubstanceComputation.h"
#include "Tests/Fuzz/FuzzSupport.h"
#include "Tests/Platform/ProceduralTextures/SubstanceKitTestSupport.h"

namespace
{
// Both overrides are empty, so errors raised by damaged packages are dropped; the output map and
// results used below come from the base class.
class FuzzHost : public SubstanceComputationHost
{
public:
    void PostError(const char*, int32_t, uint32_t) override {}
    void SetActiveHandle(LinkedSubstanceData*) override {}
};

FuzzHost* s_Host = nullptr;

// Pairs with Free through the same memory label, so change both together.
void* Allocate(size_t bytes, size_t alignment, void*)
{
    return AllocateWithLabel(bytes, alignment, kMemSubstance, kAllocateMayFail);
}

void Free(void* pointer, void*)
{
    FreeWithLabel(pointer, kMemSubstance);
}

// Declared ahead of its body because kContext stores its address while the body itself passes
// kContext on.
void Report(SubstanceHandle*, uint32_t identifier, const SubstanceOutputResult& result, void*);
const SubstanceEngineContext kContext{&Report, &Allocate, &Free, nullptr};

void Report(SubstanceHandle*, uint32_t identifier, const SubstanceOutputResult& result, void*)
{
    // An unknown identifier or null pixels skips only the byte walk; the result is still forwarded
    // below.
    auto output = s_Host->outputMap.find(identifier);
    if (output != s_Host->outputMap.end() && result.pixels != nullptr)
    {
        // A mipCount of 0 means the level count is derived from the width and height instead.
        const int levels = result.mipCount != 0 ? result.mipCount : CalculateMipMapCount(result.width, result.height, 1);
        const size_t chain = ComputeMipChainSize(result.width, result.height, output->second.textureFormat, levels);
        volatile uint32_t sink = 0;
        // Reading every byte of the expected chain lets a memory checker catch a buffer shorter
        // than the material's own format requires.
        for (size_t i = 0; i < chain; ++i)
            sink = sink + static_cast<const uint8_t*>(result.pixels)[i];
    }
    ReportSubstanceOutput(*s_Host, identifier, result, kContext);
}

ProceduralMaterialData MakeMaterial(SubstancePackageData* package)
{
    ProceduralMaterialData data;
    data.materialInstanceID = 1;
    data.m_PrototypeName = "bricks";
    data.SetPackageData(package);
    const struct
    {
        uint32_t identifier;
        TextureFormat format;
    } outputs[] = {{kTestColourOutput, kTexFormatRGBA32}, {kTestCheckerOutput, kTexFormatDXT5},
                   {kTestBlendOutput, kTexFormatPVRTC_RGBA4}};
    int32_t texture = 100;
    for (const auto& o : outputs)
    {
        ProceduralOutputDesc output;
        output.uid.package = o.identifier;
        // Incremented before use, so the three outputs get texture ids 101, 102 and 103.
        output.textureInstanceID = ++texture;
        output.textureFormat = o.format;
        output.m_Mipmaps = 1;
        data.outputs.push_back(output);
    }
    SubstanceInput cells;
    cells.name = "cells";
    cells.internalIdentifier = kTestCellsInput;
    cells.internalType = kSubstanceInputInteger;
    cells.value.scalar[0] = 3;
    // The integer input is tied to the checker and blend outputs, not to the colour one.
    cells.alteredTexturesUID = {kTestCheckerOutput, kTestBlendOutput};
    data.m_Inputs.push_back(cells);
    return data;
}
} // namespace

extern "C" size_t ZentuFuzzBuiltinSeed(const uint8_t** data)
{
    static const std::vector<uint8_t> seed = MakeTestPackage({"bricks", "stone"}, 2);
    *data = seed.data();
    return seed.size();
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SilenceEngineLog();
    // One host lives for the whole run, so anything left in it would carry over to the next input.
    s_Host = new FuzzHost;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SubstancePackageData* package = CreateSubstancePackageData(data, size);
    {
        // The vector holds its own copy of the material, so the outcome of linking must be read
        // from batch[0]. The enclosing block destroys that copy, which points at the package,
        // before the package is released.
        std::vector<ProceduralMaterialData> batch{MakeMaterial(package)};
        PackSubstances(batch, kContext, *s_Host);
        ProceduralMaterialData& material = batch[0];
        // Aborts when both tests agree: null linkedData without the broken flag, or linkedData
        // present with the flag set.
        if ((material.linkedData == nullptr) == ((material.m_Flags & kSubstanceBroken) == 0))
            std::abort();
        if (material.linkedData != nullptr)
            StartSubstanceComputation(material, *s_Host, nullptr, kContext);
        for (auto& [texture, result] : s_Host->results)
            Free(result.pixels, nullptr);
        // The pixel buffers were just freed; entries left here would be freed again on the next
        // input.
        s_Host->results.clear();
    }
    ReleaseSubstancePackageData(package);
    return 0;
}
