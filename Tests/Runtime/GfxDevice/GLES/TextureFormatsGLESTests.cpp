// The texture upload policy on the fake driver: upload formats, warnings, storage levels and the GL
// calls of an upload. What the uploaded texels are is checked on Mesa (GLMesaCapabilitiesTests).
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/GfxDevice/GLES/TextureFormatsGLES.h"
#include "Tests/Runtime/GfxDevice/GLES/GLTestSupport.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
// What a device supporting only the uncompressed formats reports.
GraphicsCaps PlainCaps()
{
    // The loop writes each entry, so no result rests on the defaults of GraphicsCaps. Format
    // values 0 to 9 and 13 to 21 become supported; 10 to 12 and those above 21 do not. Tests then
    // switch single formats on or off from this base.
    GraphicsCaps caps;
    for (int f = 0; f < kCapsTextureFormatCount; ++f)
        caps.textureFormatSupported[f] = f <= 21 && (f < 10 || f > 12);
    return caps;
}
} // namespace

// GetUploadTextureFormat is asked directly, with no driver involved, so each answer depends on the
// two caps structures and the format alone.
TEST(TextureFormatsGLES, UploadFormatPolicy)
{
    GraphicsCaps caps = PlainCaps();
    GraphicsCapsGLES gles = MakeCaps(kGLLevelES3);
    // The table expects BGRA32 to turn into RGBA32, so BGRA support is withdrawn from both caps
    // structures before the loop.
    gles.bgraSupportLevel = 0;
    caps.textureFormatSupported[kTexFormatBGRA32] = 0;
    // ETC2_RGBA8 is switched on so that one compressed format passes through unchanged, while
    // DXT5, PVRTC and ASTC in the same table stay off and expand to RGBA32.
    caps.textureFormatSupported[kTexFormatETC2_RGBA8] = 1;
    struct Case
    {
        TextureFormat format, upload;
    } cases[] = {
        {kTexFormatARGB4444, kTexFormatRGBA4444}, {kTexFormatARGB32, kTexFormatRGBA32},
        {kTexFormatBGRA32, kTexFormatRGBA32},     {kTexFormatBGR24, kTexFormatRGB24},
        {kTexFormatRGB24, kTexFormatRGB24},       {kTexFormatAlpha8, kTexFormatAlpha8},
        {kTexFormatDXT5, kTexFormatRGBA32},       {kTexFormatPVRTC_RGB2, kTexFormatRGBA32},
        {kTexFormatETC2_RGBA8, kTexFormatETC2_RGBA8}, {kTexFormatASTC_RGBA_12x12, kTexFormatRGBA32},
        {kTexFormatRGBAHalf, kTexFormatRGBAHalf},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.upload, GetUploadTextureFormat(caps, gles, c.format)) << c.format;

    // The same format is asked about twice with its caps entry flipped: unsupported it falls back
    // to RGBA32, supported it is uploaded as it is.
    caps.textureFormatSupported[kTexFormatARGBFloat] = 0;
    EXPECT_EQ(kTexFormatRGBA32, GetUploadTextureFormat(caps, gles, kTexFormatARGBFloat));
    caps.textureFormatSupported[kTexFormatARGBFloat] = 1;
    EXPECT_EQ(kTexFormatARGBFloat, GetUploadTextureFormat(caps, gles, kTexFormatARGBFloat));
    // The caps entry for Alpha8 is not touched here. The API level alone changes the answer from
    // Alpha8 on ES3 to RGBA32, since a core profile has no GL_ALPHA textures.
    gles.level = kGLLevelCore41;
    EXPECT_EQ(kTexFormatRGBA32, GetUploadTextureFormat(caps, gles, kTexFormatAlpha8));
}

TEST(TextureFormatsGLES, WarningsNameTheFamily)
{
    GraphicsCaps caps = PlainCaps();
    // Formats of a known family are reported by its name. The last two rows take the general
    // message, which carries the numeric format value instead, 42 and 48.
    struct Case
    {
        TextureFormat format;
        const char* text;
    } cases[] = {
        {kTexFormatPVRTC_RGBA2, "WARNING: PVRTC texture format is not supported, decompressing texture\n"},
        {kTexFormatDXT1, "WARNING: DXT texture format is not supported, decompressing texture\n"},
        {kTexFormatETC_RGB4, "WARNING: ETC texture format is not supported, decompressing texture\n"},
        {kTexFormatETC2_RGBA1, "WARNING: ETC2 texture format is not supported, decompressing texture\n"},
        {kTexFormatATC_RGBA8, "WARNING: ATC texture format is not supported, decompressing texture\n"},
        {kTexFormat42, "WARNING: Compressed texture format (42) is not supported, decompressing texture\n"},
        {kTexFormatASTC_RGB_4x4, "WARNING: Compressed texture format (48) is not supported, decompressing texture\n"},
    };
    for (const Case& c : cases)
    {
        // Declared inside the loop so that each capture holds one format's message; the text is
        // compared whole, including the newline.
        ConsoleCapture console;
        EXPECT_TRUE(WarnIfCompressedFormatUnsupported(caps, c.format));
        EXPECT_EQ(c.text, console.Text());
    }
    // One capture spans both calls below: a compressed format that is supported and an
    // uncompressed one must each return false and print nothing.
    ConsoleCapture console;
    caps.textureFormatSupported[kTexFormatDXT1] = 1;
    EXPECT_FALSE(WarnIfCompressedFormatUnsupported(caps, kTexFormatDXT1));
    EXPECT_FALSE(WarnIfCompressedFormatUnsupported(caps, kTexFormatRGBA32));
    EXPECT_EQ("", console.Text());
}

