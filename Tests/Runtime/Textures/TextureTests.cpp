// The texture base: sampling settings, the quality state (anisotropy, mip limit) and the registry.
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Textures/LowerResBlitTexture.h"
#include "Tests/Runtime/Textures/TextureTestSupport.h"

namespace
{
// Each test gets its own device and list of textures. TearDown runs before the members are
// destroyed, so the textures are deleted while the recording device is still installed.
class TextureSettingsTest : public testing::Test
{
protected:
    void TearDown() override
    {
        for (Texture2D* texture : m_Textures)
            DeleteObject(texture);
        // The filtering mode is global and outlives the fixture, so it is put back for the next
        // test.
        Texture::ApplyAnisotropicFilteringMode(1, true);
    }
    Texture2D* Make(int filter, int aniso)
    {
        Texture2D* texture = NewPatternTexture(4, 4, kTexFormatRGBA32, false);
        // Written straight into the settings rather than through the setters, so these two lines
        // send nothing to the device.
        texture->GetSettings().m_FilterMode = filter;
        texture->GetSettings().m_Aniso = aniso;
        m_Textures.push_back(texture);
        return texture;
    }
    int LastAnisoOf(Texture2D* texture)
    {
        // Searched from the newest record back, because one texture may be applied many times. The
        // -1 for a texture without a record matches no expected value in these tests.
        for (auto it = m_Device.Get().params.rbegin(); it != m_Device.Get().params.rend(); ++it)
            if (it->texture == texture->GetMainTextureID())
                return it->aniso;
        return -1;
    }
    ScopedTextureDevice m_Device;
    std::vector<Texture2D*> m_Textures;
};

TEST_F(TextureSettingsTest, CheckConsistencyClampsFilterAndWrapButNotAniso)
{
    // Filter 5 comes down to 2 and wrap -1 goes up to 0. Anisotropy 40 stays in the settings
    // although it is over 16, since that limit takes effect only in what the device receives, as
    // the next test shows.
    Texture2D* texture = Make(5, 40);
    texture->GetSettings().m_WrapMode = -1;
    texture->CheckConsistency();
    EXPECT_EQ(texture->GetSettings().m_FilterMode, 2);
    EXPECT_EQ(texture->GetSettings().m_WrapMode, 0);
    EXPECT_EQ(texture->GetSettings().m_Aniso, 40);
}

TEST_F(TextureSettingsTest, EffectiveAnisotropyFollowsTheFilteringMode)
{
    struct Case
    {
        int mode, filter, aniso, expected;
    } cases[] = {
        {1, 0, 16, 1},                 // no filtering turns it off
        {1, 1, 0, 1},                  // neither does a request of 0
        {1, 1, 20, 16},                // clamped to the maximum
        {1, 1, 4, 4},   {2, 1, 1, 9},  // forced mode lifts to 9
        {2, 0, 16, 1},  {0, 2, 16, 1}, // mode 0: every texture 1
        {3, 1, 20, 16}, {-1, 1, 4, 4}, // unknown modes act as 1
    };
    for (const Case& c : cases)
    {
        Texture2D* texture = Make(c.filter, c.aniso);
        // Forced because neighbouring cases share a mode, and an unforced call with the stored
        // mode applies nothing. Textures of earlier cases are still alive and get applied again,
        // which is why the result is looked up by texture.
        Texture::ApplyAnisotropicFilteringMode(c.mode, true);
        EXPECT_EQ(LastAnisoOf(texture), c.expected)
            << "mode " << c.mode << " filter " << c.filter << " aniso " << c.aniso;
    }
}

TEST_F(TextureSettingsTest, ForcedReapplyOfTheStoredModeAppliesEveryTextureAgain)
{
    Make(1, 1);
    Make(1, 1);
    // Leaves mode 2 stored whatever was set before, so the unforced repeat below has nothing to
    // do.
    Texture::ApplyAnisotropicFilteringMode(2, false);
    const size_t applied = m_Device.Get().params.size();
    Texture::ApplyAnisotropicFilteringMode(2, false);
    EXPECT_EQ(m_Device.Get().params.size(), applied);
    Texture::ApplyAnisotropicFilteringMode(2, true);
    // At least one record for each of the two textures; the open bound allows for others alive in
    // the program.
    EXPECT_GE(m_Device.Get().params.size(), applied + 2);
    int minimum = 0, maximum = 0;
    GetGlobalAnisoLimits(minimum, maximum);
    // Mode 2 raises the lower limit to 9, which is why a request of 1 became 9 in the table above.
    EXPECT_EQ(minimum, 9);
    EXPECT_EQ(maximum, 16);
}

TEST_F(TextureSettingsTest, OutOfRangeLimitsAreReportedAndKept)
{
    TextureLogCapture log;
    // Each limit lies one step outside the range 1 to 16, so both messages are due from one call.
    SetGlobalAnisoLimits(0, 17);
    EXPECT_TRUE(log.Contains("gUserMinAniso < 1"));
    EXPECT_TRUE(log.Contains("gUserMaxAniso > 16"));
    // Start values that differ from both expected results, so outputs left unwritten would fail
    // the test.
    int minimum = 5, maximum = 5;
    GetGlobalAnisoLimits(minimum, maximum);
    EXPECT_EQ(minimum, 0);
    EXPECT_EQ(maximum, 17);
    // The limits are global, so a valid range is put back for later tests.
    SetGlobalAnisoLimits(1, 16);
}

TEST_F(TextureSettingsTest, SettersReachTheDeviceOnlyOnChange)
{
    Texture2D* texture = Make(1, 1);
    // Drops whatever making the texture recorded, so the counts below cover the setters alone.
    m_Device.Get().params.clear();
    texture->SetFilterMode(1);
    texture->SetWrapMode(0);
    texture->SetMipMapBias(0.0f);
    texture->SetUsageMode(0);
    texture->SetColorSpace(0);
    EXPECT_TRUE(m_Device.Get().params.empty());
    texture->SetFilterMode(2);
    texture->SetWrapMode(1);
    texture->SetMipMapBias(0.5f);
    texture->SetUsageMode(3);
    texture->SetColorSpace(1);
    // Five changed values give one record each. A record carries the full settings, so the last
    // one also shows the filter and wrap set earlier.
    ASSERT_EQ(m_Device.Get().params.size(), 5u);
    const RecordedParams& last = m_Device.Get().params.back();
    EXPECT_EQ(last.filter, 2);
    EXPECT_EQ(last.wrapMode, 1);
    EXPECT_FLOAT_EQ(last.mipBias, 0.5f);
    // A gamma project (no player settings here) never passes the colour space on.
    EXPECT_EQ(last.colorSpace, 0);
}

TEST_F(TextureSettingsTest, SameGlobalMipLimitDoesNothingEvenWithReapply)
{
    Texture2D* texture = Make(1, 1);
    texture->UploadTexture(false);
    const size_t uploads = m_Device.Get().uploads.size();
    Texture::SetGlobalMipLimit(0, true);
    EXPECT_EQ(m_Device.Get().uploads.size(), uploads);
    // A real change from 0 to 1 sends the single texture once more, which shows that the reapply
    // flag works when the limit differs.
    Texture::SetGlobalMipLimit(1, true);
    EXPECT_EQ(m_Device.Get().uploads.size(), uploads + 1);
    // Restores the global limit without another round of uploads.
    Texture::SetGlobalMipLimit(0, false);
}

TEST_F(TextureSettingsTest, RegistryMapsUploadedIdsUntilCleanup)
{
    Texture2D* texture = Make(1, 1);
    // Read now, because the texture can no longer be asked once it is deleted.
    const TextureID id = texture->GetMainTextureID();
    texture->UploadTexture(false);
    ASSERT_NE(GetTextureObjectRegistry(), nullptr);
    EXPECT_EQ(GetTextureObjectRegistry()->at(id), texture);
    // Taken off the list first; otherwise TearDown would delete the texture a second time.
    m_Textures.clear();
    DeleteObject(texture);
    EXPECT_EQ(GetTextureObjectRegistry()->count(id), 0u);
}

TEST(LowerResBlitTextureTest, BindingSurvivesReuploadsAndDestructionForgetsIt)
{
    ScopedTextureDevice device;
    CreateTextureIdMap();
    LowerResBlitTexture* texture = LowerResBlitTexture::Create(kMemBaseObject);
    // Only the address matters here: the map has to give back this same pointer.
    int surface = 0;
    texture->Bind(320, 200, &surface, true);
    EXPECT_EQ(texture->GetGLWidth(), 320);
    EXPECT_FLOAT_EQ(texture->GetTexelSizeY(), -1.0f / 200.0f);
    const TextureID id = texture->GetMainTextureID();
    // Both a changed limit and a full reupload run over the bound texture; neither may send pixels
    // for it or replace its entry in the id map.
    Texture::SetGlobalMipLimit(1, true);
    Texture::ReuploadAllToDevice(true, true, false);
    Texture::SetGlobalMipLimit(0, false);
    EXPECT_EQ(GetTextureIdMap()->Find(id), &surface);
    EXPECT_TRUE(device.Get().uploads.empty());

    uint8_t pixel[4] = {1, 2, 3, 4};
    ImageView view(1, 1, 4, kTexFormatRGBA32, pixel);
    EXPECT_FALSE(texture->ExtractImage(view, 0));
    // The byte keeps its value, so the refused call did not write to it.
    EXPECT_EQ(pixel[0], 1);

    DeleteObject(texture);
    // The map must outlive the texture for this check, so it is destroyed last.
    EXPECT_EQ(GetTextureIdMap()->Find(id), nullptr);
    DestroyTextureIdMap();
}
} // namespace
