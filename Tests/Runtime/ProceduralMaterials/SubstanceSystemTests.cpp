/*
 * Drives the substance system from the test's thread. Waking or rebuilding a material queues a
 * request, a worker computes it, and its results come back as posted commands that Update applies;
 * WaitForAll repeats this until nothing is left. The fake device records the uploads, which serve
 * as evidence of what was computed, so tests clear that list just before the step they look at.
 * Some tests skip the worker and post results or errors directly, and one plays the worker's part
 * from its own thread.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

#include "Runtime/Textures/SubstanceResources.h"
#include "Tests/Runtime/ProceduralMaterials/ProceduralMaterialsTestSupport.h"

namespace
{
using SubstanceSystemTest = ProceduralMaterialTest;

// An output result whose pixels come from the kit's allocator, as the worker posts them.
SubstanceOutputResult AllocatedResult()
{
    SubstanceOutputResult result{};
    // The receiver frees these pixels, so they must come from the matching allocator; a local
    // buffer would not do. The 16 bytes are 2 x 2 pixels of four bytes each.
    result.pixels = SubstanceOnMalloc(16, 16, nullptr);
    result.width = result.height = 2;
    result.mipCount = 1;
    return result;
}

// Imitates a finished computation for which no request was made. Neither ID has to belong to a
// living object, which lets a test post results for materials that are gone.
void PostReady(SubstanceSystem& system, int32_t materialID, int32_t textureID)
{
    SubstanceCommand ready;
    ready.op = kSubstanceOutputReady;
    ready.materialID = materialID;
    ready.textureID = textureID;
    ready.result = AllocatedResult();
    system.PostToMainThread(ready, true);
}

TEST_F(SubstanceSystemTest, AnUpdateWithEmptyQueuesChangesNothingAndWaitingReportsCompletion)
{
    system->Update(0);
    EXPECT_FALSE(system->IsProcessing());
    EXPECT_EQ(0u, system->GetRequestCount());
    EXPECT_TRUE(device->Get().uploads.empty());

    // Starts at -1 so that the 1 seen afterwards proves the wait reported completion even with
    // nothing to wait for.
    float reported = -1;
    SubstanceProgress progress;
    progress.output = &reported;
    system->WaitForAll(&progress);
    EXPECT_EQ(1.0f, reported);
}

TEST_F(SubstanceSystemTest, AtMostFortyMaterialsAreIntegratedPerUpdateAndDestroyedOnesAreDropped)
{
    // Results for 45 materials that no longer exist: their pixels are freed and counted down.
    for (int32_t material = 1; material <= 45; ++material)
        PostReady(*system, 100000 + material, 200000 + material);
    // Each of the 45 results names a different material, so the first update takes 40 and leaves
    // 45 - 40 = 5 for the second.
    system->Update(0);
    EXPECT_EQ(5, system->GetReadyCount());
    system->Update(0);
    EXPECT_EQ(0, system->GetReadyCount());
    system->WaitForAll();
    EXPECT_FALSE(system->IsProcessing());
    EXPECT_TRUE(device->Get().uploads.empty());
}

TEST_F(SubstanceSystemTest, ALoadedMaterialIsLinkedComputedAndItsOutputsUploaded)
{
    // The material is already woken when it is returned, so its first computation is pending at
    // once.
    ProceduralMaterial* material = NewMaterial(kProceduralLoadingGenerate);
    ASSERT_FALSE(material->IsBroken());
    EXPECT_EQ(1, material->GetPendingComputations());
    // Drops what was uploaded while the material was being created; the two uploads counted below
    // are then the two computed outputs.
    device->Get().uploads.clear();
    system->WaitForAll();

    EXPECT_EQ(0, material->GetPendingComputations());
    ASSERT_NE(nullptr, material->GetData().linkedData);
    ASSERT_EQ(2u, device->Get().uploads.size());
    auto* colour = dynamic_cast<ProceduralTexture*>(FindObjectInMap(material->GetFields().m_Textures[0].GetInstanceID()));
    ASSERT_NE(nullptr, colour);
    EXPECT_EQ(kProceduralOutputGenerated, colour->GetOutputDesc().state);
    EXPECT_EQ(4, colour->GetDataWidth());
    for (const RecordedUpload& upload : device->Get().uploads)
    {
        EXPECT_EQ(4, upload.width);
        EXPECT_EQ(kTexFormatRGBA32, upload.format);
        // The graph's first output is a constant opaque red.
        if (upload.texture == colour->GetTextureID())
        {
            // The first four bytes are one RGBA32 pixel, enough to recognise the constant colour.
            EXPECT_EQ((std::vector<uint8_t>{255, 0, 0, 255}), std::vector<uint8_t>(upload.bytes.begin(), upload.bytes.begin() + 4));
        }
    }

    // The outputs are known to be generated once the finished copy is applied back after the next
    // computation; from then on a changed input recomputes only what it feeds, in place.
    material->RebuildTextures();
    system->WaitForAll();
    EXPECT_TRUE(material->GetData().outputs[0].generated);
    device->Get().uploads.clear();
    const float cells[4] = {4, 0, 0, 0};
    material->SetInputByName("cells", cells);
    material->RebuildTextures();
    system->WaitForAll();
    // Only the other output depends on "cells", so one upload is expected, and it must not be for
    // the colour texture.
    ASSERT_EQ(1u, device->Get().uploads.size());
    EXPECT_NE(colour->GetTextureID(), device->Get().uploads[0].texture);
    // Flags of 0 mark an upload into the existing image, where a newly created one carries 2.
    EXPECT_EQ(0u, device->Get().uploads[0].flags);
}

TEST_F(SubstanceSystemTest, ASecondRequestWhileTheFirstIsQueuedOnlyLowersThePendingCount)
{
    ProceduralMaterial* material = NewMaterial(kProceduralLoadingGenerate);
    system->WaitForAll();
    material->RebuildTextures();
    // Nothing updates the system between the two calls, so the second finds the first still
    // queued. One request then serves both, and the count stays at 1; if it rose to 2, a single
    // result could not bring it back to 0.
    material->RebuildTextures();
    EXPECT_EQ(1, material->GetPendingComputations());
    EXPECT_EQ(1u, system->GetRequestCount());
    system->WaitForAll();
    EXPECT_EQ(0, material->GetPendingComputations());
}

TEST_F(SubstanceSystemTest, ResultsOfADestroyedMaterialAreDroppedAndTheSystemSettles)
{
    ProceduralMaterial* material = NewMaterial(kProceduralLoadingGenerate);
    // Lets the first computation finish, so that what follows concerns only the changed input.
    system->WaitForAll();
    const float cells[4] = {5, 0, 0, 0};
    material->SetInputByName("cells", cells);
    material->RebuildTextures();
    device->Get().uploads.clear();
    // The request is computed by the worker with the copy it holds; the material goes before its
    // outputs come back.
    system->Update(1);
    // Destroyed after the update has handed the work on and before the wait that would apply it,
    // which is the gap under test.
    Destroy(material);
    system->WaitForAll();
    // Dropped results still have to be counted down, otherwise the system would go on waiting for
    // them.
    EXPECT_EQ(0, system->GetReadyCount());
    EXPECT_TRUE(device->Get().uploads.empty());
}

TEST_F(SubstanceSystemTest, BakedAndDiscardedMaterialsAreNeverQueuedSoWaitingReturns)
{
    ProceduralMaterial* material = NewMaterial(kProceduralLoadingBakeAndDiscard);
    EXPECT_EQ(0u, system->GetRequestCount());
    system->WaitForAll();
    EXPECT_FALSE(system->IsProcessing());
    // No linked data means that the material was not even linked, let alone computed.
    EXPECT_EQ(nullptr, material->GetData().linkedData);
}

TEST_F(SubstanceSystemTest, KitErrorsAreLoggedWithTheMaterialsNameOrInvalid)
{
    ProceduralMaterial* material = NewMaterial(kProceduralLoadingNothing);
    TextureLogCapture log;
    // Posting only stores the error. Update writes the message and looks the material up by ID, so
    // an ID without an object, such as 987654, is logged as INVALID.
    system->PostError("Failed to start substance computation", material->GetInstanceID(), 3);
    system->PostError("Failed to apply substance input", 987654, 0);
    system->Update(0);
    EXPECT_TRUE(log.Contains("Failed to start substance computation Material(Bricks) Error Code (3)"));
    EXPECT_TRUE(log.Contains("Failed to apply substance input Material(INVALID) Error Code (0)"));
}

TEST_F(SubstanceSystemTest, AnimatedMaterialsAreListedOnceAndForgottenWhenDestroyed)
{
    ProceduralMaterial* material = NewMaterial(kProceduralLoadingNothing, false);
    // The flag has to be set before Awake, which is why the material is created without being
    // woken.
    material->GetData().m_Flags |= kSubstanceAnimated;
    material->Awake(kAwakeAddedFromCode);
    // Registers the material explicitly on top of Awake; the list must still hold it once.
    system->RegisterAnimated(*material);
    EXPECT_EQ(1u, system->GetAnimatedCount());
    Destroy(material);
    // The count is read after an update, by which time the destroyed material must have left the
    // list.
    system->Update(0);
    EXPECT_EQ(0u, system->GetAnimatedCount());
}
} // namespace

namespace
{
// Asks for a texture input from a thread of its own, as the worker does, serving it from this one.
std::vector<uint8_t> RequestFromWorker(SubstanceSystem& system, int32_t textureID, int width, int height)
{
    // The filler 0x55 differs from the expected pixels, so bytes that were never served stand out.
    std::vector<uint8_t> pixels(size_t(width) * height * 4, 0x55);
    const ImageView image(width, height, width * 4, kTexFormatRGBA32, pixels.data());
    std::atomic<bool> done{false};
    // The request returns only once another thread has served it, so asking from the updating
    // thread would hang. The image points into pixels, which therefore has to outlive this thread.
    std::thread worker([&] {
        system.RequestTextureInput(0, textureID, image);
        done = true;
    });
    while (!done)
        system.Update(1);
    // A thread must be joined before its object is destroyed; joining also ends its use of the
    // locals it captured by reference.
    worker.join();
    return pixels;
}

TEST_F(SubstanceSystemTest, TextureInputsAreServedTopRowFirstAndMissingOnesAreRed)
{
    Texture2D* texture = NewPatternTexture(2, 2, kTexFormatRGBA32, false);
    made.push_back(texture);
    // A row is 2 x 4 = 8 bytes, so the top row starts at stored + 8 and has to arrive as the first
    // eight bytes.
    const uint8_t* stored = texture->GetSharedTextureData()->GetData();
    const std::vector<uint8_t> served = RequestFromWorker(*system, texture->GetInstanceID(), 2, 2);
    // Stored rows are bottom first; the kit reads top first.
    EXPECT_EQ(std::vector<uint8_t>(stored + 8, stored + 16), std::vector<uint8_t>(served.begin(), served.begin() + 8));
    EXPECT_EQ(std::vector<uint8_t>(stored, stored + 8), std::vector<uint8_t>(served.begin() + 8, served.end()));

    // No object has this ID, so the one requested pixel is filled with opaque red instead of being
    // left at the filler.
    const std::vector<uint8_t> missing = RequestFromWorker(*system, 987654, 1, 1);
    EXPECT_EQ((std::vector<uint8_t>{255, 0, 0, 255}), missing);
}
} // namespace

namespace
{
TEST_F(SubstanceSystemTest, AMaterialComputedOnlyWhenAskedIsLinkedAndComputedAtItsFirstRebuild)
{
    ProceduralMaterial* material = NewMaterial(kProceduralLoadingNothing);
    // Waking a material of this loading kind queues nothing; the rebuild below is its first
    // request.
    EXPECT_EQ(0u, system->GetRequestCount());
    EXPECT_EQ(0, material->GetPendingComputations());
    device->Get().uploads.clear();

    material->RebuildTextures();
    // The flag records that a computation was asked for, and is set before the work itself has
    // run.
    EXPECT_NE(0u, material->GetData().m_Flags & kSubstanceComputeAsked);
    system->WaitForAll();
    EXPECT_NE(nullptr, material->GetData().linkedData);
    EXPECT_EQ(2u, device->Get().uploads.size());
    EXPECT_EQ(0, material->GetPendingComputations());
}

TEST_F(SubstanceSystemTest, ReloadingAllUnloadsGeneratedOutputsAndComputesThemAgain)
{
    ProceduralMaterial* material = NewMaterial(kProceduralLoadingGenerate);
    system->WaitForAll();
    // A second computation leaves the material knowing both outputs generated.
    material->RebuildTextures();
    system->WaitForAll();
    ASSERT_TRUE(material->GetData().outputs[1].generated);
    auto* colour = dynamic_cast<ProceduralTexture*>(FindObjectInMap(material->GetFields().m_Textures[0].GetInstanceID()));
    ASSERT_NE(nullptr, colour);
    device->Get().uploads.clear();

    // There is no wait after this call, so the unloading, the computing and the uploads must all
    // be finished when it returns.
    ProceduralMaterial::ReloadAll(true, true);
    EXPECT_NE(0u, material->GetData().m_Flags & kSubstanceReloadAll);
    EXPECT_EQ(kProceduralOutputGenerated, colour->GetOutputDesc().state);
    ASSERT_EQ(2u, device->Get().uploads.size());
    // The device image was forgotten, so each output is created anew.
    EXPECT_EQ(2u, device->Get().uploads[0].flags);
}
} // namespace
