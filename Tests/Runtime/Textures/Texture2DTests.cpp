// Texture2D: initialisation, device sizes, uploads with the mip limit and the device maximum, shared
// storage, the pending-upload queue and the stored form.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "Runtime/Core/Memory/ScratchString.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Serialization/SafeReader.h"
#include "Runtime/Serialization/TypeTreeBuilder.h"
#include "Tests/Runtime/Serialization/SerializationTestSupport.h"
#include "Tests/Runtime/Textures/TextureTestSupport.h"

namespace
{
// Base fixture for the Texture2D tests below: a recording device plus a list of textures to
// delete. The derived fixtures change only the device's abilities or add an upload hook.
class Texture2DTest : public testing::Test
{
protected:
    // npot is the device's support for sides that are not powers of two: 0 has none, 1 takes them
    // only without mip maps, and the default 2 sets no such limit. maxSize is the longest side the
    // device accepts.
    explicit Texture2DTest(int npot = 2, int maxSize = 16384) : m_Device(npot, maxSize) {}
    void TearDown() override
    {
        // Deleting a texture frees its device textures, so it happens here, while m_Device still
        // exists; members are destroyed only after TearDown.
        for (Texture2D* texture : m_Textures)
            DeleteObject(texture);
    }
    // Hands the texture to the fixture, which deletes it in TearDown, and returns it so that the
    // call can wrap the creation. A test must not delete a kept texture itself.
    Texture2D* Keep(Texture2D* texture)
    {
        m_Textures.push_back(texture);
        return texture;
    }
    // Gives the recorder's own vector, so clear() restarts the count for the next step. A
    // reference to an element can dangle once another upload is recorded.
    std::vector<RecordedUpload>& Uploads() { return m_Device.Get().uploads; }
    ScopedTextureDevice m_Device;
    std::vector<Texture2D*> m_Textures;
};

class RestrictedTexture2DTest : public Texture2DTest
{
protected:
    RestrictedTexture2DTest() : Texture2DTest(1) {}
};

TEST_F(Texture2DTest, InitTextureChecksSidesAndFormat)
{
    Texture2D* texture = Keep(NewTexture2D());
    TextureLogCapture log;
    // 16384 is the longest side accepted and 16385 the first refused, so the pair pins the limit
    // exactly.
    EXPECT_TRUE(texture->InitTexture(16384, 1, kTexFormatRGBA32, 0, 1, -1, nullptr));
    EXPECT_FALSE(texture->InitTexture(16385, 1, kTexFormatRGBA32, 0, 1, -1, nullptr));
    EXPECT_TRUE(log.Contains("Texture has out of range width / height"));
    EXPECT_FALSE(texture->InitTexture(-4, 4, kTexFormatRGBA32, 0, 1, -1, nullptr));
    EXPECT_FALSE(texture->InitTexture(4, 4, 24, 0, 1, -1, nullptr));
    EXPECT_TRUE(log.Contains("TextureFormat is invalid!"));
}

// Each side here is within the permitted range, so it is the byte size that makes the call fail.
// Unlike a bad side or format, that failure is reported only by the return value.
TEST_F(Texture2DTest, OversizedImagesFailWithoutAMessage)
{
    Texture2D* texture = Keep(NewTexture2D());
    TextureLogCapture log;
    // One RGBAFloat image of 16384 x 16384 is 4 GiB: more than one image may take.
    EXPECT_FALSE(texture->InitTexture(16384, 16384, kTexFormatRGBAFloat, 0, 1, -1, nullptr));
    // 256 MiB per image, but 16 of them overflow 32 bits.
    EXPECT_FALSE(texture->InitTexture(8192, 8192, kTexFormatRGBA32, 0, 16, -1, nullptr));
    // 8192 x 8192 x 4 is 2^28 bytes, and 16 images make 2^32, which would wrap to 0 in 32 bits and
    // pass as a tiny allocation if the product were not checked.
    EXPECT_TRUE(log.Messages().empty());
}

TEST_F(Texture2DTest, NewStorageIsFilledUnlessAskedNotTo)
{
    Texture2D* texture = Keep(NewTexture2D());
    ASSERT_TRUE(texture->InitTexture(8, 8, kTexFormatRGB24, Texture2D::kMipMaps, 1, -1, nullptr));
    const SharedTextureData* data = texture->GetSharedTextureData();
    // The image size covers the whole chain: 8 x 8, 4 x 4, 2 x 2 and 1 x 1, which are the four
    // levels counted next.
    EXPECT_EQ(data->GetImageSize(), int(ComputeFullMipChainSize(8, 8, kTexFormatRGB24)));
    EXPECT_EQ(texture->CountMipmaps(), 4);
    // The loop runs to the buffer size rather than the image size, so bytes allocated beyond the
    // pixels must hold the fill value as well.
    for (size_t i = 0; i < data->GetBufferSize(); ++i)
        ASSERT_EQ(data->GetData()[i], 205) << i;
}

TEST_F(Texture2DTest, PowerOfTwoUploadPassesTheStorageItselfWithAllLevels)
{
    Texture2D* texture = Keep(NewPatternTexture(16, 8, kTexFormatRGBA32, true));
    texture->UploadTexture(false);
    ASSERT_EQ(Uploads().size(), 1u);
    const RecordedUpload& upload = Uploads()[0];
    EXPECT_EQ(upload.texture, texture->GetMainTextureID());
    EXPECT_EQ(upload.width, 16);
    // The levels are 16 x 8, 8 x 4, 4 x 2, 2 x 1 and 1 x 1: the shorter side stays at 1 until the
    // longer one gets there.
    EXPECT_EQ(upload.mipCount, 5);
    // The first upload carries bit 2, which asks for a new texture. The second one below lacks it,
    // because the device texture already exists and is only updated.
    EXPECT_EQ(upload.flags, 3u | 16u);
    EXPECT_EQ(upload.bytes.size(), ComputeFullMipChainSize(16, 8, kTexFormatRGBA32));
    EXPECT_EQ(0, std::memcmp(upload.bytes.data(), texture->GetSharedTextureData()->GetData(), upload.bytes.size()));
    // With a power-of-two size there is no padded copy, so the ID handed out is the main
    // texture's.
    EXPECT_EQ(texture->GetTextureID(), texture->GetMainTextureID());
    // This may reallocate the vector that the reference above points into, so the next check
    // indexes Uploads() afresh.
    texture->UploadTexture(false);
    EXPECT_EQ(Uploads()[1].flags, 1u | 16u);
}

// A limit of 2 would halve each side twice, but dropping stops before a side falls under 8. 32
// goes to 8, 16 loses one level instead of two because 4 is too small, and 8 loses none.
TEST_F(Texture2DTest, GlobalMipLimitDropsLevelsButKeepsEightPixels)
{
    struct Case
    {
        int side, expectedWidth;
    } cases[] = {{32, 8}, {16, 8}, {8, 8}};
    // The limit is shared by the textures rather than set on one, so it has to be in place before
    // the uploads and is put back to 0 at the end for later tests.
    Texture::SetGlobalMipLimit(2, false);
    for (const Case& c : cases)
    {
        Texture2D* texture = Keep(NewPatternTexture(c.side, c.side, kTexFormatRGBA32, true));
        // The vector still holds the previous case's upload; without clearing it, index 0 would be
        // the wrong texture.
        Uploads().clear();
        texture->UploadTexture(false);
        ASSERT_EQ(Uploads().size(), 1u);
        EXPECT_EQ(Uploads()[0].width, c.expectedWidth) << c.side;
        EXPECT_EQ(Uploads()[0].mipCount, CalculateMipMapCount(c.expectedWidth, c.expectedWidth, 1));
        // The upload starts at the dropped level's bytes.
        const size_t skipped = ComputeFullMipChainSize(c.side, c.side, kTexFormatRGBA32) - Uploads()[0].bytes.size();
        // Levels lie one after another, largest first, so the size difference is the offset of the
        // first level sent. For 32 x 32 the chain is 5460 bytes and the upload 340, which skips
        // 5120: the 4096 of 32 x 32 and the 1024 of 16 x 16.
        EXPECT_EQ(Uploads()[0].bytes[0], texture->GetSharedTextureData()->GetData()[skipped]);
    }
    Texture::SetGlobalMipLimit(0, false);
}

// A device that takes sides of at most 4, so the 16 x 16 textures below do not fit at their full
// size.
class SmallDeviceTexture2DTest : public Texture2DTest
{
protected:
    SmallDeviceTexture2DTest() : Texture2DTest(2, 4) {}
};

TEST_F(SmallDeviceTexture2DTest, TooLargeAtEveryLevelUploadsThePlaceholder)
{
    // Without mip maps there is no smaller level to fall back on, so a single pixel in a fixed
    // format replaces the image.
    Texture2D* texture = Keep(NewPatternTexture(16, 16, kTexFormatRGBA32, false));
    texture->UploadTexture(false);
    ASSERT_EQ(Uploads().size(), 1u);
    EXPECT_EQ(Uploads()[0].width, 1);
    EXPECT_EQ(Uploads()[0].format, kTexFormatARGB32);
    // Comparing whole vectors also checks the length: four bytes, hence one pixel and no further
    // levels.
    EXPECT_EQ(Uploads()[0].bytes, (std::vector<uint8_t>{255, 128, 128, 255}));
}

TEST_F(SmallDeviceTexture2DTest, MipMappedTextureDropsLevelsToFitTheDevice)
{
    Texture2D* texture = Keep(NewPatternTexture(16, 16, kTexFormatRGBA32, true));
    texture->UploadTexture(false);
    ASSERT_EQ(Uploads().size(), 1u);
    // 16 and 8 exceed the maximum of 4, so two levels are dropped and 4 x 4, 2 x 2 and 1 x 1
    // remain.
    EXPECT_EQ(Uploads()[0].width, 4);
    EXPECT_EQ(Uploads()[0].mipCount, 3);
}

// A restricted device cannot take mip maps on 100 x 100, so two 128 x 128 textures are made: the
// main one with the image scaled up, and the unscaled one with the image at its own size and the
// rest padded.
TEST_F(RestrictedTexture2DTest, MipMappedNonPowerOfTwoGetsScaledAndPaddedTextures)
{
    Texture2D* texture = Keep(NewPatternTexture(100, 100, kTexFormatRGBA32, true));
    EXPECT_EQ(texture->GetGLWidth(), 128);
    EXPECT_EQ(texture->GetGLHeight(), 128);
    // The device size asks for 8 levels while the storage holds the 7 of 100 x 100.
    EXPECT_EQ(texture->CountMipmaps(), 8);
    texture->UploadTexture(false);
    ASSERT_EQ(Uploads().size(), 2u);
    EXPECT_EQ(Uploads()[0].texture, texture->GetMainTextureID());
    EXPECT_EQ(Uploads()[1].texture, texture->GetUnscaledTextureID());
    for (const RecordedUpload& upload : Uploads())
    {
        EXPECT_EQ(upload.width, 128);
        EXPECT_EQ(upload.mipCount, 8);
    }
    // Bit 2 is set here too, as the padded copy is a device texture of its own that has to be
    // created.
    EXPECT_EQ(Uploads()[1].flags, 3u);
    // The padded copy has the pixels at their own place and repeats the edge beyond them.
    const uint8_t* stored = texture->GetSharedTextureData()->GetData();
    const std::vector<uint8_t>& padded = Uploads()[1].bytes;
    // Only the first row can be compared in one go: a stored row is 400 bytes and a padded one
    // 512, so later rows start at different offsets.
    EXPECT_EQ(0, std::memcmp(padded.data(), stored, 100 * 4));
    // Column 100 is the first one past the image and must equal column 99, the last stored pixel
    // of the row.
    EXPECT_EQ(0, std::memcmp(padded.data() + 100 * 4, stored + 99 * 4, 4));
    // Once a padded copy exists, it is the one handed out instead of the main texture.
    EXPECT_EQ(texture->GetTextureID(), texture->GetUnscaledTextureID());
    // The texel size follows the device width of 128, not the image width of 100.
    EXPECT_FLOAT_EQ(texture->GetTexelSizeX(), 1.0f / 128.0f);
}

TEST_F(RestrictedTexture2DTest, NonPowerOfTwoWithoutMipMapsKeepsItsSizeAndClamps)
{
    Texture2D* texture = Keep(NewPatternTexture(100, 100, kTexFormatRGBA32, false));
    EXPECT_EQ(texture->GetGLWidth(), 100);
    // The wrap mode is already changed before the upload: on this device the size can stay at 100
    // only if the texture clamps.
    EXPECT_EQ(texture->GetSettings().m_WrapMode, 1);
    texture->UploadTexture(false);
    ASSERT_EQ(Uploads().size(), 1u);
    EXPECT_EQ(Uploads()[0].width, 100);
    EXPECT_FALSE(texture->IsUnscaledUploaded());
}

class NoNpotTexture2DTest : public Texture2DTest
{
protected:
    NoNpotTexture2DTest() : Texture2DTest(0) {}
};

TEST_F(NoNpotTexture2DTest, CompressedPaddingReadsOnlyStoredLevels)
{
    // 20 x 12 DXT5 with mip maps on a device without non-power-of-two support: 32 x 16 copies, whose
    // last levels ask for source levels the storage does not hold.
    Texture2D* texture = Keep(NewPatternTexture(20, 12, kTexFormatDXT5, true));
    texture->UploadTexture(false);
    ASSERT_EQ(Uploads().size(), 2u);
    // The scaled copy cannot stay in blocks, since resizing needs single pixels, so it goes up as
    // RGBA32. The padded copy only moves whole blocks and keeps DXT5.
    EXPECT_EQ(Uploads()[0].format, kTexFormatRGBA32);
    EXPECT_EQ(Uploads()[1].format, kTexFormatDXT5);
    EXPECT_EQ(Uploads()[1].width, 32);
    // The first block row of the padded copy starts with the stored blocks.
    EXPECT_EQ(0, std::memcmp(Uploads()[1].bytes.data(), texture->GetSharedTextureData()->GetData(), 5 * 16));
}

TEST_F(NoNpotTexture2DTest, FormatsWithoutFourByFourBlocksAreNotPaddedBlockByBlock)
{
    // PVRTC blocks depend on the image size: the padded copy keeps its fill rather than overrunning.
    Texture2D* texture = Keep(NewPatternTexture(20, 12, kTexFormatPVRTC_RGB4, true));
    TextureLogCapture log;
    texture->UploadTexture(false);
    ASSERT_EQ(Uploads().size(), 2u);
    EXPECT_EQ(Uploads()[1].width, 32);
    // 205 is the value new storage is filled with, so finding it in the first byte shows that no
    // block was copied. The upload itself still takes place.
    EXPECT_EQ(Uploads()[1].bytes[0], 205);
}

// Once the pixels are dropped, whatever needs them has to fail with a message instead of reading
// freed storage: both a second upload and extracting an image are tried.
TEST_F(Texture2DTest, NonReadableTextureDropsItsStorageAfterUpload)
{
    Texture2D* texture = Keep(NewPatternTexture(8, 8, kTexFormatRGBA32, false));
    texture->SetIsReadable(false);
    texture->UploadTexture(false);
    EXPECT_EQ(texture->GetSharedTextureData(), nullptr);
    // A readable texture's first upload also carries bit 16, as the power-of-two test shows; this
    // one does not.
    EXPECT_EQ(Uploads()[0].flags, 3u);
    TextureLogCapture log;
    texture->UploadTexture(false);
    EXPECT_TRUE(log.Contains("No texture data available to upload"));
    uint8_t pixel[4];
    EXPECT_FALSE(texture->ExtractImage(ImageView(1, 1, 4, kTexFormatRGBA32, pixel), 0));
    EXPECT_TRUE(log.Contains("Texture is not accessible."));
}

TEST_F(Texture2DTest, WritingMakesSharedStoragePrivate)
{
    Texture2D* texture = Keep(NewPatternTexture(4, 4, kTexFormatRGBA32, false));
    SharedTextureData* held = texture->GetSharedTextureData();
    // The storage now has two owners, the texture and this test, and that is what forces a copy on
    // the next write.
    held->AddRef();
    const uint8_t before = held->GetData()[0];
    ImageView view;
    // Asking for a writable view gives the texture its own copy and drops its reference to the
    // shared one, which is why the count is back at 1 below.
    ASSERT_TRUE(texture->GetWritableImageView(view, 0, 0));
    // Adding 1 always changes the byte, even 255, which wraps to 0, so a write into the shared
    // storage could not go unnoticed.
    view.GetData()[0] = uint8_t(before + 1);
    EXPECT_NE(texture->GetSharedTextureData(), held);
    EXPECT_EQ(held->GetData()[0], before);
    EXPECT_EQ(held->GetRefCount(), 1);
    // This is the last reference, so the test has to give it up itself; the texture no longer
    // points to this storage.
    held->Release(kMemTexture);
}

TEST_F(Texture2DTest, MipRebuildRefusesCompressedAndRebuildsUncompressed)
{
    Texture2D* compressed = Keep(NewPatternTexture(8, 8, kTexFormatDXT1, true));
    TextureLogCapture log;
    compressed->RebuildMipMap();
    EXPECT_TRUE(log.Contains("Rebuilding mipmaps of compressed textures is not supported"));

    Texture2D* texture = Keep(NewTexture2D());
    ASSERT_TRUE(texture->InitTexture(2, 2, kTexFormatAlpha8, Texture2D::kMipMaps, 1, -1, nullptr));
    uint8_t* pixels = texture->GetSharedTextureData()->GetData();
    pixels[0] = pixels[1] = pixels[2] = pixels[3] = 100;
    texture->RebuildMipMap();
    // Level 0 takes the first 4 bytes, so byte 4 is the single pixel of level 1. It held the fill
    // value 205 before the rebuild, and the average of four 100s is 100.
    EXPECT_EQ(texture->GetSharedTextureData()->GetData()[4], 100);
}

TEST_F(Texture2DTest, CleanupFreesBothDeviceTexturesAndLeavesTheQueue)
{
    // Not passed to Keep, because the test deletes the texture itself and TearDown would delete it
    // a second time.
    Texture2D* texture = NewPatternTexture(8, 8, kTexFormatRGBA32, false);
    texture->UploadTexture(false);
    // Puts the texture in the pending queue, so that deleting it has an entry to remove.
    texture->AwakeOnLoadingThread();
    const TextureID id = texture->GetMainTextureID();
    DeleteObject(texture);
    // One ID is enough here: an 8 x 8 texture on this device has no padded copy to free.
    EXPECT_EQ(m_Device.Get().destroyed, std::vector<TextureID>{id});
    Uploads().clear();
    // If the deleted texture were still queued, this call would work on a dangling pointer.
    Texture2D::UploadPendingTextures();
    EXPECT_TRUE(Uploads().empty());
}

// Whether another thread could take the queue's lock while the device uploaded.
class PendingTextureUploadsTest : public Texture2DTest
{
protected:
    void SetUp() override
    {
        // Runs inside each upload, while the device is still busy with it. The lock is tried from
        // a second thread because the question is whether others are shut out, which the uploading
        // thread cannot tell by trying it itself.
        m_Device.Get().onUpload = [this]
        {
            std::future<bool> free = std::async(std::launch::async,
                                                []
                                                {
                                                    Mutex& mutex = Texture2D::GetPendingTextureUploadsMutex();
                                                    if (!mutex.TryLock())
                                                        return false;
                                                    // The probe gives the lock back at once, or the
                                                    // uploading thread could not take it again.
                                                    mutex.Unlock();
                                                    return true;
                                                });
            // get() waits for the probe to finish, so the answer belongs to this upload and not to
            // a later moment.
            m_LockFree.push_back(free.get());
        };
    }
    // One entry per upload, true if the other thread got the lock.
    std::vector<bool> m_LockFree;
};

// The lock is held through the uploads only when the batch is larger than 512 KiB in total. The
// three cases come to 600, 400 and 512 KiB, and the last shows that the limit itself still counts
// as small.
TEST_F(PendingTextureUploadsTest, LargeBatchesKeepTheQueueLocked)
{
    struct Case
    {
        int count, width, height;
        bool lockFree;
    } cases[] = {
        {3, 256, 200, false}, // 3 x 200 KiB
        {2, 256, 200, true},  // 400 KiB
        {2, 256, 256, true},  // exactly 512 KiB
    };
    for (const Case& c : cases)
    {
        for (int i = 0; i < c.count; ++i)
            Keep(NewPatternTexture(c.width, c.height, kTexFormatRGBA32, false))->AwakeOnLoadingThread();
        // Drops the answers of the previous case, so that the count below covers this batch alone.
        m_LockFree.clear();
        Texture2D::UploadPendingTextures();
        ASSERT_EQ(m_LockFree.size(), size_t(c.count));
        for (bool free : m_LockFree)
            EXPECT_EQ(free, c.lockFree) << c.count << " x " << c.width << " x " << c.height;
    }
}

TEST_F(PendingTextureUploadsTest, QueueTakesTexturesFromALoadingThread)
{
    constexpr int kCount = 40;
    std::vector<Texture2D*> textures;
    // The textures are made before the thread starts, so that the two threads share only the
    // queue.
    for (int i = 0; i < kCount; ++i)
        textures.push_back(Keep(NewPatternTexture(4, 4, kTexFormatRGBA32, false)));
    std::thread loader(
        [&]
        {
            for (Texture2D* texture : textures)
                texture->AwakeOnLoadingThread();
        });
    size_t uploaded = 0;
    // Uploading runs alongside the queueing, so a pass may find any part of the 40 textures, or
    // none. The loop ends only when all have arrived, so a lost entry would show as a test that
    // does not finish.
    while (uploaded < kCount)
    {
        Texture2D::UploadPendingTextures();
        uploaded = Uploads().size();
        if (uploaded < kCount)
            std::this_thread::yield();
    }
    loader.join();
    // One more pass after the loader is done: a texture queued twice would push the count above
    // 40.
    Texture2D::UploadPendingTextures();
    EXPECT_EQ(Uploads().size(), size_t(kCount));
}

// ---- Stored form ---------------------------------------------------------------------------------------

TEST_F(Texture2DTest, StoredFormRoundTrips)
{
    Texture2D* source = Keep(NewPatternTexture(8, 4, kTexFormatRGB24, true));
    source->SetName("brick");
    source->GetSettings().m_Aniso = 3;
    source->SetColorSpaceNoApply(1);
    const std::vector<uint8_t> bytes = WriteTextureStreamed(*source);
    Texture2D* copy = Keep(NewTexture2D());
    ASSERT_TRUE(ReadTextureStreamed(*copy, bytes));
    EXPECT_STREQ(copy->GetName(), "brick");
    EXPECT_EQ(copy->GetDataWidth(), 8);
    EXPECT_EQ(copy->GetTextureFormat(), kTexFormatRGB24);
    // 8 x 4, 4 x 2, 2 x 1 and 1 x 1 give four levels.
    EXPECT_EQ(copy->CountMipmaps(), 4);
    EXPECT_EQ(copy->GetSettings().m_Aniso, 3);
    EXPECT_EQ(copy->GetColorSpace(), 1);
    const SharedTextureData* data = copy->GetSharedTextureData();
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(data->GetDataSize(), source->GetSharedTextureData()->GetDataSize());
    EXPECT_EQ(0, std::memcmp(data->GetData(), source->GetSharedTextureData()->GetData(), data->GetDataSize()));
    // Comparing with an image built field by field fixes the layout itself. A round trip alone
    // would also pass if writing and reading shared the same mistake.
    EXPECT_EQ(bytes, BuildTextureImage(
                         [&]
                         {
                             StoredTextureFields fields;
                             fields.name = "brick";
                             fields.width = 8;
                             fields.imageSize = int32_t(data->GetImageSize());
                             fields.format = kTexFormatRGB24;
                             fields.mipCount = 4;
                             fields.aniso = 3;
                             fields.colorSpace = 1;
                             fields.pixels.assign(data->GetData(), data->GetData() + data->GetDataSize());
                             return fields;
                         }(),
                         false));
}

// Data from a machine of the other byte order is swapped by the size of a channel or packed pixel:
// pairs for RGB565, groups of four for floats, and not at all for RGBA32, whose channels are
// single bytes.
TEST_F(Texture2DTest, SwappedReadSwapsSixteenBitAndFloatData)
{
    struct Case
    {
        TextureFormat format;
        int bytesPerPixel;
        std::vector<uint8_t> stored, expected;
    } cases[] = {
        {kTexFormatRGB565, 2, {1, 2, 3, 4}, {2, 1, 4, 3}},
        {kTexFormatARGBFloat,
         16,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
         {4, 3, 2, 1, 8, 7, 6, 5, 12, 11, 10, 9, 16, 15, 14, 13}},
        {kTexFormatRGBA32, 4, {1, 2, 3, 4}, {1, 2, 3, 4}},
    };
    for (const Case& c : cases)
    {
        StoredTextureFields fields;
        // The width follows from the byte count: 4 bytes of RGB565 are 2 pixels, and 16 bytes of
        // ARGBFloat are 1. With a height of 1, the data is exactly one level.
        fields.width = int32_t(c.stored.size()) / c.bytesPerPixel;
        fields.height = 1;
        fields.format = c.format;
        fields.imageSize = int32_t(c.stored.size());
        fields.pixels = c.stored;
        Texture2D* texture = Keep(NewTexture2D());
        ASSERT_TRUE(ReadTextureSwapped(*texture, BuildTextureImage(fields, true)));
        const SharedTextureData* data = texture->GetSharedTextureData();
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(std::vector<uint8_t>(data->GetData(), data->GetData() + data->GetDataSize()), c.expected) << c.format;
    }
}

// Each case spoils one property of an otherwise default image. The texture must then refuse the
// pixels and log a message, rather than keep storage whose size does not match its description.
TEST_F(Texture2DTest, InconsistentStoredDataLeavesTheTextureWithoutStorage)
{
    struct Case
    {
        const char* what;
        std::function<void(StoredTextureFields&)> change;
    } cases[] = {
        {"invalid format", [](StoredTextureFields& f) { f.format = 24; }},
        {"too wide", [](StoredTextureFields& f) { f.width = 16385; }},
        {"negative height", [](StoredTextureFields& f) { f.height = -4; }},
        {"two images", [](StoredTextureFields& f) { f.imageCount = 2; }},
        {"image size below the level", [](StoredTextureFields& f) { f.imageSize = 60; }},
        {"image size below the chain", [](StoredTextureFields& f) { f.mipCount = 3; }},
        {"byte count disagrees",
         [](StoredTextureFields& f)
         {
             // The count and the pixels are shortened together, so the stream itself stays well
             // formed and only the image size contradicts it.
             f.byteCountOverride = 60;
             f.pixels.resize(60);
         }},
    };
    for (const Case& c : cases)
    {
        StoredTextureFields fields;
        c.change(fields);
        Texture2D* texture = Keep(NewTexture2D());
        TextureLogCapture log;
        ReadTextureStreamed(*texture, BuildTextureImage(fields, false));
        EXPECT_EQ(texture->GetSharedTextureData(), nullptr) << c.what;
        EXPECT_FALSE(log.Messages().empty()) << c.what;
        // Has no expectation of its own: uploading a texture that was left without storage just
        // has to return.
        texture->UploadTexture(false);
    }
}

TEST_F(Texture2DTest, TruncatedImageFailsTheRead)
{
    std::vector<uint8_t> bytes = BuildTextureImage(StoredTextureFields(), false);
    // The header still announces the full pixel data, so the reader runs out of bytes. Here the
    // read itself has to report failure.
    bytes.resize(bytes.size() - 8);
    Texture2D* texture = Keep(NewTexture2D());
    TextureLogCapture log;
    EXPECT_FALSE(ReadTextureStreamed(*texture, bytes));
}
} // namespace

