// One 512x512 procedural output computed through the substance system and integrated (uploaded to a
// device that reads every byte), raw, DXT5 and PVRTC 4-bit, beside libsquish's CompressImage DXT5 of
// the same pixels: the DXT5 figure minus the raw one is the encoding share. And the per-frame update
// with empty queues (goal: under 1 us).
#include <benchmark/benchmark.h>

#include <vector>

#include <squish.h>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Mono/MonoModuleClasses.h"
#include "Runtime/Objects/ObjectModelStartup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Runtime/Persistence/PersistenceModuleClasses.h"
#include "Runtime/Player/PlayerModuleClasses.h"
#include "Runtime/ProceduralMaterials/ProceduralMaterial.h"
#include "Runtime/ProceduralMaterials/ProceduralTexture.h"
#include "Runtime/ProceduralMaterials/SubstanceSystem.h"
#include "Runtime/Shaders/ShadersModuleClasses.h"
#include "Runtime/Textures/TexturesModuleClasses.h"
#include "Platform/ProceduralTextures/SubstancePackage.h"

namespace
{
constexpr int kSizeLog2 = 9;
// The shift gives 1 << 9 = 512 texels a side. The graph's size input takes the exponent and the
// pixel code takes the side, so both must come from kSizeLog2.
constexpr int kSide = 1 << kSizeLog2;
constexpr uint32_t kNoiseOutput = 1;
constexpr uint32_t kSizeInput = 2;
constexpr uint32_t kSeedInput = 3;
constexpr int kPackageID = 7;

// Reads every byte an upload hands over, as a device copying it would; keeps the last raw upload.
class ReadingDevice : public GfxDevice
{
public:
    void UploadTexture2D(TextureID, int, const uint8_t* data, size_t dataSize, int, int, int format, int, uint32_t,
                         int, int) override
    {
        uint32_t sum = 0;
        for (size_t i = 0; i < dataSize; ++i)
            sum += data[i];
        // Without this the sum is unused and the compiler could drop the loop, and the upload
        // would cost nothing.
        benchmark::DoNotOptimize(sum);
        // A full-size raw upload is 512 * 512 * 4 = 1,048,576 bytes. Uploads in another format or
        // size are still read, but leave lastRaw as it was.
        if (format == kTexFormatRGBA32 && dataSize == size_t(kSide) * kSide * 4)
            lastRaw.assign(data, data + dataSize);
    }
    std::vector<uint8_t> lastRaw;
};

// Both pointers stay null until Start has run, so a benchmark must call Start before it uses
// s_Device.
ReadingDevice* s_Device = nullptr;
SubstancePackageData* s_Package = nullptr;

SubstancePackageData* Resolve(int instanceID)
{
    return instanceID == kPackageID ? s_Package : nullptr;
}

SubstanceSystem* Start()
{
    // The static's initializer runs on the first call alone, so the benchmarks share one device,
    // object model, package and system, and none of this setup is repeated.
    static SubstanceSystem* system = [] {
        s_Device = ZentuNew<ReadingDevice>(kMemGfxDevice);
        SetGfxDevice(s_Device);
        GetGraphicsCaps().maxTextureSize = 16384;
        StartObjectModel({&RegisterObjectsModuleClasses, &RegisterPlayerModuleClasses, &RegisterPersistenceModuleClasses,
                          &RegisterMonoModuleClasses, &RegisterTexturesModuleClasses, &RegisterShadersModuleClasses,
                          &RegisterProceduralMaterialClass, &RegisterProceduralTextureClass});
        SubstanceKitGraph graph;
        graph.name = "noise";
        SubstanceKitInput size;
        size.identifier = kSizeInput;
        size.type = kSubstanceInputInteger2;
        size.name = "$outputsize";
        // The size input holds base-two exponents, one for each axis: 9 and 9 ask for 512 by 512.
        size.value[0] = size.value[1] = kSizeLog2;
        graph.inputs.push_back(size);
        SubstanceKitInput seed;
        seed.identifier = kSeedInput;
        seed.type = kSubstanceInputInteger;
        seed.name = "$randomseed";
        graph.inputs.push_back(seed);
        SubstanceKitOutput noise;
        noise.identifier = kNoiseOutput;
        noise.generator = kSubstanceNoise;
        noise.params[0] = 16;
        graph.outputs.push_back(noise);
        const std::vector<uint8_t> bytes = WriteSubstancePackage({graph});
        s_Package = CreateSubstancePackageData(bytes.data(), bytes.size());
        // s_Package is filled in before the resolver is installed, so Resolve has a package to
        // return for kPackageID from its first call.
        SetSubstancePackageResolver(&Resolve);
        return CreateSubstanceSystem(nullptr);
    }();
    return system;
}

ProceduralMaterial* NewNoiseMaterial(TextureFormat format)
{
    // The texture is made first because the material refers to it by instance ID, and that ID must
    // exist when m_Textures is filled.
    auto* texture = static_cast<ProceduralTexture*>(
        ProduceObject(kClassProceduralTexture, 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    // This number ties the texture to the graph's output: it equals the noise output's identifier
    // and the entry in the seed's alteredTexturesUID. Change one and the others must follow.
    texture->GetOutputDesc().uid.package = kNoiseOutput;
    texture->GetOutputDesc().m_Mipmaps = 1;
    texture->Awake(kAwakeAddedFromCode);
    // The format under test is set after the texture's own Awake but before the material's, which
    // comes last, once the package, texture and input are all in place.
    texture->GetOutputDesc().textureFormat = format;
    auto* material = static_cast<ProceduralMaterial*>(
        ProduceObject(kClassProceduralMaterial, 0, kMemBaseObject, kCreateObjectDefault));
    material->Reset();
    ProceduralMaterialFields& fields = material->GetFields();
    fields.m_SubstancePackage.m_InstanceID = kPackageID;
    fields.m_Textures = {{texture->GetInstanceID()}};
    fields.data.m_PrototypeName = "noise";
    SubstanceInput seed;
    seed.name = "$randomseed";
    // Name, identifier and type repeat those of the seed input in the graph that Start builds; the
    // benchmark later sets the input by this name.
    seed.internalIdentifier = kSeedInput;
    seed.internalType = kSubstanceInputInteger;
    seed.alteredTexturesUID = {kNoiseOutput};
    fields.data.m_Inputs.push_back(seed);
    material->Awake(kAwakeAddedFromCode);
    return material;
}

void BM_SubstanceOutputComputedAndIntegrated(benchmark::State& state, TextureFormat format)
{
    SubstanceSystem* system = Start();
    ProceduralMaterial* material = NewNoiseMaterial(format);
    // Work left over from creating the material is finished here, so that the first timed pass
    // does not pay for it.
    system->WaitForAll();
    float seed = 0;
    for (auto _ : state)
    {
        // Each pass gives a seed not used before by this material (1, then 2, then 3), so the
        // output has to be computed again instead of matching the previous request.
        const float value[4] = {++seed, 0, 0, 0};
        material->SetInputByName("$randomseed", value);
        material->RebuildTextures();
        // Waiting inside the loop puts the whole path into the measured time, not just the cost of
        // queueing the rebuild.
        system->WaitForAll();
    }
    // Checked once after the loop: a material that failed to link would give a time for work that
    // was not done, so the result is reported as an error.
    if (material->IsBroken())
        state.SkipWithError("the material did not link");
    state.SetLabel("ours: queue, compute, encode, integrate");
}

void BM_SquishCompressImagePeer(benchmark::State& state)
{
    SubstanceSystem* system = Start();
    // The peer makes its own raw material, so it has pixels to compress even when it is run alone
    // through a benchmark filter. RGBA32 is the format that UploadTexture2D keeps.
    NewNoiseMaterial(kTexFormatRGBA32);
    system->WaitForAll();
    // A copy, so a later upload that replaces lastRaw cannot change the input during the
    // measurement.
    const std::vector<uint8_t> pixels = s_Device->lastRaw;
    if (pixels.empty())
    {
        state.SkipWithError("no raw output");
        return;
    }
    // DXT5 takes 16 bytes for each 4x4 block: 128 * 128 blocks make 262,144 bytes, a quarter of
    // the raw size. The buffer is allocated once, outside the timing.
    std::vector<uint8_t> blocks(size_t(squish::GetStorageRequirements(kSide, kSide, squish::kDxt5)));
    for (auto _ : state)
    {
        squish::CompressImage(pixels.data(), kSide, kSide, blocks.data(), squish::kDxt5);
        benchmark::DoNotOptimize(blocks.data());
        // Together with the line above, this makes the compiler treat the written blocks as
        // observed, so the compression cannot be removed.
        benchmark::ClobberMemory();
    }
    state.SetLabel("peer: libsquish CompressImage DXT5 of the same pixels");
}

void BM_SubstanceUpdateWithEmptyQueues(benchmark::State& state)
{
    SubstanceSystem* system = Start();
    // Earlier benchmarks use the same system, so anything they queued is drained first; otherwise
    // the first updates would measure real work.
    system->WaitForAll();
    for (auto _ : state)
    {
        system->Update(0);
        benchmark::ClobberMemory();
    }
    state.SetLabel("goal: under 1 us");
}
} // namespace

// The word after the function name becomes the suffix of the reported name, and the format is
// handed on as the second parameter. The three captures differ in nothing else.
BENCHMARK_CAPTURE(BM_SubstanceOutputComputedAndIntegrated, Raw, kTexFormatRGBA32)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SubstanceOutputComputedAndIntegrated, DXT5, kTexFormatDXT5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SubstanceOutputComputedAndIntegrated, PVRTC4, kTexFormatPVRTC_RGBA4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SquishCompressImagePeer)->Unit(benchmark::kMillisecond);
// No unit is set, so the result is shown in nanoseconds, the library's default; the goal is met
// below 1000.
BENCHMARK(BM_SubstanceUpdateWithEmptyQueues);
