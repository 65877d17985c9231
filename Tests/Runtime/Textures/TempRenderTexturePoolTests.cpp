/*
 * Exercises a pool that lends render textures by description, takes them back for reuse and
 * destroys those that stay free too long. Tests borrow through Get, or GetTempBuffer directly for
 * cube and sRGB requests, and judge the result by pointer equality, object ids, the pool's
 * counters and the captured log. Ageing advances with calls to ReleaseUnusedTextures, not with
 * time. The camera query and the colour space provider are global hooks, so whoever installs one
 * must remove it again before the next test.
 */
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Objects/ObjectDestruction.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Textures/TempRenderTexturePool.h"
#include "Tests/Runtime/Textures/RenderTextureTestSupport.h"

namespace
{
// The query is a plain function pointer with no user data, so the answer it gives has to live in
// file-level variables.
RectInt s_PoolTestCameraRect;
bool s_PoolTestHasCamera = false;

bool PoolTestCameraRect(RectInt& rect, bool)
{
    // The rectangle is written even when there is no camera; the return value alone tells whether
    // it counts.
    rect = s_PoolTestCameraRect;
    return s_PoolTestHasCamera;
}

class TempRenderTexturePoolTest : public testing::Test
{
protected:
    void SetUp() override { SetCurrentCameraRectQuery(&PoolTestCameraRect); }
    void TearDown() override
    {
        // Destroys lent textures as well as free ones, so a test may end without giving back what
        // it borrowed.
        pool.DestroyAll();
        SetCurrentCameraRectQuery(nullptr);
        // Without this reset, a later test would start with the camera of the one before it.
        s_PoolTestHasCamera = false;
    }
    // Fixes the depth format at 1 and the mode at linear, so two calls match unless size, samples,
    // colour format or flags differ.
    RenderTexture* Get(int width, int height, int antiAliasing = 1, int colorFormat = 0, uint32_t flags = 0)
    {
        return pool.GetTempBuffer(width, height, 1, colorFormat, flags, TempRenderTexturePool::kReadWriteLinear,
                                  antiAliasing);
    }

