/*
 * Exercises procedural materials and their output textures on the shared fixture, which supplies a
 * recording device, a test package and a running substance system. The tests build objects through
 * the fixture, change them by fields or by input name, and then read the output descriptor, the
 * stored input values, the count of pending computations or the recorded uploads. Where a check
 * depends on computed pixels, WaitForAll has to run first. Objects made by other means, such as
 * clones, are added to the fixture's list so that they are destroyed too.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Tests/Runtime/ProceduralMaterials/ProceduralMaterialsTestSupport.h"

namespace
{
using ProceduralMaterialBehaviourTest = ProceduralMaterialTest;

// The reference points into m_Inputs and is valid only while that vector is not resized. An
// unknown name throws, which ends the test instead of letting it go on with the wrong input.
SubstanceInput& InputNamed(ProceduralMaterial& material, const char* name)
{
    for (SubstanceInput& input : material.GetData().m_Inputs)
        if (input.name == name)
            return input;
    throw std::runtime_error(name);
}

TEST_F(ProceduralMaterialBehaviourTest, ATextureWithoutDataShowsTheRedPlaceholder)
{
    ProceduralTexture* texture = NewOutputTexture(kTestColourOutput);
    // Stops the test here if nothing was uploaded, because back() on an empty vector is undefined.
    ASSERT_FALSE(device->Get().uploads.empty());
    EXPECT_TRUE(IsPlaceholder(device->Get().uploads.back()));
    EXPECT_EQ(kProceduralOutputPlaceholder, texture->GetOutputDesc().state);
    EXPECT_EQ(texture->GetInstanceID(), texture->GetOutputDesc().textureInstanceID);
    // Raw outputs are RGBA32; compressed ones PVRTC 4-bit.
    EXPECT_EQ(kTexFormatRGBA32, texture->GetOutputDesc().textureFormat);
    EXPECT_EQ(kTexFormatPVRTC_RGBA4, NewOutputTexture(kTestCheckerOutput, 0)->GetOutputDesc().textureFormat);
}

TEST_F(ProceduralMaterialBehaviourTest, BakedDataIsShownOnceAndThenDropped)
{
    ProceduralTexture* texture = NewOutputTexture(kTestColourOutput);
    // 2 x 2 pixels of 4 bytes are 16 bytes, exactly what the parameters claim.
    texture->SetBakedData(std::vector<uint8_t>(2 * 2 * 4, 7), {2, 2, 1, kTexFormatRGBA32});
    texture->UploadBakedData();
    EXPECT_EQ(kProceduralOutputBaked, texture->GetOutputDesc().state);
    EXPECT_EQ(2, device->Get().uploads.back().width);
    EXPECT_TRUE(texture->GetBakedData().empty());

    // Parameters claiming more than the bytes hold fall back to the placeholder.
    TextureLogCapture log;
    // Only 4 bytes this time, one pixel where the parameters claim four.
    texture->SetBakedData(std::vector<uint8_t>(4, 7), {2, 2, 1, kTexFormatRGBA32});
    texture->UploadBakedData();
    EXPECT_TRUE(IsPlaceholder(device->Get().uploads.back()));
}

TEST_F(ProceduralMaterialBehaviourTest, InputValuesAreRoundedClampedAndMatchedToEnumerations)
{
    ProceduralMaterial* material = NewMaterial(kProceduralLoadingNothing);
    // A reference to the material's own input: the test edits its limits in place and sees what
    // SetInputByName stored.
    SubstanceInput& cells = InputNamed(*material, "cells");
    // Halves round upwards, as floor(x + 0.5) does: 2.5 gives floor(3.0) = 3 and -2.5 gives
    // floor(-2.0) = -2, where rounding away from zero would give -3.
    const struct
    {
        float value;
        float stored;
    } integers[] = {{2.5f, 3}, {-2.5f, -2}, {7.2f, 7}};
    for (const auto& c : integers)
    {
        const float value[4] = {c.value, 0, 0, 0};
        material->SetInputByName("cells", value);
        EXPECT_EQ(c.stored, cells.value.scalar[0]) << c.value;
        EXPECT_NE(0u, cells.flags & kSubstanceInputChanged);
    }

    cells.flags |= kSubstanceInputClamp;
    cells.minimum = 1;
    // A fractional limit on an integer input: clamping 9 to 5.9 and then rounding would store 6,
    // above the maximum, so 5 is expected.
    cells.maximum = 5.9f;
    const float big[4] = {9, 0, 0, 0};
    material->SetInputByName("cells", big);
    EXPECT_EQ(5, cells.value.scalar[0]);

    // A float input is clamped but not rounded, so 3 becomes exactly 2.5.
    SubstanceInput& time = InputNamed(*material, "$time");
    time.flags |= kSubstanceInputClamp;
    time.minimum = 0;
    time.maximum = 2.5f;
    const float late[4] = {3, 0, 0, 0};
    material->SetInputByName("$time", late);
    EXPECT_EQ(2.5f, time.value.scalar[0]);

    // The limits 1 to 5.9 stay in the input, so clamping has to be off or the 6 below could not be
    // stored.
    cells.flags &= ~kSubstanceInputClamp;
    cells.type = 7;
    cells.enumValues = {{4, "four"}, {6, "six"}};
    // 5 is not among the listed values 4 and 6, so a listed one, 4, must be stored in its place.
    const float unknown[4] = {5, 0, 0, 0};
    material->SetInputByName("cells", unknown);
    EXPECT_EQ(4, cells.value.scalar[0]);
    const float six[4] = {6, 0, 0, 0};
    material->SetInputByName("cells", six);
    EXPECT_EQ(6, cells.value.scalar[0]);
}

TEST_F(ProceduralMaterialBehaviourTest, ChangingAnInputOfACachingMaterialStopsItsCache)
{
    ProceduralMaterial* material = NewMaterial(kProceduralLoadingCache);
    // Lets the work queued by Awake finish, so that the input changes after it.
    system->WaitForAll();
    const float value[4] = {3, 0, 0, 0};
    material->SetInputByName("cells", value);
    EXPECT_NE(0u, material->GetData().m_Flags & kSubstanceInputChangedSinceCache);
}

TEST_F(ProceduralMaterialBehaviourTest, AnimationUpdatesFollowTheRateAndAlwaysWhenTimeGoesBack)
{
    ProceduralMaterial* material = NewMaterial(kProceduralLoadingNothing);
    // The times below are chosen for this rate, which acts as an interval in milliseconds: 10.030
    // comes 30 ms after the first update and is skipped, 10.050 comes 50 ms after it and passes,
    // and 10.060 is only 10 ms later.
    ASSERT_EQ(42, material->GetFields().m_AnimationUpdateRate);
    SubstanceInput& time = InputNamed(*material, "$time");
    std::vector<float> updates;
    for (float t : {10.000f, 10.030f, 10.050f, 10.060f, 3.0f})
    {
        // A step counts as an update when it changes the number of pending computations.
        const int before = material->GetPendingComputations();
        material->UpdateAnimation(t);
        if (material->GetPendingComputations() != before)
            updates.push_back(time.value.scalar[0]);
    }
    EXPECT_EQ((std::vector<float>{10.000f, 10.050f, 3.0f}), updates);

    // A rate of zero turns animation off: even the jump from 3 to 100 seconds queues nothing.
    material->GetFields().m_AnimationUpdateRate = 0;
    const int before = material->GetPendingComputations();
    material->UpdateAnimation(100);
    EXPECT_EQ(before, material->GetPendingComputations());
}

TEST_F(ProceduralMaterialBehaviourTest, AMissingPackageBreaksTheMaterialUnlessItIsBakedAndDiscarded)
{
    for (int32_t behavior : {kProceduralLoadingGenerate, kProceduralLoadingBakeAndDiscard})
    {
        // Left asleep so that the package reference can be replaced before Awake resolves it. The
        // test resolver knows only kTestPackageID and returns null for 1.
        ProceduralMaterial* material = NewMaterial(behavior, false);
        material->GetFields().m_SubstancePackage.m_InstanceID = 1;
        material->Awake(kAwakeAddedFromCode);
        EXPECT_EQ(behavior != kProceduralLoadingBakeAndDiscard, material->IsBroken()) << behavior;
        EXPECT_EQ(0, material->GetFields().m_SubstancePackage.GetInstanceID());
    }
    system->WaitForAll();
}

TEST_F(ProceduralMaterialBehaviourTest, ACloneSharesTexturesUntilItsFirstRebuildTakesPrivateOnes)
{
    ProceduralMaterial* source = NewMaterial(kProceduralLoadingGenerate);
    system->WaitForAll();
    ProceduralMaterial* clone = ProceduralMaterial::Clone(*source);
    // Clone bypasses the fixture's builders, so the copy is handed over for TearDown to destroy.
    made.push_back(clone);
    EXPECT_EQ(source->GetFields().m_Textures[0].GetInstanceID(), clone->GetFields().m_Textures[0].GetInstanceID());

    clone->RebuildTextures();
    const int privateColour = clone->GetFields().m_Textures[0].GetInstanceID();
    EXPECT_NE(source->GetFields().m_Textures[0].GetInstanceID(), privateColour);
    // The rebuild made new texture objects. They are recorded before the assertion below, which
    // may leave the test early.
    for (const ProceduralTextureReference& reference : clone->GetFields().m_Textures)
        made.push_back(FindObjectInMap(reference.GetInstanceID()));
    system->WaitForAll();
    EXPECT_FALSE(clone->IsBroken());
    EXPECT_EQ(0, clone->GetPendingComputations());
    auto* texture = dynamic_cast<ProceduralTexture*>(FindObjectInMap(privateColour));
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(kProceduralOutputGenerated, texture->GetOutputDesc().state);

    // The textures are already private, so a second rebuild keeps them instead of replacing them
    // again.
    clone->RebuildTextures();
    EXPECT_EQ(privateColour, clone->GetFields().m_Textures[0].GetInstanceID());
}

TEST_F(ProceduralMaterialBehaviourTest, RawOutputsOfReadableMaterialsAnswerPixelReads)
{
    ProceduralMaterial* material = NewMaterial(kProceduralLoadingGenerate, false);
    // The flag is set before Awake, which is why the material is created asleep.
    material->GetData().m_Flags |= kSubstanceReadable;
    material->Awake(kAwakeAddedFromCode);
    system->WaitForAll();
    auto* colour = dynamic_cast<ProceduralTexture*>(FindObjectInMap(material->GetFields().m_Textures[0].GetInstanceID()));
    ASSERT_NE(nullptr, colour);
    OwnedImage image(4, 4, kTexFormatRGBA32);
    ASSERT_TRUE(colour->ExtractImage(image, 0));
    EXPECT_EQ(255, image.GetData()[0]);
    EXPECT_EQ(0, image.GetData()[1]);

    TextureLogCapture log;
    // Clearing the flag on a computed material must stop the next read, so readability is decided
    // at each read and not only at Awake.
    material->GetData().m_Flags &= ~kSubstanceReadable;
    EXPECT_FALSE(colour->ExtractImage(image, 0));
    EXPECT_TRUE(log.Contains("Texture data not accessible."));
}
} // namespace
