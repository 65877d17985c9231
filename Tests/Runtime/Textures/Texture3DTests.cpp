// Texture3D: initialisation limits, volume mip rebuilding and uploads, and the stored form.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "Runtime/Core/Memory/ScratchString.h"
#include "Runtime/Serialization/SafeReader.h"
#include "Runtime/Serialization/TypeTreeBuilder.h"
#include "Runtime/Textures/Texture3D.h"
#include "Tests/Runtime/Serialization/SerializationTestSupport.h"
#include "Tests/Runtime/Textures/TextureKindsTestSupport.h"

namespace
{
// Runs each test against a device that records volume uploads, with the volumes held by m_Objects.
// Members are destroyed in reverse order of declaration, so the volumes' holder goes before the
// device; keep the two in this order.
class Texture3DTest : public testing::Test
{
protected:
    // The flag decides whether the device offers volume textures; NoVolumeDeviceTest passes false
    // and reuses the same helpers.
    explicit Texture3DTest(bool volumeTextures = true) : m_Device(volumeTextures) {}
    Texture3D* NewVolume() { return m_Objects.Keep(NewTextureObject<Texture3D>()); }
    TextureKindsDevice& Device() { return m_Device.Get(); }

    ScopedTextureKindsDevice m_Device;
    ScopedTextureObjects m_Objects;
};

class NoVolumeDeviceTest : public Texture3DTest
{
protected:
    NoVolumeDeviceTest() : Texture3DTest(false) {}
};

TEST_F(Texture3DTest, InitTextureBuildsTheWholeChain)
{
    Texture3D* volume = NewVolume();
    ASSERT_TRUE(volume->InitTexture(16, 16, 16, kTexFormatRGBA32, true));
    EXPECT_EQ(volume->CountMipmaps(), 5);
    // Levels of 16, 8, 4, 2 and 1 texels a side hold 4096 + 512 + 64 + 8 + 1 = 4681 texels, which
    // at 4 bytes each is 18724.
    EXPECT_EQ(volume->GetDataSize(), 18724u);
    EXPECT_EQ(volume->GetDimension(), 3);
    EXPECT_FLOAT_EQ(volume->GetTexelSizeX(), 1.0f / 16.0f);
    // The block holds one pixel more than the levels, all of it filled.
    for (uint32_t i = 0; i < volume->GetDataSize() + 4; ++i)
        ASSERT_EQ(volume->GetData()[i], 205) << i;
    // A second InitTexture on the same object replaces the old chain: 8 x 4 x 2 texels of 2 bytes
    // make 128 bytes in a single level.
    ASSERT_TRUE(volume->InitTexture(8, 4, 2, kTexFormatAlpha16, false));
    EXPECT_EQ(volume->CountMipmaps(), 1);
    EXPECT_EQ(volume->GetDataSize(), 128u);
}

TEST_F(Texture3DTest, RefusalsKeepThePreviousContents)
{
    // The rows also pin the order of the checks. The first has both a bad side and a bad format,
    // and the size message wins. A depth of 0 counts as not a power of two. A side of 2048 passes
    // the range check that 4096 fails, so the last two rows reach the byte limit: 2048 x 2048 x
    // 256 x 4 is 2^32, which would wrap to 0 in 32 bits.
    struct Case
    {
        int width, height, depth;
        TextureFormat format;
        const char* message;
    } cases[] = {
        {12, 16, 16, kTexFormatDXT1, "Texture3D has non-power of two size"},
        {16, 16, 0, kTexFormatRGBA32, "Texture3D has non-power of two size"},
        {16, 16, 16, kTexFormatDXT1, "Invalid texture format for Texture3D"},
        {16, 16, 16, kTexFormatNone, "Invalid texture format for Texture3D"},
        {16, 16, 16, kTexFormatRGBAFloat, "Invalid texture format for Texture3D"},
        {4096, 16, 16, kTexFormatRGBA32, "Texture3D has out of range width / height / depth"},
        {2048, 2048, 256, kTexFormatRGBA32, "Texture3D is too large"},
        {2048, 2048, 128, kTexFormatRGBA32, "Texture3D is too large"}, // exactly 2^31 bytes
    };
    Texture3D* volume = NewVolume();
    ASSERT_TRUE(volume->InitTexture(4, 4, 4, kTexFormatRGB24, true));
    volume->GetData()[0] = 42;
    // The address is kept so that a refusal that reallocates the block, even with equal contents,
    // is noticed.
    const uint8_t* block = volume->GetData();
    for (const Case& c : cases)
    {
        // A fresh capture for each case lets the test demand exactly one message, so a refusal may
        // not go on to report a second reason.
        TextureLogCapture log;
        EXPECT_FALSE(volume->InitTexture(c.width, c.height, c.depth, c.format, false));
        ASSERT_EQ(log.Messages().size(), 1u) << c.message;
        EXPECT_EQ(log.Messages()[0], c.message);
        EXPECT_EQ(volume->GetData(), block);
        EXPECT_EQ(volume->GetData()[0], 42);
        EXPECT_EQ(volume->GetDataWidth(), 4);
        EXPECT_EQ(volume->GetTextureFormat(), kTexFormatRGB24);
        EXPECT_EQ(volume->CountMipmaps(), 3);
    }
}

TEST_F(Texture3DTest, ApplyRebuildsLevelsAndUploads)
{
    Texture3D* volume = NewVolume();
    ASSERT_TRUE(volume->InitTexture(2, 2, 2, kTexFormatRGBA32, true));
    // The 32 bytes are two slices of 2 x 2 texels at 4 bytes: 10 fills the first slice and 30 the
    // second, so a level built from one slice alone would not come out as 20.
    for (int i = 0; i < 32; ++i)
        volume->GetData()[i] = uint8_t(i < 16 ? 10 : 30);
    volume->Apply(true);
    // Level 1 (one texel) averages the two slices.
    EXPECT_EQ(volume->GetData()[32], 20);
    ASSERT_EQ(Device().volumeUploads.size(), 1u);
    // This record is read before the next Apply adds another one; the later checks go through
    // back() instead of this reference.
    const RecordedVolumeUpload& upload = Device().volumeUploads[0];
    // Both levels travel in one block: 32 bytes for level 0 and 4 for the single texel of level 1.
    EXPECT_EQ(upload.bytes.size(), 36u);
    EXPECT_EQ(upload.depth, 2);
    EXPECT_EQ(upload.mipCount, 2);
    // The recorded flags tell the calls apart: 2 after Apply(true) and after a plain
    // UploadToGfxDevice, 0 after Apply(false).
    EXPECT_EQ(upload.flags, 2u);
    volume->Apply(false);
    EXPECT_EQ(Device().volumeUploads.back().flags, 0u);
    volume->UploadToGfxDevice();
    EXPECT_EQ(Device().volumeUploads.back().flags, 2u);
}

TEST_F(Texture3DTest, Alpha16LevelsAverageSixteenBitValues)
{
    Texture3D* volume = NewVolume();
    // Depth alone can give a chain: 1 x 1 x 2 shrinks to one texel, so level 1 starts after two
    // 2-byte texels, at byte 4.
    ASSERT_TRUE(volume->InitTexture(1, 1, 2, kTexFormatAlpha16, true));
    // 255 and 257 average to 256, and the carry between the two bytes is what a byte-wise average
    // loses.
    const uint16_t slices[2] = {0x00FF, 0x0101};
    std::memcpy(volume->GetData(), slices, 4);
    volume->RebuildMipMaps();
    uint16_t level1;
    std::memcpy(&level1, volume->GetData() + 4, 2);
    // A byte-wise average would give 0x0080.
    EXPECT_EQ(level1, 0x0100);
}

TEST_F(NoVolumeDeviceTest, ApplyStillRebuildsButUploadsNothing)
{
    Texture3D* volume = NewVolume();
    ASSERT_TRUE(volume->InitTexture(2, 2, 2, kTexFormatAlpha8, true));
    // Level 0 is 8 one-byte texels, so byte 8 is level 1. A new block is filled with 205, so
    // reading 90 there shows that the rebuild ran although the device takes no volumes.
    std::memset(volume->GetData(), 90, 8);
    volume->Apply(true);
    EXPECT_EQ(volume->GetData()[8], 90);
    EXPECT_TRUE(Device().volumeUploads.empty());
    EXPECT_FALSE(volume->IsUploaded());
}

TEST_F(Texture3DTest, AwakeUploadsTheBlockOnly)
{
    Texture3D* volume = NewVolume();
    // Without pixels neither awake mode may upload; the same mode does upload once InitTexture has
    // made a block.
    volume->Awake(kAwakeAddedFromCode);
    volume->Awake(kAwakeFromLoad);
    EXPECT_TRUE(Device().volumeUploads.empty());
    ASSERT_TRUE(volume->InitTexture(2, 2, 2, kTexFormatAlpha8, false));
    volume->Awake(kAwakeAddedFromCode);
    ASSERT_EQ(Device().volumeUploads.size(), 1u);
    EXPECT_EQ(Device().volumeUploads.back().width, 2);
    EXPECT_TRUE(volume->IsUploaded());
}

// The stored fields of a hand-made volume, in stored order.
struct StoredVolumeFields
{
    // The defaults agree with each other: 2 x 2 x 2 texels of 4 bytes are the 32 bytes in dataSize
    // and in pixels. A test can therefore break one field and know what caused the refusal.
    int32_t width = 2, height = 2, depth = 2, format = kTexFormatRGBA32, mipCount = 1;
    uint32_t dataSize = 32;
    int32_t filter = 2, aniso = 3, wrap = 1;
    float bias = 0.5f;
    int64_t byteCountOverride = -1;
    std::vector<uint8_t> pixels = std::vector<uint8_t>(32, 0);
};

// Writes the fields as the byte image a reader expects, padded to 4 bytes at the end. With swap
// set, each 32-bit word is reversed while the name's characters and the pixels keep their order,
// as in data from a machine of the other byte order.
std::vector<uint8_t> BuildVolumeImage(const StoredVolumeFields& fields, bool swap)
{
    std::vector<uint8_t> out;
    auto u32 = [&](uint32_t value)
    {
        if (swap)
            value = __builtin_bswap32(value);
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
        out.insert(out.end(), p, p + 4);
    };
    // The name is stored as its length, 3, then its characters and one zero byte that brings the
    // next field back to a multiple of 4.
    u32(3);
    out.insert(out.end(), {'v', 'o', 'l', 0});
    for (int32_t value : {fields.width, fields.height, fields.depth, fields.format, fields.mipCount})
        u32(uint32_t(value));
    u32(fields.dataSize);
    u32(uint32_t(fields.filter));
    u32(uint32_t(fields.aniso));
    uint32_t bias;
    // The float's bits are moved into an integer so that u32 can swap them like any other word. In
    // the image the bias comes before the wrap mode.
    std::memcpy(&bias, &fields.bias, 4);
    u32(bias);
    u32(uint32_t(fields.wrap));
    u32(fields.byteCountOverride >= 0 ? uint32_t(fields.byteCountOverride) : uint32_t(fields.pixels.size()));
    out.insert(out.end(), fields.pixels.begin(), fields.pixels.end());
    while (out.size() % 4 != 0)
        out.push_back(0);
    return out;
}

TEST_F(Texture3DTest, StoredFormRoundTripsAndSwapsOnlyTheHeader)
{
    Texture3D* volume = NewVolume();
    ASSERT_TRUE(volume->InitTexture(4, 2, 2, kTexFormatAlpha16, true));
    // The chain has 16 + 2 + 1 texels of 2 bytes, 38 in all, so every byte gets its own value and
    // a shifted read would show.
    for (uint32_t i = 0; i < volume->GetDataSize(); ++i)
        volume->GetData()[i] = uint8_t(i);
    volume->GetSettings().m_FilterMode = 2;
    Texture3D* copy = NewVolume();
    ASSERT_TRUE(ReadObjectStreamed(*copy, WriteObjectStreamed(*volume)));
    ASSERT_EQ(copy->GetDataSize(), volume->GetDataSize());
    EXPECT_EQ(std::memcmp(copy->GetData(), volume->GetData(), volume->GetDataSize()), 0);
    EXPECT_EQ(copy->CountMipmaps(), 3);
    EXPECT_EQ(copy->GetDepth(), 2);
    EXPECT_EQ(copy->GetSettings().m_FilterMode, 2);

    StoredVolumeFields fields;
    // Two-byte texels make the swapped read meaningful: a reader that also swapped pixels would
    // turn the bytes 1, 2 into 2, 1 and fail the last comparison.
    fields.format = kTexFormatAlpha16;
    fields.dataSize = 16;
    fields.pixels.resize(16);
    for (size_t i = 0; i < fields.pixels.size(); ++i)
        fields.pixels[i] = uint8_t(i + 1);
    Texture3D* swapped = NewVolume();
    ASSERT_TRUE(ReadObjectSwapped(*swapped, BuildVolumeImage(fields, true)));
    EXPECT_EQ(swapped->GetDataWidth(), 2);
    EXPECT_EQ(swapped->GetTextureFormat(), kTexFormatAlpha16);
    EXPECT_EQ(swapped->GetSettings().m_MipBias, 0.5f);
    ASSERT_EQ(swapped->GetDataSize(), 16u);
    EXPECT_EQ(std::vector<uint8_t>(swapped->GetData(), swapped->GetData() + 16), fields.pixels);
}

TEST_F(Texture3DTest, InconsistentStoredDataLeavesTheVolumeWithoutPixels)
{
    // Each change spoils one property of the default image. Two levels are the most that sides of
    // 2 allow, so 3 is refused; 2 levels need 36 bytes where 32 are stored; 28 bytes fall short of
    // level 0 alone.
    struct Case
    {
        const char* what;
        std::function<void(StoredVolumeFields&)> change;
    } cases[] = {
        {"compressed format", [](StoredVolumeFields& f) { f.format = kTexFormatDXT1; }},
        {"no format", [](StoredVolumeFields& f) { f.format = 0; }},
        {"too wide", [](StoredVolumeFields& f) { f.width = 4096; }},
        {"negative depth", [](StoredVolumeFields& f) { f.depth = -2; }},
        {"no levels", [](StoredVolumeFields& f) { f.mipCount = 0; }},
        {"more levels than the sides", [](StoredVolumeFields& f) { f.mipCount = 3; }},
        {"bytes below the chain", [](StoredVolumeFields& f) { f.mipCount = 2; }},
        {"bytes below the level", [](StoredVolumeFields& f) { f.pixels.resize(28); }},
        // 2048 x 2048 x 2048 texels wrap 32 bits in a narrow product.
        {"huge sides",
         [](StoredVolumeFields& f)
         {
             // At one byte a texel this is 2^33 bytes, which is 0 in 32 bits, so a narrow product
             // would accept the 32 stored bytes as enough.
             f.width = f.height = f.depth = 2048;
             f.format = kTexFormatAlpha8;
         }},
    };
    for (const Case& c : cases)
    {
        StoredVolumeFields fields;
        c.change(fields);
        Texture3D* volume = NewVolume();
        // The volume starts with valid pixels, so the null pointer checked below proves that the
        // old block was dropped too, not just that nothing was loaded.
        ASSERT_TRUE(volume->InitTexture(2, 2, 2, kTexFormatRGBA32, false));
        TextureLogCapture log;
        // The read itself still reports success: bad contents cost the volume its pixels but do
        // not fail the load.
        EXPECT_TRUE(ReadObjectStreamed(*volume, BuildVolumeImage(fields, false))) << c.what;
        EXPECT_EQ(volume->GetData(), nullptr) << c.what;
        EXPECT_EQ(volume->GetDataSize(), 0u) << c.what;
        EXPECT_FALSE(log.Messages().empty()) << c.what;
        // Apply on a volume without pixels must return without an upload.
        volume->Apply(true);
        EXPECT_TRUE(Device().volumeUploads.empty()) << c.what;
    }
}
} // namespace

