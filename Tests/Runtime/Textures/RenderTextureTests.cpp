/*
 * Checks the life of a render texture from its defaults through Create, binding and Release,
 * mostly by comparing its getters with what the recording device and the captured log saw. Each
 * test gets a fresh fixture, so recorded calls, log messages and capability changes do not leak
 * into the next one. Tests that need a setting in place before Awake make the texture unawakened,
 * set it, then call Awake and Create. Textures are destroyed in the test body, while the fixture's
 * device is still installed.
 */
#include <climits>
#include <functional>
#include <string>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Objects/ObjectDestruction.h"
#include "Runtime/Serialization/BlockMemoryCacheWriter.h"
#include "Tests/Runtime/Serialization/SerializationTestSupport.h"
#include "Tests/Runtime/Textures/RenderTextureTestSupport.h"

namespace
{
class RenderTextureTest : public testing::Test
{
protected:
    // Declared before log, so the device is installed first and is removed only after the log
    // capture has ended.
    ScopedRenderTargetDevice device;
    TextureLogCapture log;
};

int32_t ReadInt32At(const std::vector<uint8_t>& bytes, size_t offset)
{
    // The copy through memcpy avoids a misaligned read. The caller must make sure that offset + 4
    // lies within the bytes, as nothing here checks it.
    int32_t value;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}

TEST_F(RenderTextureTest, NewTextureHasTheDocumentedDefaultsAndIsNotCreated)
{
    // Left unawakened so that the values are those set by Reset. Width and height are the
    // exception: they come from the arguments.
    RenderTexture* texture = NewRenderTexture(256, 256, false);
    EXPECT_EQ(256, texture->GetWidth());
    EXPECT_EQ(256, texture->GetHeight());
    EXPECT_EQ(1, texture->GetAntiAliasing());
    EXPECT_EQ(0, texture->GetColorFormat());
    EXPECT_EQ(2, texture->GetDepthFormat());
    EXPECT_EQ(2, texture->GetDimension());
    EXPECT_TRUE(texture->GetGenerateMips());
    EXPECT_EQ(1, texture->GetSettings().m_WrapMode);
    EXPECT_FALSE(texture->IsCreated());
    DestroyObjectImmediate(texture);
}

TEST_F(RenderTextureTest, StoredFormKeepsDepthFormatBeforeColorFormatAndRoundTrips)
{
    // Width and height differ, as do the two format values, so fields stored in the wrong order
    // would be noticed.
    RenderTexture* texture = NewRenderTexture(64, 32);
    texture->SetAntiAliasing(4);
    texture->SetDepthFormat(1);
    texture->SetColorFormat(13);
    texture->SetMipMap(true);
    const std::vector<uint8_t> bytes =
        StreamedBytes([&](StreamedWriter& writer) { texture->TransferStreamedWrite(writer); });
    // An empty name (4 bytes), then width, height, anti-aliasing, depth format, colour format.
    EXPECT_EQ(64, ReadInt32At(bytes, 4));
    // Height takes bytes 8 to 11, which puts anti-aliasing at 12, depth format at 16 and colour
    // format at 20.
    EXPECT_EQ(4, ReadInt32At(bytes, 12));
    EXPECT_EQ(1, ReadInt32At(bytes, 16));
    EXPECT_EQ(13, ReadInt32At(bytes, 20));

    // The copy starts with other values in each field compared below, so a field that the read
    // skipped could not pass by chance.
    RenderTexture* copy = NewRenderTexture(1, 1, false);
    ByteVectorCacher cacher(bytes);
    StreamedReader reader(kNoTransferFlags, kMemBaseObject);
    reader.GetCachedReader().InitRead(cacher, 0, bytes.size());
    copy->TransferStreamedRead(reader);
    // EndRead gives the position reached. Equality with the size shows that reading consumed
    // exactly what writing produced, with no field missing or left over.
    EXPECT_EQ(bytes.size(), reader.GetCachedReader().EndRead());
    EXPECT_EQ(64, copy->GetWidth());
    EXPECT_EQ(32, copy->GetHeight());
    EXPECT_EQ(4, copy->GetAntiAliasing());
    EXPECT_EQ(1, copy->GetDepthFormat());
    EXPECT_EQ(13, copy->GetColorFormat());
    EXPECT_TRUE(copy->GetMipMap());
    DestroyObjectImmediate(texture);
    DestroyObjectImmediate(copy);
}

TEST_F(RenderTextureTest, EverySetterIsRefusedWhileCreatedAndAcceptedAfterRelease)
{
    // One setter with its getter. The value before is the default that must survive a refused
    // call, and after is what the same call must store once the texture is released.
    struct Case
    {
        std::function<void(RenderTexture&)> set;
        std::function<int(const RenderTexture&)> get;
        int before, after;
        const char* message;
    };
    const Case cases[] = {
        {[](RenderTexture& t) { t.SetWidth(128); }, [](const RenderTexture& t) { return t.GetWidth(); }, 256, 128,
         "Setting width of already created render texture is not supported!"},
        {[](RenderTexture& t) { t.SetHeight(128); }, [](const RenderTexture& t) { return t.GetHeight(); }, 256, 128,
         "Setting height of already created render texture is not supported!"},
        {[](RenderTexture& t) { t.SetAntiAliasing(2); }, [](const RenderTexture& t) { return t.GetAntiAliasing(); }, 1,
         2, "Setting anti-aliasing of already created render texture is not supported!"},
        {[](RenderTexture& t) { t.SetDepthFormat(0); }, [](const RenderTexture& t) { return t.GetDepthFormat(); }, 2, 0,
         "Setting depth format of already created render texture is not supported!"},
        {[](RenderTexture& t) { t.SetColorFormat(4); }, [](const RenderTexture& t) { return t.GetColorFormat(); }, 0, 4,
         "Setting color format of already created render texture is not supported!"},
        {[](RenderTexture& t) { t.SetDimension(4); }, [](const RenderTexture& t) { return t.GetDimension(); }, 2, 4,
         "Setting dimension of already created render texture is not supported!"},
        {[](RenderTexture& t) { t.SetMipMap(true); }, [](const RenderTexture& t) { return int(t.GetMipMap()); }, 0, 1,
         "Setting mipmap mode of already created render texture is not supported!"},
        {[](RenderTexture& t) { t.SetGenerateMips(false); },
         [](const RenderTexture& t) { return int(t.GetGenerateMips()); }, 1, 0,
         "Setting mipmap generation of already created render texture is not supported!"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        RenderTexture* texture = NewRenderTexture();
        // Create is what locks the setters; an awakened texture that has not been created would
        // still accept them.
        ASSERT_TRUE(texture->Create());
        c.set(*texture);
        EXPECT_TRUE(log.Contains(c.message));
        EXPECT_EQ(c.before, c.get(*texture));
        texture->Release();
        EXPECT_FALSE(texture->IsCreated());
        // The same call as above, now accepted, which shows that the refusal depended on the
        // created state and not on the value.
        c.set(*texture);
        EXPECT_EQ(c.after, c.get(*texture));
        DestroyObjectImmediate(texture);
    }
    // The sRGB setter stands apart from the table because only its message is checked, with no
    // value read back.
    RenderTexture* texture = NewRenderTexture();
    ASSERT_TRUE(texture->Create());
    texture->SetSRGBReadWrite(true);
    EXPECT_TRUE(log.Contains("Setting sRGB mode of already created render texture is not supported!"));
    DestroyObjectImmediate(texture);
}

TEST_F(RenderTextureTest, InvalidValuesAreRefusedWithTheirMessages)
{
    RenderTexture* texture = NewRenderTexture();
    // Each value is one past or between the accepted ones, and the defaults 1, 2 and 0 must remain
    // afterwards.
    texture->SetAntiAliasing(3);
    texture->SetDepthFormat(3);
    texture->SetColorFormat(22);
    EXPECT_TRUE(log.Contains("Invalid antiAliasing value (must be 1, 2, 4 or 8)"));
    EXPECT_TRUE(log.Contains("Invalid DepthBufferFormat!"));
    EXPECT_TRUE(log.Contains("Invalid RenderTextureFormat!"));
    EXPECT_EQ(1, texture->GetAntiAliasing());
    EXPECT_EQ(2, texture->GetDepthFormat());
    EXPECT_EQ(0, texture->GetColorFormat());
    // The device's default format is stored, not the placeholder.
    texture->SetColorFormat(RenderTexture::kColorFormatDefault);
    EXPECT_EQ(device.Get().GetDefaultRenderTextureFormat(), texture->GetColorFormat());
    DestroyObjectImmediate(texture);
}

TEST_F(RenderTextureTest, CreateFailsWithTheFirstCheckThatFailsAndCreatesNothing)
{
    struct Case
    {
        int width, height, dimension, colorFormat;
        const char* message;
    };
    // Each row passes the checks that come before its own. 5000 is not a power of two, so it is
    // refused, unlike 8192, which is halved to fit. The last row has a valid cube size and fails
    // only because colour format 1 is combined with dimension 4.
    const Case cases[] = {
        {0, 16, 2, 0, "RenderTexture.Create failed: width & height must be larger than 0"},
        {256, 128, 4, 0, "RenderTexture.Create failed: cube maps must be power of two and width must match height"},
        {5000, 5000, 2, 0, "RenderTexture.Create failed: requested size is too large."},
        {64, 64, 4, 1, "RenderTexture.Create failed: cubemap not supported."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        // Awake would turn a zero width into 1 and make a cube's height equal its width, hiding
        // the first two failures, so it is not called.
        RenderTexture* texture = NewRenderTexture(c.width, c.height, false);
        texture->SetDimension(c.dimension);
        texture->SetColorFormat(c.colorFormat);
        EXPECT_FALSE(texture->Create());
        EXPECT_TRUE(log.Contains(c.message));
        EXPECT_FALSE(texture->IsCreated());
        DestroyObjectImmediate(texture);
    }
    // The checks come before any surface is requested, so a refused texture costs the device
    // nothing.
    EXPECT_TRUE(device.Get().surfaces.empty());

    // These edits to the global capabilities last until the fixture restores the saved copy.
    GetGraphicsCaps().renderTextureFormatSupported[5] = false;
    GetGraphicsCaps().npotRenderTextureLevel = 0;
    // 64 x 64 is a power of two, so the lowered npot level cannot be what refuses this one.
    RenderTexture* unsupported = NewRenderTexture(64, 64);
    unsupported->SetColorFormat(5);
    EXPECT_FALSE(unsupported->Create());
    EXPECT_TRUE(log.Contains("RenderTexture.Create failed: format unsupported."));
    // Keeps colour format 0, which is still supported, so only the width of 100 can fail.
    RenderTexture* npot = NewRenderTexture(100, 64);
    EXPECT_FALSE(npot->Create());
    EXPECT_TRUE(log.Contains("RenderTexture.Create failed: non-power-of-two sizes not supported."));
    DestroyObjectImmediate(unsupported);
    DestroyObjectImmediate(npot);
}

TEST_F(RenderTextureTest, AwakeRepairsSizesThatCreateWouldRefuse)
{
    // Awake runs inside the helper here and raises the zero size to 1.
    RenderTexture* zero = NewRenderTexture(0, 0);
    EXPECT_EQ(1, zero->GetWidth());
    // The dimension has to be set before Awake, since the height is only matched to the width for
    // a cube: 256 x 128 becomes 256 x 256.
    RenderTexture* cube = NewRenderTexture(256, 128, false);
    cube->SetDimension(4);
    cube->Awake(kAwakeAddedFromCode);
    EXPECT_EQ(256, cube->GetHeight());
    EXPECT_TRUE(cube->Create());
    DestroyObjectImmediate(zero);
    DestroyObjectImmediate(cube);
}

TEST_F(RenderTextureTest, OversizedPowerOfTwoIsHalvedSilentlyAndTheFieldsKeepTheResult)
{
    // Twice the limit of 4096, so a single halving is enough.
    RenderTexture* texture = NewRenderTexture(8192, 8192);
    EXPECT_TRUE(texture->Create());
    EXPECT_EQ(4096, texture->GetWidth());
    EXPECT_EQ(4096, texture->GetHeight());
    // The device must be asked for the reduced size too, not only the fields changed.
    EXPECT_EQ(4096, device.Get().surfaces.front().width);
    EXPECT_TRUE(log.Messages().empty());
    texture->Release();
    // Release does not bring back the requested 8192; a later Create would start from 4096.
    EXPECT_EQ(4096, texture->GetWidth());
    DestroyObjectImmediate(texture);
}

TEST_F(RenderTextureTest, SampleCountFollowsTheMasksAndOnlyTwoDimensionalTexturesAreMultisampled)
{
    struct Case
    {
        int dimension, requested, samples;
        bool resolveSurface;
    };
    // A request for 8 on a dimension 2 texture becomes 4, the device's limit, while 2 is kept.
    // Dimensions 4 and 3 drop to one sample whatever was asked, and with one sample there is no
    // resolve surface.
    const Case cases[] = {{2, 8, 4, true}, {2, 2, 2, true}, {2, 1, 1, false}, {4, 8, 1, false}, {3, 8, 1, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.dimension << " " << c.requested);
        // Emptied for each case, so that front() is the first surface of this texture and not of
        // an earlier one.
        device.Get().surfaces.clear();
        RenderTexture* texture = NewRenderTexture(64, 64, false);
        texture->SetDimension(c.dimension);
        texture->SetAntiAliasing(c.requested);
        texture->Awake(kAwakeAddedFromCode);
        ASSERT_TRUE(texture->Create());
        EXPECT_EQ(c.samples, device.Get().surfaces.front().samples);
        EXPECT_EQ(c.resolveSurface, texture->GetResolveSurface() != nullptr);
        // With a resolve surface the multisampled colour carries no texture id: the resolve does.
        if (c.resolveSurface)
        {
            EXPECT_EQ(0u, texture->GetColorSurface()->textureID);
            EXPECT_EQ(texture->GetMainTextureID(), texture->GetResolveSurface()->textureID);
            EXPECT_FALSE(texture->IsDepthSamplable());
        }
        DestroyObjectImmediate(texture);
    }
}

TEST_F(RenderTextureTest, DepthOnlyTextureWithoutDepthBufferGetsSixteenBitsAndAWarning)
{
    // Colour format 1 keeps its data in the depth surface, so depth format 0 would leave nothing
    // to render into. Create raises it to 1 and stores that in the field.
    RenderTexture* texture = NewRenderTexture(64, 64);
    texture->SetColorFormat(1);
    texture->SetDepthFormat(0);
    ASSERT_TRUE(texture->Create());
    EXPECT_TRUE(log.Contains("RenderTexture.Create: Depth|ShadowMap RenderTexture requested without a depth buffer. "
                             "Changing to a 16 bit depth buffer."));
    EXPECT_EQ(1, texture->GetDepthFormat());
    EXPECT_NE(0u, texture->GetColorSurface()->flags & 64u);
    // Sampling the texture reads depth: its main id is the one on the depth surface.
    EXPECT_EQ(texture->GetMainTextureID(), texture->GetDepthSurface()->textureID);
    // Two bytes per pixel, 8192 in total: the depth buffer alone is counted, and the colour side
    // adds nothing.
    EXPECT_EQ(64 * 64 * 2, RenderTexture::EstimateMemorySize(64, 64, 1, 1, 1, 2, false));
    DestroyObjectImmediate(texture);
}

TEST_F(RenderTextureTest, MemoryEstimateCountsMipsFacesAndDepthAndNeverOverflows)
{
    // Colour is 256 * 256 * 4 = 262144 bytes; with mips it is taken as 4/3 of that, 349525 after
    // truncation, one more than the exact chain of 349524. Depth adds 262144 without mips, giving
    // 611669.
    EXPECT_EQ(611669, RenderTexture::EstimateMemorySize(256, 256, 1, 0, 2, 2, true));
    // Six faces of colour share one depth buffer.
    EXPECT_EQ(6 * 262144 + 262144, RenderTexture::EstimateMemorySize(256, 256, 1, 0, 2, 4, false));
    // For dimension 3 the third argument multiplies the colour part only; depth is again counted
    // once.
    EXPECT_EQ(4 * 262144 + 262144, RenderTexture::EstimateMemorySize(256, 256, 4, 0, 2, 3, false));
    // 16384 x 16384 x (4 + 4) bytes is 2 GiB: saturated, never negative.
    EXPECT_EQ(INT32_MAX, RenderTexture::EstimateMemorySize(16384, 16384, 1, 0, 2, 2, false));
    EXPECT_EQ(INT32_MAX, RenderTexture::EstimateMemorySize(16384, 16384, 1, 17, 2, 4, true));

    RenderTexture* texture = NewRenderTexture(256, 256, false);
    texture->SetMipMap(true);
    texture->SetAntiAliasing(4);
    texture->Awake(kAwakeAddedFromCode);
    // Four samples multiply the whole estimate, mips and depth included: 4 * 611669 = 2446676.
    EXPECT_EQ(2446676, texture->GetRuntimeMemorySize());
    // The total is shared by all render textures, so the test compares changes against this
    // starting value and not against zero.
    const int64_t before = RenderTexture::GetTotalRegisteredMemory();
    ASSERT_TRUE(texture->Create());
    EXPECT_EQ(before + 2446676, RenderTexture::GetTotalRegisteredMemory());
    texture->Release();
    // Release must take off exactly what Create added, or the total would drift with each cycle.
    EXPECT_EQ(before, RenderTexture::GetTotalRegisteredMemory());
    DestroyObjectImmediate(texture);
}

TEST_F(RenderTextureTest, ReleasingTheActiveTextureIsReportedAndClearsTheActiveRecord)
{
    RenderTexture* texture = NewRenderTexture(64, 64);
    // No Create call comes first, yet the texture's colour surface must become the device's active
    // one.
    ASSERT_TRUE(RenderTexture::SetActive(texture));
    EXPECT_EQ(texture, RenderTexture::GetActive());
    EXPECT_EQ(texture->GetColorSurface(), device.Get().GetActiveRenderColorSurface(0));
    // Releasing while bound is reported but still carried out, and the active record is cleared so
    // that it does not point at a released texture.
    texture->Release();
    EXPECT_TRUE(log.Contains("Releasing render texture that is set to be RenderTexture.active!"));
    EXPECT_EQ(nullptr, RenderTexture::GetActive());
    DestroyObjectImmediate(texture);
}

TEST_F(RenderTextureTest, SwitchingAwayFromAnAntiAliasedTargetResolvesIt)
{
    // Anti-aliasing is set before Awake and the first bind, as the setter is refused once the
    // texture is created.
    RenderTexture* msaa = NewRenderTexture(64, 64, false);
    msaa->SetAntiAliasing(4);
    msaa->Awake(kAwakeAddedFromCode);
    RenderTexture* other = NewRenderTexture(64, 64);
    ASSERT_TRUE(RenderTexture::SetActive(msaa));
    EXPECT_TRUE(device.Get().resolved.empty());
    // Bound again: no resolve, unless flag 8 asks for it.
    RenderTexture::SetActive(msaa);
    EXPECT_TRUE(device.Get().resolved.empty());
    // The target stays the same, but the kRenderTargetDontLoadDepth flag makes this bind resolve
    // it, which brings the count to one.
    RenderTexture::SetActive(msaa, 0, -1, kRenderTargetDontLoadDepth);
    ASSERT_EQ(1u, device.Get().resolved.size());
    // Leaving the anti-aliased target resolves it a second time, and the recorded source must be
    // its multisampled colour surface, not the resolve surface.
    RenderTexture::SetActive(other);
    ASSERT_EQ(2u, device.Get().resolved.size());
    EXPECT_EQ(msaa->GetColorSurface(), device.Get().resolved.back());
    // The target being left has a single sample, so nothing needs resolving and the count stays at
    // two.
    RenderTexture::SetActive(nullptr);
    EXPECT_EQ(2u, device.Get().resolved.size());
    DestroyObjectImmediate(msaa);
    DestroyObjectImmediate(other);
}

TEST_F(RenderTextureTest, BindingAppliesLoadActionsViewportAndRefusesVolumes)
{
    RenderTexture* texture = NewRenderTexture(128, 64);
    ASSERT_TRUE(RenderTexture::SetActive(texture, 0, -1, kRenderTargetDontLoadColor | kRenderTargetDontLoadDepth));
    // A reference into the bindings vector: the next recorded bind may reallocate it, so it must
    // be read before SetActive is called again.
    const RenderTargetSetup& setup = device.Get().bindings.back();
    EXPECT_EQ(RenderSurfaceBase::kLoadDontCare, setup.colorLoad[0]);
    EXPECT_EQ(RenderSurfaceBase::kLoadDontCare, setup.depthLoad);
    // The two flags combine to 3 and have to reach the device along with the load actions derived
    // from them.
    EXPECT_EQ(3u, setup.flags);
    // Binding also sets the viewport to the whole target, here 128 x 64.
    EXPECT_EQ(128, device.Get().GetViewport().width);
    EXPECT_EQ(64, device.Get().GetViewport().height);

    RenderTexture* volume = NewRenderTexture(16, 16, false);
    volume->SetDimension(3);
    volume->Awake(kAwakeAddedFromCode);
    // Taken just before the refused bind, so that an equal count afterwards proves the device was
    // never called.
    const size_t bindings = device.Get().bindings.size();
    EXPECT_FALSE(RenderTexture::SetActive(volume));
    EXPECT_EQ(bindings, device.Get().bindings.size());
    // Unbound first, so that the destruction below does not meet the texture as the active target.
    RenderTexture::SetActive(nullptr);
    DestroyObjectImmediate(texture);
    DestroyObjectImmediate(volume);
}

TEST_F(RenderTextureTest, FailedSurfaceCreationLeavesNothingBehind)
{
    // Only depth creation fails; colour surfaces are still made, so Create has to undo a
    // half-finished job.
    device.Get().failDepthSurfaces = true;
    RenderTexture* texture = NewRenderTexture(64, 64);
    EXPECT_FALSE(texture->Create());
    EXPECT_TRUE(log.Contains("RenderTexture.Create failed"));
    EXPECT_FALSE(texture->IsCreated());
    // On failure CreateIfNeeded gives null and not the uncreated texture, so callers can test its
    // result alone.
    EXPECT_EQ(nullptr, RenderTexture::CreateIfNeeded(texture));
    DestroyObjectImmediate(texture);
}

TEST_F(RenderTextureTest, GrabPixelsClipsTheRectangleToTheTexture)
{
    RenderTexture* texture = NewRenderTexture(64, 64);
    // The request spans x from -10 to 90 and y from 0 to 50. Cut to the 64 x 64 texture, x becomes
    // 0 to 64 and y stays as it was.
    texture->GrabPixels(-10, 0, 100, 50);
    ASSERT_EQ(1u, device.Get().grabs.size());
    const RectInt grab = device.Get().grabs[0];
    EXPECT_EQ(0, grab.x);
    EXPECT_EQ(0, grab.y);
    EXPECT_EQ(64, grab.width);
    EXPECT_EQ(50, grab.height);
    DestroyObjectImmediate(texture);
}

TEST_F(RenderTextureTest, NothingIsCreatedWhileRenderTexturesAreDisabled)
{
    // The fixture had enabled render textures; this turns them off again for the first half of the
    // test.
    RenderTexture::SetTemporarilyEnabled(false);
    RenderTexture* texture = NewRenderTexture(64, 64);
    EXPECT_FALSE(texture->Create());
    // Binding reports success although no render texture becomes active, so a true result alone
    // does not mean that the texture is bound.
    EXPECT_TRUE(RenderTexture::SetActive(texture));
    EXPECT_EQ(nullptr, RenderTexture::GetActive());
    // The same object can be created after the switch is turned back on, so the earlier refusal
    // left no lasting mark on it.
    RenderTexture::SetTemporarilyEnabled(true);
    EXPECT_TRUE(texture->Create());
    DestroyObjectImmediate(texture);
}

TEST_F(RenderTextureTest, ReleaseAllReleasesEveryAwakenedTexture)
{
    RenderTexture* first = NewRenderTexture(32, 32);
    // One texture is created without being bound and the other is bound, so both states pass
    // through the reload.
    RenderTexture* second = NewRenderTexture(16, 16);
    ASSERT_TRUE(first->Create());
    ASSERT_TRUE(RenderTexture::SetActive(second));
    // As a device reset that releases render textures does it.
    ReloadGfxResources(kGfxReloadReleaseRenderTextures);
    EXPECT_EQ(nullptr, RenderTexture::GetActive());
    EXPECT_FALSE(first->IsCreated());
    EXPECT_FALSE(second->IsCreated());
    // Unlike a direct Release of the active texture, the reload clears the active record without
    // logging the error.
    EXPECT_FALSE(log.Contains("Releasing render texture that is set to be RenderTexture.active!"));
    DestroyObjectImmediate(first);
    DestroyObjectImmediate(second);
}
} // namespace

namespace
{
TEST_F(RenderTextureTest, VerticalTexelSizeSignFollowsTheTargetOrientation)
{
    // Width and height differ so that a size taken from the wrong axis, 1/64 in place of 1/32,
    // would fail.
    RenderTexture* texture = NewRenderTexture(64, 32);
    GetGraphicsCaps().usesOpenGLConventions = false;
    // Without OpenGL conventions the flag picks the sign: false gives the negative texel height
    // and true the positive one.
    Texture::CorrectVerticalTexelSize(texture, false);
    EXPECT_FLOAT_EQ(-1.0f / 32.0f, texture->GetTexelSizeY());
    Texture::CorrectVerticalTexelSize(texture, true);
    EXPECT_FLOAT_EQ(1.0f / 32.0f, texture->GetTexelSizeY());
    // A device that draws targets the same way up as the back buffer leaves the sign alone.
    GetGraphicsCaps().usesOpenGLConventions = true;
    Texture::CorrectVerticalTexelSize(texture, false);
    EXPECT_FLOAT_EQ(1.0f / 32.0f, texture->GetTexelSizeY());
    // A null texture must be accepted; there is nothing to compare, so returning normally is the
    // whole check.
    Texture::CorrectVerticalTexelSize(nullptr, true);
    DestroyObjectImmediate(texture);
}
} // namespace