    // Declared first so that it is destroyed last: the pool and its textures need the device until
    // they are gone.
    ScopedRenderTargetDevice device;
    TextureLogCapture log;
    TempRenderTexturePool pool;
};

TEST_F(TempRenderTexturePoolTest, RequestsWithoutReleaseCreateNamedTextures)
{
    RenderTexture* first = Get(256, 256);
    RenderTexture* second = Get(256, 256);
    ASSERT_NE(nullptr, first);
    ASSERT_NE(first, second);
    // The number in the name is the pool's creation count, starting at 1, so a reused texture
    // would not advance it.
    EXPECT_STREQ("TempBuffer 1 256x256", first->GetName());
    EXPECT_STREQ("TempBuffer 2 256x256", second->GetName());
    EXPECT_TRUE(first->IsCreated());
    EXPECT_EQ(1, first->GetDepthFormat());
    EXPECT_EQ(61, first->GetHideFlags());
}

TEST_F(TempRenderTexturePoolTest, ReleasedTextureIsReusedForTheSameRequestOnlyWithFreshSettings)
{
    RenderTexture* texture = Get(128, 128);
    // Changes made by a borrower must not reach the next one, so these two values have to be back
    // at 1 and 0 after reuse.
    texture->GetSettings().m_WrapMode = 0;
    texture->GetSettings().m_Aniso = 5;
    pool.ReleaseTempBuffer(texture);
    EXPECT_EQ(texture, Get(128, 128));
    EXPECT_EQ(1, texture->GetSettings().m_WrapMode);
    EXPECT_EQ(0, texture->GetSettings().m_Aniso);
    pool.ReleaseTempBuffer(texture);
    // The free texture has one sample and this request wants two, so the pool must create a second
    // texture and leave the first one free.
    RenderTexture* antiAliased = Get(128, 128, 2);
    EXPECT_NE(texture, antiAliased);
    EXPECT_EQ(2, pool.GetCreatedCount());
    // The default-format placeholder and the device's default format share textures.
    EXPECT_EQ(texture, Get(128, 128, 1, RenderTexture::kColorFormatDefault));
}

TEST_F(TempRenderTexturePoolTest, DiscardFlagDiscardsAReusedTexture)
{
    RenderTexture* texture = Get(64, 64);
    pool.ReleaseTempBuffer(texture);
    // The flag is not part of the match: a texture created without it is found by a request that
    // has it, and its contents are then discarded.
    EXPECT_EQ(texture, Get(64, 64, 1, 0, TempRenderTexturePool::kDiscardContents));
    EXPECT_EQ(2u, device.Get().discarded.size());
}

TEST_F(TempRenderTexturePoolTest, CameraSizedRequestsDivideTheCurrentCamerasRectangle)
{
    // Negative sizes are taken from the current camera, and with no camera set there is nothing to
    // divide.
    EXPECT_EQ(nullptr, Get(-1, -1));
    s_PoolTestHasCamera = true;
    s_PoolTestCameraRect = {0, 0, 1136, 640};
    RenderTexture* full = Get(-1, -1);
    ASSERT_NE(nullptr, full);
    EXPECT_EQ(1136, full->GetWidth());
    EXPECT_EQ(640, full->GetHeight());
    // The negative value is the divisor: -2 gives 1136 / 2 = 568 by 640 / 2 = 320.
    RenderTexture* half = Get(-2, -2);
    EXPECT_EQ(568, half->GetWidth());
    EXPECT_EQ(320, half->GetHeight());
    // The camera's 1136 x 640 rectangle cannot give the equal sides a cube needs.
    EXPECT_EQ(nullptr, pool.GetTempBuffer(-1, -1, 0, 0, TempRenderTexturePool::kCube, 1, 1));
}

TEST_F(TempRenderTexturePoolTest, InvalidRequestsReturnNullSilently)
{
    // Sample counts 3, 16 and 0 are all refused.
    EXPECT_EQ(nullptr, Get(64, 64, 3));
    EXPECT_EQ(nullptr, Get(64, 64, 16));
    EXPECT_EQ(nullptr, Get(64, 64, 0));
    // The first cube request fails because its sides differ, the second because 96 is not a power
    // of two although its sides are equal.
    EXPECT_EQ(nullptr, pool.GetTempBuffer(128, 64, 0, 0, TempRenderTexturePool::kCube, 1, 1));
    EXPECT_EQ(nullptr, pool.GetTempBuffer(96, 96, 0, 0, TempRenderTexturePool::kCube, 1, 1));
    EXPECT_TRUE(log.Messages().empty());
    // A refused request must not use up a creation number.
    EXPECT_EQ(0, pool.GetCreatedCount());
}

TEST_F(TempRenderTexturePoolTest, FreeTextureSurvivesFifteenFramesAndDiesInTheSixteenth)
{
    RenderTexture* texture = Get(32, 32);
    // The id is read while the texture is alive. After destruction the pointer must not be used,
    // but the id can still be looked up.
    const int id = texture->GetInstanceID();
    pool.ReleaseTempBuffer(texture);
    // Each call counts as one frame. With a limit of 15 the texture outlives 15 calls, and the
    // next one destroys it.
    for (int frame = 0; frame < 15; ++frame)
        pool.ReleaseUnusedTextures(15);
    EXPECT_NE(nullptr, FindObjectInMap(id));
    pool.ReleaseUnusedTextures(15);
    EXPECT_EQ(nullptr, FindObjectInMap(id));
    EXPECT_EQ(0, pool.GetFreeCount());
}

TEST_F(TempRenderTexturePoolTest, AgeZeroDestroysEveryFreeTextureButNoneLentOut)
{
    RenderTexture* lent = Get(32, 32);
    RenderTexture* given = Get(32, 32);
    const int givenID = given->GetInstanceID();
    pool.ReleaseTempBuffer(given);
    // With age 0 a single pass destroys whatever is free; the lent texture is untouched because
    // ageing looks at free ones only.
    pool.ReleaseUnusedTextures(0);
    EXPECT_EQ(nullptr, FindObjectInMap(givenID));
    EXPECT_TRUE(lent->IsCreated());
}

TEST_F(TempRenderTexturePoolTest, TextureDestroyedElsewhereIsSkipped)
{
    RenderTexture* texture = Get(32, 32);
    pool.ReleaseTempBuffer(texture);
    // The pool is not told about this, so its free list still names a texture that no longer
    // exists. The next request must notice that and create a second one.
    DestroyObjectImmediate(texture);
    RenderTexture* fresh = Get(32, 32);
    EXPECT_EQ(2, pool.GetCreatedCount());
    EXPECT_TRUE(fresh->IsCreated());
    pool.ReleaseUnusedTextures(0);
}

TEST_F(TempRenderTexturePoolTest, GivingBackWhatWasNotLentIsReported)
{
    // Created outside the pool, so giving it back is reported and the pool does not take it over.
    // The test has to destroy it itself.
    RenderTexture* own = NewRenderTexture(32, 32);
    pool.ReleaseTempBuffer(own);
    EXPECT_TRUE(log.Contains("Attempting to release RenderTexture that were not gotten as a temp buffer"));
    EXPECT_EQ(0, pool.GetFreeCount());

    RenderTexture* texture = Get(32, 32);
    pool.ReleaseTempBuffer(texture);
    DestroyObjectImmediate(own);
    {
        // A fresh capture: only the second give-back of a pooled texture may be reported now.
        TextureLogCapture secondGiveBack;
        pool.ReleaseTempBuffer(texture);
        EXPECT_TRUE(
            secondGiveBack.Contains("Attempting to release RenderTexture that were not gotten as a temp buffer"));
        // The count must stay at 1. A second entry for the same texture would let it be lent to
        // two borrowers at once.
        EXPECT_EQ(1, pool.GetFreeCount());
    }
}

TEST_F(TempRenderTexturePoolTest, SRGBModeInAGammaProjectGivesALinearTextureThatIsReused)
{
    RenderTexture* texture = pool.GetTempBuffer(64, 64, 0, 0, 0, TempRenderTexturePool::kReadWriteSRGB, 1);
    // In a gamma project the sRGB mode has no effect, so the texture stores false. The lookup must
    // use this effective value, or the second request would miss the free texture.
    EXPECT_FALSE(texture->GetSRGBReadWrite());
    pool.ReleaseTempBuffer(texture);
    EXPECT_EQ(texture, pool.GetTempBuffer(64, 64, 0, 0, 0, TempRenderTexturePool::kReadWriteSRGB, 1));
}

TEST_F(TempRenderTexturePoolTest, DestroyAllDestroysLentAndFreeTextures)
{
    // Neither pointer may be used after DestroyAll, so both ids are saved first.
    const int lent = Get(32, 32)->GetInstanceID();
    RenderTexture* given = Get(16, 16);
    const int givenID = given->GetInstanceID();
    pool.ReleaseTempBuffer(given);
    pool.DestroyAll();
    EXPECT_EQ(nullptr, FindObjectInMap(lent));
    EXPECT_EQ(nullptr, FindObjectInMap(givenID));
    EXPECT_EQ(0, pool.GetInUseCount());
    EXPECT_EQ(0, pool.GetFreeCount());
}
} // namespace

