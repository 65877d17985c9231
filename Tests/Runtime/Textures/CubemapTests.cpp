// Cubemap: face initialisation, cube uploads without the mip limit, face mip rebuilding, the stored
// form with six images, and the camera seam that renders into faces.
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Textures/Cubemap.h"
#include "Tests/Runtime/Textures/TextureKindsTestSupport.h"

namespace
{
// Gives each test its own recording device and its own keeper for the objects it creates, so the
// upload counts checked below start afresh in every test.
class CubemapTest : public testing::Test
{
protected:
    Cubemap* NewCube() { return m_Objects.Keep(NewTextureObject<Cubemap>()); }
    // A cube with a byte pattern in every face.
    Cubemap* PatternCube(int size, TextureFormat format, bool mipMaps)
    {
        Cubemap* cube = NewCube();
        // The check is EXPECT_TRUE because the ASSERT macros return without a value and cannot be
        // used in a function that returns a pointer.
        EXPECT_TRUE(
            cube->InitTexture(size, size, format, mipMaps ? uint32_t(Texture2D::kMipMaps) : 0u, 1, -1, nullptr));
        SharedTextureData* data = cube->GetSharedTextureData();
        // 13 is odd, so the bytes run through 256 different values before repeating. In a 4 x 4
        // RGBA32 cube without mips, face 0 starts with 1 and face 1, at byte 64, with 65.
        for (size_t i = 0; i < data->GetDataSize(); ++i)
            data->GetData()[i] = uint8_t(i * 13 + 1);
        return cube;
    }
    TextureKindsDevice& Device() { return m_Device.Get(); }