namespace
{
// The first stored layout: m_MipMap (a bool) where version 2 stores m_MipCount.
struct StoredVersion1
{
    int32_t width = 8, height = 8, imageSize = 0, format = kTexFormatRGBA32;
    bool mipMap = true;
    std::vector<uint8_t> pixels;

    // Uses the real class's type name, so the generated type tree passes for one of a stored
    // Texture2D.
    static const char* GetTypeString() { return "Texture2D"; }
    // The order of these calls is the stored layout. The same function serves to build the type
    // tree and to write the bytes, so the two cannot drift apart.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // Marks the layout as the old one, so that the reader converts m_MipMap instead of looking
        // for a count.
        transfer.SetVersion(1);
        ScratchString name("old");
        transfer.Transfer(name, "m_Name", kMetaHidden);
        transfer.Transfer(width, "m_Width");
        transfer.Transfer(height, "m_Height");
        transfer.Transfer(imageSize, "m_CompleteImageSize");
        transfer.Transfer(format, "m_TextureFormat");
        transfer.Transfer(mipMap, "m_MipMap");
        bool readable = true, readAllowed = true;
        transfer.Transfer(readable, "m_IsReadable");
        transfer.Transfer(readAllowed, "m_ReadAllowed");
        // The three bools before this take one byte each, so the integers that follow need the
        // padding.
        transfer.Align();
        int32_t imageCount = 1, dimension = 2, usage = 0, colorSpace = 0;
        transfer.Transfer(imageCount, "m_ImageCount");
        transfer.Transfer(dimension, "m_TextureDimension");
        GLTextureSettings settings;
        transfer.Transfer(settings, "m_TextureSettings");
        transfer.Transfer(usage, "m_LightmapFormat");
        transfer.Transfer(colorSpace, "m_ColorSpace");
        uint32_t byteCount = uint32_t(pixels.size());
        // The byte count goes first, because a reader must know it before it can take the body.
        transfer.TransferTypelessDataHeader(byteCount, "image data");
        transfer.TransferTypelessDataBody(byteCount, pixels.data());
    }
};