namespace
{
int PoolTestLinearColorSpace()
{
    return kLinearColorSpace;
}

TEST_F(TempRenderTexturePoolTest, SRGBKeyInALinearProjectFollowsTheModeAndSparesTheHDRDefault)
{
    // Replaces the project's colour space for the whole process, so it must be undone at the end
    // of the test.
    SetActiveColorSpaceProvider(&PoolTestLinearColorSpace);
    const int hdr = device.Get().GetDefaultHDRRenderTextureFormat();
    struct Case
    {
        int colorFormat, mode;
        bool sRGB;
    };
    // For the ordinary format the default mode and the sRGB mode both give sRGB, and linear does
    // not. The HDR default stays linear whether it is named by its real format or by the
    // placeholder.
    const Case cases[] = {{0, TempRenderTexturePool::kReadWriteDefault, true},
                          {0, TempRenderTexturePool::kReadWriteSRGB, true},
                          {0, TempRenderTexturePool::kReadWriteLinear, false},
                          {hdr, TempRenderTexturePool::kReadWriteSRGB, false},
                          {RenderTexture::kColorFormatDefaultHDR, TempRenderTexturePool::kReadWriteDefault, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.colorFormat << " " << c.mode);
        RenderTexture* texture = pool.GetTempBuffer(32, 32, 0, c.colorFormat, 0, c.mode, 1);
        EXPECT_EQ(c.sRGB, texture->GetSRGBReadWrite());
        pool.ReleaseTempBuffer(texture);
        // The same request finds the texture again: the key matches what the setter stored.
        EXPECT_EQ(texture, pool.GetTempBuffer(32, 32, 0, c.colorFormat, 0, c.mode, 1));
        // Given back so the next case may reuse it. That is harmless only while the key separates
        // sRGB from linear textures.
        pool.ReleaseTempBuffer(texture);
    }
    // The checks above are all EXPECT, which do not leave the function, so a failing case still
    // reaches this reset.
    SetActiveColorSpaceProvider(nullptr);
}
} // namespace