    // Declared before the object keeper: members are destroyed in reverse order, so the keeper
    // goes while the device is still in place.
    ScopedTextureKindsDevice m_Device;
    ScopedTextureObjects m_Objects;
};

// Returns a copy of one level, so a test can hold it across a change to the cube and compare
// afterwards. The side comes from the width alone, so the faces must be square, and the cube must
// still have its pixel data.
std::vector<uint8_t> FaceLevel(const Cubemap& cube, int face, int mip)
{
    const SharedTextureData& data = *cube.GetSharedTextureData();
    const int side = std::max(1, data.GetWidth() >> mip);
    const uint8_t* level = data.GetLevelData(face, mip);
    return std::vector<uint8_t>(level, level + ComputeTextureImageSize(side, side, data.GetFormat()));
}

TEST_F(CubemapTest, FacesArePowerOfTwoFirstThenSquare)
{
    // 48 x 32 breaks both rules and must report the power-of-two one, which fixes the order of the
    // checks. 64 x 32 passes that check and fails only on squareness.
    struct Case
    {
        int width, height;
        const char* message;
    } cases[] = {
        {48, 48, "Texture has non-power of two size"},
        {48, 32, "Texture has non-power of two size"},
        {64, 32, "Cubemap faces must be square"},
    };
    for (const Case& c : cases)
    {
        Cubemap* cube = NewCube();
        TextureLogCapture log;
        EXPECT_FALSE(cube->InitTexture(c.width, c.height, kTexFormatRGBA32, 0, 6, -1, nullptr));
        ASSERT_EQ(log.Messages().size(), 1u);
        EXPECT_EQ(log.Messages()[0], c.message);
        EXPECT_EQ(cube->GetSharedTextureData(), nullptr);
    }
    Cubemap* cube = NewCube();
    // One image is asked for here and six are created. 64 halves down to 1 in seven levels: 64,
    // 32, 16, 8, 4, 2, 1.
    ASSERT_TRUE(cube->InitTexture(64, 64, kTexFormatRGBA32, Texture2D::kMipMaps, 1, -1, nullptr));
    EXPECT_EQ(cube->GetSharedTextureData()->GetImageCount(), 6);
    EXPECT_EQ(cube->GetSharedTextureData()->GetMipCount(), 7);
    EXPECT_EQ(cube->CountMipmaps(), 7);
    EXPECT_EQ(cube->GetDimension(), 4);
    EXPECT_EQ(cube->GetSourceTextures().size(), 6u);
}

TEST_F(CubemapTest, UploadSendsAllFacesClampedAndIgnoresTheMipLimit)
{
    Cubemap* cube = PatternCube(64, kTexFormatRGBA32, true);
    // The starting value matters: the wrap mode of 1 found after the uploads must be a change, not
    // the default.
    ASSERT_EQ(cube->GetSettings().m_WrapMode, 0);
    Texture::SetGlobalMipLimit(2, false);
    cube->Awake(kAwakeDefault);
    cube->UploadTexture(false);
    // The limit is shared by all textures, so it is put back before the checks; a failing ASSERT
    // leaves the test at once and would carry the limit into later tests.
    Texture::SetGlobalMipLimit(0, false);

    EXPECT_TRUE(Device().uploads.empty());
    ASSERT_EQ(Device().cubeUploads.size(), 2u);
    // One face with all its levels is 4 x (4096 + 1024 + 256 + 64 + 16 + 4 + 1) = 21844 bytes.
    // With the limit of 2 applied, the size and level count below would be smaller.
    const size_t face = ComputeFullMipChainSize(64, 64, kTexFormatRGBA32);
    const RecordedCubeUpload& first = Device().cubeUploads[0];
    EXPECT_EQ(first.faceDataSize, face);
    EXPECT_EQ(first.dataSize, 6 * face);
    EXPECT_EQ(first.size, 64);
    EXPECT_EQ(first.mipCount, 7);
    // The two uploads differ in the bit of value 2, which is set in the first and clear in the
    // second.
    EXPECT_EQ(first.flags, 3u);
    EXPECT_EQ(Device().cubeUploads[1].flags, 1u);
    EXPECT_EQ(cube->GetSettings().m_WrapMode, 1);
    ASSERT_FALSE(Device().params.empty());
    EXPECT_EQ(Device().params.back().wrapMode, 1);
    EXPECT_TRUE(cube->IsUploaded());
}

TEST_F(CubemapTest, UnreadableCubeDropsItsFacesAfterUpload)
{
    Cubemap* cube = PatternCube(16, kTexFormatRGBA32, true);
    cube->SetIsReadable(false);
    cube->UploadTexture(false);
    EXPECT_EQ(cube->GetSharedTextureData(), nullptr);
    // Capturing starts after the successful upload, so the two messages come from the rebuild and
    // the second upload, in that order.
    TextureLogCapture log;
    cube->RebuildMipMap();
    cube->UploadTexture(false);
    ASSERT_EQ(log.Messages().size(), 2u);
    EXPECT_EQ(log.Messages()[0], "Cubemap must have 6 faces");
    EXPECT_EQ(log.Messages()[1], "GetGLWidth() != GetGLHeight() || GetImageCount() != 6");
    EXPECT_EQ(Device().cubeUploads.size(), 1u);
}

TEST_F(CubemapTest, MipRebuildWorksFaceByFace)
{
    Cubemap* compressed = PatternCube(16, kTexFormatDXT5, true);
    // Taken before the rebuild, to show that the refused call leaves the smaller levels as they
    // were.
    const std::vector<uint8_t> compressedLevel = FaceLevel(*compressed, 2, 1);
    TextureLogCapture log;
    compressed->RebuildMipMap();
    EXPECT_EQ(log.Messages().back(), "Rebuilding mipmaps of compressed textures is not supported");
    EXPECT_EQ(FaceLevel(*compressed, 2, 1), compressedLevel);

    Cubemap* cube = PatternCube(4, kTexFormatRGBA32, true);
    // Each face a flat colour of its own: every rebuilt level keeps it.
    SharedTextureData& data = *cube->GetSharedTextureData();
    // Only the 64 bytes of level 0 are filled; the smaller levels keep the old pattern until the
    // rebuild. Averaging equal bytes changes nothing, so a different value in a level would mean
    // it was not rebuilt or was mixed with another face (10, 30, up to 110).
    for (int face = 0; face < 6; ++face)
        std::memset(data.GetData() + size_t(face) * data.GetImageSize(), 10 + face * 20, 64);
    cube->RebuildMipMap();
    for (int face = 0; face < 6; ++face)
        for (int mip = 1; mip < 3; ++mip)
            for (uint8_t byte : FaceLevel(*cube, face, mip))
                ASSERT_EQ(byte, 10 + face * 20) << face << " " << mip;
}

// A stored cube is the stored 2D texture followed by its list of source textures; the four zero
// bytes are the count of an empty list.
std::vector<uint8_t> CubeImage(StoredTextureFields fields)
{
    std::vector<uint8_t> bytes = BuildTextureImage(fields, false);
    bytes.insert(bytes.end(), 4, 0); // no source textures
    return bytes;
}

StoredTextureFields SixFaces()
{
    StoredTextureFields fields;
    fields.imageCount = 6;
    fields.pixels.assign(6 * 64, 0);
    for (size_t i = 0; i < fields.pixels.size(); ++i)
        fields.pixels[i] = uint8_t(i);
    return fields;
}

TEST_F(CubemapTest, StoredFormRoundTripsSixFaces)
{
    Cubemap* cube = PatternCube(8, kTexFormatRGBA32, true);
    // Only the ID in slot 2 is compared after reading, so the cube can serve as its own source. A
    // slot other than the first also shows that positions are kept.
    cube->GetSourceTextures()[2] = PPtr<Texture2D>(cube->GetInstanceID());
    const std::vector<uint8_t> bytes = WriteObjectStreamed(*cube);
    Cubemap* copy = NewCube();
    ASSERT_TRUE(ReadObjectStreamed(*copy, bytes));
    const SharedTextureData& data = *copy->GetSharedTextureData();
    ASSERT_EQ(data.GetImageCount(), 6);
    EXPECT_EQ(std::memcmp(data.GetData(), cube->GetSharedTextureData()->GetData(), data.GetDataSize()), 0);
    ASSERT_EQ(copy->GetSourceTextures().size(), 6u);
    EXPECT_EQ(copy->GetSourceTextures()[2].GetInstanceID(), cube->GetInstanceID());

    Cubemap* handMade = NewCube();
    ASSERT_TRUE(ReadObjectStreamed(*handMade, CubeImage(SixFaces())));
    // Byte 320 of the pattern wraps to 64.
    EXPECT_EQ(FaceLevel(*handMade, 5, 0)[0], uint8_t(5 * 64));
}

// Each case starts from the valid image of SixFaces and spoils it. A refused load must leave no
// pixel data and log something, and a later upload must not reach the device.
TEST_F(CubemapTest, StoredSizesMustHoldSixWholeImages)
{
    struct Case
    {
        const char* what;
        std::function<void(StoredTextureFields&)> change;
    } cases[] = {
        {"one image",
         [](StoredTextureFields& f)
         {
             // The count and the bytes agree with each other here, so only the demand for six
             // images can refuse it.
             f.imageCount = 1;
             f.pixels.resize(64);
         }},
        {"bytes of one image",
         [](StoredTextureFields& f)
         {
             f.byteCountOverride = 64;
             f.pixels.resize(64);
         }},
        {"image size below the chain", [](StoredTextureFields& f) { f.mipCount = 3; }},
        // Six images of this size wrap 32 bits to a byte count of 2.
        {"overflowing product",
         [](StoredTextureFields& f)
         {
             f.imageSize = 0x2AAAAAAB;
             // Two bytes match the wrapped product, so a check done in 32 bits would accept them
             // and later reads would run far past the buffer.
             f.pixels.assign(2, 1);
         }},
    };
    for (const Case& c : cases)
    {
        StoredTextureFields fields = SixFaces();
        c.change(fields);
        Cubemap* cube = NewCube();
        TextureLogCapture log;
        ReadObjectStreamed(*cube, CubeImage(fields));
        EXPECT_EQ(cube->GetSharedTextureData(), nullptr) << c.what;
        EXPECT_FALSE(log.Messages().empty()) << c.what;
        cube->UploadTexture(false);
    }
    EXPECT_TRUE(Device().cubeUploads.empty());
}

TEST_F(CubemapTest, StoredFacesThatAreNotSquareAreNeverReadPastTheirEnd)
{
    // 8 x 2 faces: the device would read 8 x 8 faces from 64 bytes each.
    StoredTextureFields fields = SixFaces();
    // The width is taken as the side of a device face: 8 x 8 pixels of 4 bytes are 256 bytes, four
    // times what a face holds.
    fields.width = 8;
    fields.height = 2;
    Cubemap* cube = NewCube();
    ASSERT_TRUE(ReadObjectStreamed(*cube, CubeImage(fields)));
    TextureLogCapture log;
    cube->UploadTexture(false);
    EXPECT_EQ(log.Messages().back(), "GetGLWidth() != GetGLHeight() || GetImageCount() != 6");
    EXPECT_TRUE(Device().cubeUploads.empty());

    // 2 x 8 faces: the 2 x 2 device faces fit, and are uploaded after the message.
    fields.width = 2;
    // Here a device face needs 2 x 2 x 4 = 16 of its 64 bytes, so the same mismatch does no harm.
    fields.height = 8;
    ASSERT_TRUE(ReadObjectStreamed(*cube, CubeImage(fields)));
    cube->UploadTexture(false);
    ASSERT_EQ(Device().cubeUploads.size(), 1u);
    EXPECT_EQ(Device().cubeUploads[0].size, 2);
    EXPECT_EQ(Device().cubeUploads[0].mipCount, 1);
}

// ReadFacesBack has a fixed signature with no room for test state, so it leaves its arguments here
// for the test to check.
Cubemap* s_RenderedCube = nullptr;
int s_RenderedMask = 0;

// Stands in for the camera's renderer: bit n of the mask selects face n, and each selected face is
// filled from the current frame.
bool ReadFacesBack(Object&, Cubemap& cube, int faceMask)
{
    s_RenderedCube = &cube;
    s_RenderedMask = faceMask;
    for (int face = 0; face < 6; ++face)
        if (faceMask & (1 << face))
            cube.ReadPixels(face, 0, 0, cube.GetDataWidth(), cube.GetDataHeight(), 0, 0, false, false);
    return true;
}

TEST_F(CubemapTest, CameraSeamReadsFacesBack)
{
    Cubemap* cube = PatternCube(4, kTexFormatARGB32, false);
    Cubemap* camera = NewCube(); // any object stands in for the camera
    {
        // This must run before a renderer is installed: without one the call fails and logs.
        TextureLogCapture log;
        EXPECT_FALSE(RenderIntoCubemap(*camera, *cube, 0x3F));
        EXPECT_FALSE(log.Messages().empty());
    }
    const std::vector<uint8_t> face0 = FaceLevel(*cube, 0, 0);
    SetCubemapFaceRenderer(&ReadFacesBack);
    // ReadPixels runs inside the renderer, so the call has to sit between the start and end of a
    // frame.
    Device().BeginFrame();
    EXPECT_TRUE(RenderIntoCubemap(*camera, *cube, 1 << 3));
    Device().EndFrame();
    // The renderer outlives the test unless it is cleared, and the failing call above depends on
    // there being none.
    SetCubemapFaceRenderer(nullptr);
    EXPECT_EQ(s_RenderedCube, cube);
    EXPECT_EQ(s_RenderedMask, 8);
    // Bit 0 is not in the mask, so face 0 must keep its pattern.
    EXPECT_EQ(FaceLevel(*cube, 0, 0), face0);
    // ARGB32 pixel (2, 1) of face 3 holds the frame's (2, 1, 7, 255).
    const std::vector<uint8_t> face3 = FaceLevel(*cube, 3, 0);
    // Row 1, column 2 of a face 4 pixels wide starts at byte 24; alpha comes first, then red,
    // green and blue.
    EXPECT_EQ(face3[(1 * 4 + 2) * 4 + 0], 255);
    EXPECT_EQ(face3[(1 * 4 + 2) * 4 + 1], 2);
    EXPECT_EQ(face3[(1 * 4 + 2) * 4 + 2], 1);
    EXPECT_EQ(face3[(1 * 4 + 2) * 4 + 3], 7);
}
} // namespace