namespace
{
// The first stored layout: m_MipMap (a bool) where version 2 stores m_MipCount.
struct StoredVolumeVersion1
{
    // The defaults form a full chain: 4 x 2 x 2, 2 x 1 x 1 and one texel are 16 + 2 + 1 = 19 bytes
    // in Alpha8.
    int32_t width = 4, height = 2, depth = 2, format = kTexFormatAlpha8;
    bool mipMap = true;
    std::vector<uint8_t> pixels = std::vector<uint8_t>(16 + 2 + 1, 9);

    static const char* GetTypeString() { return "Texture3D"; }
    // One function serves both GenerateTypeTree and WriteStreamed, so the tree and the bytes
    // describe the same layout. The type string and field names are those of the real class, which
    // lets a safe read match them.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        ScratchString name("old");
        transfer.Transfer(name, "m_Name", kMetaHidden);
        transfer.Transfer(width, "m_Width");
        transfer.Transfer(height, "m_Height");
        transfer.Transfer(depth, "m_Depth");
        transfer.Transfer(format, "m_Format");
        transfer.Transfer(mipMap, "m_MipMap");
        // The bool takes a single byte, so the padding is needed to put m_DataSize on a 4-byte
        // boundary.
        transfer.Align();
        uint32_t dataSize = uint32_t(pixels.size());
        transfer.Transfer(dataSize, "m_DataSize");
        GLTextureSettings settings;
        transfer.Transfer(settings, "m_TextureSettings");
        uint32_t byteCount = uint32_t(pixels.size());
        transfer.TransferTypelessDataHeader(byteCount, "image data");
        transfer.TransferTypelessDataBody(byteCount, pixels.data());
    }
};

TEST_F(Texture3DTest, VersionOneMipMapGetsTheFullChainOfItsSides)
{
    StoredVolumeVersion1 stored;
    TypeTree tree;
    GenerateTypeTree(stored, tree);
    const std::vector<uint8_t> bytes = WriteStreamed(stored);
    Texture3D* volume = NewVolume();
    SafeReadSession session(tree, bytes);
    volume->TransferSafeRead(session.Reader());
    EXPECT_TRUE(session.End());
    // Three levels show that the bool was converted by way of the sides; taken directly as a
    // count, true would give 1.
    EXPECT_EQ(volume->CountMipmaps(), 3);
    EXPECT_EQ(volume->GetDepth(), 2);
    ASSERT_EQ(volume->GetDataSize(), 19u);
    // Byte 18 is the last one, the single texel of level 2.
    EXPECT_EQ(volume->GetData()[18], 9);
}
} // namespace