class RestrictedVersion1Test : public Texture2DTest
{
protected:
    RestrictedVersion1Test() : Texture2DTest(1) {}
};

TEST_F(RestrictedVersion1Test, VersionOneMipMapGetsTheFullCountOfItsDeviceSize)
{
    // 12 x 12 on a restricted device: the device size with mip maps is 16 x 16, five levels, while
    // the stored chain is the four levels of 12 x 12.
    StoredVersion1 stored;
    stored.width = stored.height = 12;
    // The stored chain is 12 x 12, 6 x 6, 3 x 3 and 1 x 1: 190 pixels, or 760 bytes.
    stored.imageSize = int32_t(ComputeFullMipChainSize(12, 12, kTexFormatRGBA32));
    stored.pixels.assign(size_t(stored.imageSize), 7);
    TypeTree tree;
    // The tree describes the old fields by name and type, which is what lets the safe read match
    // them against the present layout.
    GenerateTypeTree(stored, tree);
    const std::vector<uint8_t> bytes = WriteStreamed(stored);
    Texture2D* texture = Keep(NewTexture2D());
    SafeReadSession session(tree, bytes);
    texture->TransferSafeRead(session.Reader());
    EXPECT_TRUE(session.End());
    // The old flag says only that mip maps exist, so the count is worked out from the 16 x 16
    // device size: 16, 8, 4, 2 and 1. The stored data, one level shorter, must still be accepted.
    EXPECT_EQ(texture->CountMipmaps(), 5);
    EXPECT_EQ(texture->GetGLWidth(), 16);
    ASSERT_NE(texture->GetSharedTextureData(), nullptr);
    EXPECT_EQ(texture->GetSharedTextureData()->GetData()[0], 7);
    texture->UploadTexture(false);
    // 12 x 12 with mip maps needs both the scaled and the padded texture on this device, and the
    // main one must get its five levels although only four are stored.
    ASSERT_EQ(Uploads().size(), 2u);
    EXPECT_EQ(Uploads()[0].mipCount, 5);
}
} // namespace
