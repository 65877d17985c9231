/*
 * Runs StartSubstanceComputation on one small packed material and checks which outputs it makes,
 * and whether they come from the kit or from the disk cache. Finished outputs come back through
 * the host's callback context and collect in its results, keyed by texture instance ID, while a
 * counter of handle activations tells whether the kit was asked. SetUp must pack the material
 * before a computation can run, since packing provides its linked data. The tests free the results
 * between runs so that the counts describe a single run.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Runtime/Core/Files/AppFolders.h"
#include "Runtime/Core/Files/FileSystem.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Serialization/BundleDiskCache.h"
#include "Runtime/Textures/SubstanceComputation.h"
#include "Tests/Platform/ProceduralTextures/SubstanceKitTestSupport.h"

namespace
{
constexpr int32_t kColourTexture = 101;
constexpr int32_t kCheckerTexture = 102;

// The host a computation reports into; the kit's reports reach it through its own engine context.
class RecordingHost : public SubstanceComputationHost
{
public:
    // The context carries this host's address as its user pointer, so the host has to stay where
    // it was built as long as the kit may call back.
    RecordingHost() { context = {&OnOutputCompleted, &SubstanceAllocate, &SubstanceFree, this}; }
    ~RecordingHost() override { FreeResults(); }

    void PostError(const char* message, int32_t, uint32_t) override { errors.push_back(message); }
    void SetActiveHandle(LinkedSubstanceData*) override { ++activations; }

    void FreeResults()
    {
        // The host owns the reported pixels. Clearing the map afterwards makes a second call
        // harmless, which matters because TearDown and the destructor both come here.
        for (auto& [texture, result] : results)
            SubstanceFree(result.pixels, nullptr);
        results.clear();
    }

    static void* SubstanceAllocate(size_t bytes, size_t alignment, void*)
    {
        return AllocateWithLabel(bytes, alignment, kMemSubstance);
    }
    // Has to use the label that SubstanceAllocate allocated with.
    static void SubstanceFree(void* pointer, void*) { FreeWithLabel(pointer, kMemSubstance); }
    // The kit calls a plain function, so the host is recovered from the user pointer;
    // ReportSubstanceOutput then files the result under the texture that belongs to the output
    // identifier.
    static void OnOutputCompleted(SubstanceHandle*, uint32_t identifier, const SubstanceOutputResult& result, void* user)
    {
        auto& host = *static_cast<RecordingHost*>(user);
        ReportSubstanceOutput(host, identifier, result, host.context);
    }

    SubstanceEngineContext context;
    std::vector<std::string> errors;
    int activations = 0;
};

class SubstanceComputationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CreateFileSystem();
        // A writable array, because mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/zentu-substance-compute-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        root = pattern;
        // The library path has to be set before the cache reads its index, so that the cache lives
        // under this test's own folder.
        AppSetLibraryPath((root + "/Library").c_str());
        std::filesystem::create_directories(root + "/Library");
        cache.ReadCacheIndex("Procedural", false);

        const std::vector<uint8_t> bytes = MakeTestPackage({"bricks"}, 2);
        package = CreateSubstancePackageData(bytes.data(), bytes.size());
        std::vector<ProceduralMaterialData> batch(1);
        ProceduralMaterialData& data = batch[0];
        data.materialInstanceID = 7;
        data.m_PrototypeName = "bricks";
        data.m_Hash.u64[0] = 0x0201;
        data.SetPackageData(package);
        for (auto [id, texture] : {std::pair{kTestColourOutput, kColourTexture}, std::pair{kTestCheckerOutput, kCheckerTexture}})
        {
            ProceduralOutputDesc output;
            output.uid.package = id;
            output.textureInstanceID = texture;
            output.textureFormat = kTexFormatRGBA32;
            output.m_Mipmaps = 1;
            data.outputs.push_back(output);
        }
        SubstanceInput cells;
        cells.name = "cells";
        cells.internalIdentifier = kTestCellsInput;
        cells.internalType = kSubstanceInputInteger;
        cells.value.scalar[0] = 4;
        // The input alters the checker output alone, which lets a change to it leave the colour
        // output untouched.
        cells.alteredTexturesUID = {kTestCheckerOutput};
        data.m_Inputs.push_back(cells);
        PackSubstances(batch, host.context, host);
        ASSERT_TRUE(host.errors.empty()) << host.errors[0];
        ASSERT_NE(nullptr, batch[0].linkedData);
        // The batch ends with SetUp, so the packed material is copied into the fixture.
        material = batch[0];
    }
    void TearDown() override
    {
        host.FreeResults();
        // The material was given the package, so it is dropped before the package is released.
        material = ProceduralMaterialData();
        ReleaseSubstancePackageData(package);
        AppSetLibraryPath(nullptr);
        DestroyFileSystem();
        // Uses the standard library, so it still works after the engine's file system is gone.
        std::filesystem::remove_all(root);
    }

    // Marks every output generated, as integrating the first computation does.
    void MarkGenerated()
    {
        for (ProceduralOutputDesc& output : material.outputs)
            output.generated = true;
    }
    std::string CacheFolder() const
    {
        return std::string(GetOutputCacheFolder(material, const_cast<BundleCache&>(cache)).c_str());
    }

    std::string root;
    BundleCache cache;
    SubstancePackageData* package = nullptr;
    RecordingHost host;
    ProceduralMaterialData material;
};

TEST_F(SubstanceComputationTest, TheFirstComputationMakesEveryOutputAndThenNothingIsLeftToDo)
{
    ASSERT_TRUE(StartSubstanceComputation(material, host, nullptr, host.context));
    ASSERT_EQ(2u, host.results.size());
    const SubstanceOutputResult& colour = host.results.at(kColourTexture);
    EXPECT_EQ(4, colour.width);
    EXPECT_EQ(0xFF, static_cast<const uint8_t*>(colour.pixels)[0]); // the constant red
    // A successful run consumes the send and change marks; if they stayed set, the next run would
    // see the input as changed again.
    EXPECT_EQ(0u, material.m_Inputs[0].flags & (kSubstanceInputMustSend | kSubstanceInputChanged));
    EXPECT_TRUE(host.errors.empty());

    host.FreeResults();
    MarkGenerated();
    // False means there was nothing to compute: every output is generated and no input has
    // changed.
    EXPECT_FALSE(StartSubstanceComputation(material, host, nullptr, host.context));
    EXPECT_TRUE(host.results.empty());
}

TEST_F(SubstanceComputationTest, AChangedInputRecomputesOnlyTheOutputsItAlters)
{
    MarkGenerated();
    material.m_Inputs[0].flags = kSubstanceInputChanged;
    ASSERT_TRUE(StartSubstanceComputation(material, host, nullptr, host.context));
    ASSERT_EQ(1u, host.results.size());
    EXPECT_EQ(1u, host.results.count(kCheckerTexture));

    // An input altering no output with a texture starts nothing.
    host.FreeResults();
    // The noise output is not among this material's outputs, so the change reaches no texture.
    material.m_Inputs[0].alteredTexturesUID = {kTestNoiseOutput};
    material.m_Inputs[0].flags = kSubstanceInputChanged;
    EXPECT_FALSE(StartSubstanceComputation(material, host, nullptr, host.context));
    EXPECT_TRUE(host.results.empty());
}

// The outputs are marked generated and no input is flagged, yet the readable flag alone brings
// both back.
TEST_F(SubstanceComputationTest, AReadableMaterialAlwaysComputesEveryOutput)
{
    MarkGenerated();
    material.m_Flags |= kSubstanceReadable;
    ASSERT_TRUE(StartSubstanceComputation(material, host, nullptr, host.context));
    EXPECT_EQ(2u, host.results.size());
}

TEST_F(SubstanceComputationTest, ABrokenCopyComputesNothingAndAnImageInputWithoutItsRecordIsReported)
{
    material.m_Flags |= kSubstanceBroken;
    // A broken material returns true without results, so true does not promise that outputs
    // arrived.
    EXPECT_TRUE(StartSubstanceComputation(material, host, nullptr, host.context));
    EXPECT_TRUE(host.results.empty());
    // SetUp's packing activates no handle either, so the count is still at zero.
    EXPECT_EQ(0, host.activations);

    material.m_Flags &= ~kSubstanceBroken;
    SubstanceInput image;
    image.internalType = kSubstanceInputImage;
    material.m_Inputs.push_back(image);
    // The return value is left unused because the reported error is what is checked here.
    StartSubstanceComputation(material, host, nullptr, host.context);
    ASSERT_FALSE(host.errors.empty());
    EXPECT_EQ("Failed to apply substance input image", host.errors[0]);
}

TEST_F(SubstanceComputationTest, CachingMaterialsReadBackWhatTheyWroteAndOthersNeverTouchTheCache)
{
    material.m_LoadingBehavior = kProceduralLoadingGenerate;
    // Runs work on copies of the material, so flags set by one, such as the cache-written mark, do
    // not leak into the next. The outputs are never marked generated, so every run wants both.
    ProceduralMaterialData generateOnly = material;
    ASSERT_TRUE(StartSubstanceComputation(generateOnly, host, &cache, host.context));
    EXPECT_FALSE(std::filesystem::exists(CacheFolder() + "/10.cache"));
    host.FreeResults();

    material.m_LoadingBehavior = kProceduralLoadingCache;
    ProceduralMaterialData first = material;
    ASSERT_TRUE(StartSubstanceComputation(first, host, &cache, host.context));
    EXPECT_NE(0u, first.m_Flags & kSubstanceCacheWritten);
    const std::string file = CacheFolder() + "/" + std::to_string(kTestColourOutput) + ".cache";
    ASSERT_TRUE(std::filesystem::exists(file));
    // 20 bytes ahead of one 4 x 4 level at four bytes a pixel: 20 + 64 = 84.
    EXPECT_EQ(20u + 4 * 4 * 4, std::filesystem::file_size(file));
    host.FreeResults();

    // The next run shows the cached outputs without asking the kit.
    ProceduralMaterialData second = material;
    const int activations = host.activations;
    ASSERT_TRUE(StartSubstanceComputation(second, host, &cache, host.context));
    // An unchanged count proves that both results came from the files.
    EXPECT_EQ(activations, host.activations);
    ASSERT_EQ(2u, host.results.size());
    EXPECT_EQ(0xFF, static_cast<const uint8_t*>(host.results.at(kColourTexture).pixels)[0]);
    host.FreeResults();

    // Inputs changed since the cache was written: neither read nor written.
    ProceduralMaterialData changed = material;
    changed.m_Flags |= kSubstanceInputChangedSinceCache;
    ASSERT_TRUE(StartSubstanceComputation(changed, host, &cache, host.context));
    EXPECT_GT(host.activations, activations);
    // The copy started without this flag, so finding it clear shows that this run wrote nothing.
    EXPECT_EQ(0u, changed.m_Flags & kSubstanceCacheWritten);
}

TEST_F(SubstanceComputationTest, ADamagedCacheFileIsDeletedAndOnlyItsOutputComputed)
{
    material.m_LoadingBehavior = kProceduralLoadingDoNothingAndCache;
    ProceduralMaterialData first = material;
    ASSERT_TRUE(StartSubstanceComputation(first, host, &cache, host.context));
    host.FreeResults();
    const std::string damaged = CacheFolder() + "/" + std::to_string(kTestCheckerOutput) + ".cache";
    // Cuts the 84-byte file to 30 bytes: the first 20 remain, but 54 of the 64 pixel bytes are
    // missing.
    std::filesystem::resize_file(damaged, 30);

    ProceduralMaterialData second = material;
    const int activations = host.activations;
    ASSERT_TRUE(StartSubstanceComputation(second, host, &cache, host.context));
    // One activation serves the checker output; the intact colour file needs none.
    EXPECT_EQ(activations + 1, host.activations);
    EXPECT_EQ(2u, host.results.size()); // one read, one computed
    // The computed output was written again; the one read was not rewritten.
    EXPECT_EQ(20u + 4 * 4 * 4, std::filesystem::file_size(damaged));
}
} // namespace