// Levels smaller than a format's limit are not allocated. A 256 texel PVRTC 4 bpp texture asks for
// 9 levels and keeps 6, which are 256, 128, 64, 32, 16 and 8; as a cube map it stops at 16 and
// keeps 5. ETC stops at 4, so 64 keeps 5 of 7, while RGBA8 goes down to 1 and keeps all 7.
TEST(TextureFormatsGLES, StorageLevelsStopAtTheBlock)
{
    FakeGLApi fake(kGLLevelES3);
    struct Case
    {
        // The values used in this test are 2 for a 2D texture, 3 for a 3D texture and 4 for a cube
        // map.
        int dimension;
        uint32_t format;
        // Textures in the table are square. The expected kept count is both the return value and
        // the level count handed to glTexStorage2D.
        int size, levels, kept;
    } cases[] = {
        {2, GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, 256, 9, 6}, {4, GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, 256, 9, 5},
        {2, GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG, 256, 9, 5},  {2, GL_COMPRESSED_RGBA8_ETC2_EAC, 64, 7, 5},
        {2, GL_ETC1_RGB8_OES, 64, 7, 5},                      {2, GL_RGBA8, 64, 7, 7},
        {2, GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, 8, 1, 1},    {2, GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG, 16, 2, 1},
        {2, GL_COMPRESSED_RGBA8_ETC2_EAC, 8, 2, 2}, // a short chain keeps its block-sized levels
    };
    for (const Case& c : cases)
    {
        fake.gl.ClearCalls();
        EXPECT_EQ(c.kept, AllocateTextureStorageLevels(*fake, c.dimension, c.format, c.size, c.size, 1, c.levels));
        ASSERT_EQ(1u, fake.gl.Count("glTexStorage2D"));
        EXPECT_EQ(C("glTexStorage2D", c.dimension == 4 ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D, c.kept, c.format,
                    c.size, c.size),
                  fake.gl.Named("glTexStorage2D")[0]);
        // The sampling range has to end at the last allocated level, so 6 kept levels give a
        // maximum level of 5.
        EXPECT_EQ(C("glTexParameteri", c.dimension == 4 ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL,
                    c.kept - 1),
                  fake.gl.Named("glTexParameteri").back());
    }
    fake.gl.ClearCalls();
    // Dimension 3 takes the glTexStorage3D path; a cube of 8 has the four levels 8, 4, 2 and 1,
    // and all are kept.
    EXPECT_EQ(4, AllocateTextureStorageLevels(*fake, 3, GL_RGBA8, 8, 8, 8, 4));
    EXPECT_EQ(1u, fake.gl.Count("glTexStorage3D"));

    // GL rejects a second glTexStorage call on an immutable texture. When the driver reports the
    // texture as immutable, no storage is requested, yet the kept count of 6 is still returned
    // because the caller needs it.
    fake.gl.texParameters[GL_TEXTURE_IMMUTABLE_FORMAT] = 1;
    fake.gl.ClearCalls();
    EXPECT_EQ(6, AllocateTextureStorageLevels(*fake, 2, GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, 256, 256, 1, 9));
    EXPECT_EQ(0u, fake.gl.Count("glTexStorage2D"));
}

TEST(TextureFormatsGLES, UnsupportedCompressedUploadsEveryLevelAsRGBA)
{
    FakeGLApi fake(kGLLevelES3);
    GraphicsCaps caps = PlainCaps();
    const int size = 16, levels = 5;
    std::vector<uint8_t> pixels(ComputeMipChainSize(size, size, kTexFormatDXT5, levels), 0x5A);
    ConsoleCapture console;
    size_t consumed = UploadTextureImages(*fake, caps, 7, 2, kTexFormatDXT5, pixels.data(), 0, size, size, 1, levels, 0);
    // The return value counts source bytes in DXT5 form, not the larger RGBA bytes sent to GL, so
    // it can be used to step through the caller's data.
    EXPECT_EQ(pixels.size(), consumed);
    EXPECT_EQ("WARNING: DXT texture format is not supported, decompressing texture\n", console.Text());
    // Storage follows the upload format, RGBA8, so all five levels from 16 down to 1 are allocated
    // and the block limit of DXT5 plays no part.
    EXPECT_EQ(C("glTexStorage2D", GL_TEXTURE_2D, levels, GL_RGBA8, size, size), fake.gl.Named("glTexStorage2D")[0]);
    std::vector<GLCall> uploads = fake.gl.Named("glTexSubImage2D");
    ASSERT_EQ(size_t(levels), uploads.size());
    for (int level = 0; level < levels; ++level)
    {
        // The indices follow the glTexSubImage2D parameters: 1 is the level, 4 the width, 6 the
        // format, 7 the type and 8 the pixel pointer.
        const GLCall& call = uploads[size_t(level)];
        EXPECT_EQ(level, call.args[1]);
        EXPECT_EQ(size >> level, call.args[4]);
        EXPECT_EQ(GL_RGBA, call.args[6]);
        EXPECT_EQ(GL_UNSIGNED_BYTE, call.args[7]);
        EXPECT_NE(double(reinterpret_cast<uintptr_t>(pixels.data())), call.args[8]); // from the scratch image
    }
    EXPECT_EQ(0u, fake.gl.Count("glCompressedTexSubImage2D"));
}

TEST(TextureFormatsGLES, CubeFacesReadTheirOwnLevelsAndSupportedFormatsGoAsTheyAre)
{
    FakeGLApi fake(kGLLevelES3);
    GraphicsCaps caps = PlainCaps();
    caps.textureFormatSupported[kTexFormatETC2_RGBA8] = 1;
    const int size = 8, levels = 2;
    // One face takes 80 bytes: 8x8 is four ETC2 blocks of 16 bytes, 4x4 is one more block. This
    // size is also passed as the distance between faces.
    const size_t faceBytes = ComputeMipChainSize(size, size, kTexFormatETC2_RGBA8, levels);
    std::vector<uint8_t> pixels(faceBytes * 6);
    ConsoleCapture console;
    EXPECT_EQ(pixels.size(),
              UploadTextureImages(*fake, caps, 3, 4, kTexFormatETC2_RGBA8, pixels.data(), faceBytes, size, size, 1,
                                  levels, 1));
    EXPECT_EQ("", console.Text());
    std::vector<GLCall> uploads = fake.gl.Named("glCompressedTexSubImage2D");
    // Six faces with two levels each, uploaded face by face. Entry 10 is therefore level 0 of the
    // sixth face, and its data starts 5 * 80 = 400 bytes in.
    ASSERT_EQ(12u, uploads.size());
    // The fake records arguments as double, so pointers are converted the same way before they are
    // compared.
    const double base = double(reinterpret_cast<uintptr_t>(pixels.data()));
    EXPECT_EQ(GL_TEXTURE_CUBE_MAP_POSITIVE_X, uploads[0].args[0]);
    // The final argument of 1 in the upload call selects the sRGB variant of the format.
    EXPECT_EQ(fake->Tables().textureFormat[kTexFormatETC2_RGBA8].uploadFormatSRGB, uploads[0].args[6]);
    EXPECT_EQ(base, uploads[0].args[8]);
    EXPECT_EQ(base + 64, uploads[1].args[8]); // level 1 after the 64 bytes of level 0
    EXPECT_EQ(GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, uploads[10].args[0]);
    EXPECT_EQ(base + double(faceBytes) * 5, uploads[10].args[8]);
}

TEST(TextureFormatsGLES, SubImageConvertsOnlyWhenTheFormatChanges)
{
    FakeGLApi fake(kGLLevelES3);
    GraphicsCaps caps = PlainCaps();
    std::vector<uint8_t> pixels(4 * 4 * 4, 7);
    // Level 1, offset (2, 3) and size 4x4 all differ from their neighbours where it matters, so
    // swapped arguments would show in the recorded call. RGBA32 needs no conversion and the
    // caller's own pointer reaches GL.
    UploadTextureSubImage(*fake, caps, 5, kTexFormatRGBA32, pixels.data(), 1, 2, 3, 4, 4, 0);
    ASSERT_EQ(1u, fake.gl.Count("glTexSubImage2D"));
    EXPECT_EQ(C("glTexSubImage2D", GL_TEXTURE_2D, 1, 2, 3, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE,
                reinterpret_cast<uintptr_t>(pixels.data())),
              fake.gl.Named("glTexSubImage2D")[0]);
    fake.gl.ClearCalls();
    UploadTextureSubImage(*fake, caps, 5, kTexFormatARGB32, pixels.data(), 0, 0, 0, 4, 4, 0);
    ASSERT_EQ(1u, fake.gl.Count("glTexSubImage2D"));
    // ARGB32 also has four bytes per texel, but its channel order differs from the RGBA32 upload
    // format, so GL must be given a converted copy rather than the caller's memory.
    EXPECT_NE(double(reinterpret_cast<uintptr_t>(pixels.data())), fake.gl.Named("glTexSubImage2D")[0].args[8]);
}
