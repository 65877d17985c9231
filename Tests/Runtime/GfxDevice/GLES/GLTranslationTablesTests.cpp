/*
 * Checks the tables that turn engine enumerations into GL tokens. Some depend on the capability
 * record and the level: these are built anew through Build for each configuration, so a test
 * changes one capability, builds again and compares the entries. Others are fixed lookups called
 * as free functions, with no setup. Entries without a GL equivalent mostly hold kGLInvalidEnum,
 * while a few hold 0, and the tests keep the two apart. The last test covers how a blend
 * description becomes a ready GL state object.
 */
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GLES/GLTranslationTables.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Tests/Runtime/GfxDevice/GLES/GLTestSupport.h"

namespace
{
// Returns a fresh copy, so changing the capabilities afterwards leaves earlier tables as they
// were. The level is passed apart from caps.level, which lets a test combine a record with another
// level.
GLTranslationTables Build(const GraphicsCapsGLES& caps, int level)
{
    GLTranslationTables tables;
    BuildGLTranslationTables(tables, caps, level);
    return tables;
}

TEST(GLTranslationTables, TexturesWithout3DSupportTranslateDimension3ToTheMarker)
{
    GraphicsCapsGLES caps = MakeCaps(kGLLevelES2);
    GLTranslationTables tables = Build(caps, kGLLevelES2);
    EXPECT_EQ(0xBEEFBEEFu, tables.TextureTarget(3));
    EXPECT_EQ(uint32_t(GL_TEXTURE_2D), tables.TextureTarget(2));
    EXPECT_EQ(uint32_t(GL_TEXTURE_CUBE_MAP), tables.TextureTarget(4));
    // Dimension 1 has no target at all, whatever the capabilities say.
    EXPECT_EQ(kGLInvalidEnum, tables.TextureTarget(1));
    caps.has3DTextures = true;
    // The level is still ES 2: the capability alone decides whether dimension 3 has a target.
    EXPECT_EQ(uint32_t(GL_TEXTURE_3D), Build(caps, kGLLevelES2).TextureTarget(3));
}

TEST(GLTranslationTables, FramebufferTargetsFollowMultisampleResolve)
{
    GraphicsCapsGLES caps = MakeCaps(kGLLevelES3);
    GLTranslationTables tables = Build(caps, kGLLevelES3);
    EXPECT_EQ(uint32_t(GL_DRAW_FRAMEBUFFER), tables.framebufferTarget[0]);
    EXPECT_EQ(uint32_t(GL_READ_FRAMEBUFFER), tables.framebufferTarget[1]);
    // The level stays at ES 3, so the change below comes from the capability alone.
    caps.hasMultisampleResolve = false;
    tables = Build(caps, kGLLevelES3);
    EXPECT_EQ(uint32_t(GL_FRAMEBUFFER), tables.framebufferTarget[0]);
    EXPECT_EQ(uint32_t(GL_FRAMEBUFFER), tables.framebufferTarget[1]);
}

TEST(GLTranslationTables, TextureFormatRowsFollowLevelAndStorage)
{
    // OpenGL ES 2 without texture storage: unsized upload formats, no storage flags.
    GraphicsCapsGLES caps = MakeCaps(kGLLevelES2);
    GLTranslationTables es2 = Build(caps, kGLLevelES2);
    const GLTextureFormatDesc& rgba = es2.textureFormat[4];
    // The sized format is filled even here. The upload format is unsized because ES 2 wants the
    // internal format of a texture upload to equal its pixel format.
    EXPECT_EQ(uint32_t(GL_RGBA8), rgba.sizedFormat);
    EXPECT_EQ(uint32_t(GL_RGBA), rgba.uploadFormat);
    EXPECT_EQ(uint32_t(GL_SRGB_ALPHA_EXT), rgba.uploadFormatSRGB);
    EXPECT_EQ(0u, rgba.flags);
    // The OES extension token for half floats has a different value from the core GL_HALF_FLOAT,
    // so an ES 2 driver would reject the core one. The vertex type table makes the same choice.
    EXPECT_EQ(uint32_t(GL_HALF_FLOAT_OES), es2.textureFormat[17].pixelType);
    EXPECT_EQ(uint32_t(GL_RGBA), es2.textureFormat[17].uploadFormat);
    EXPECT_EQ(uint32_t(GL_ETC1_RGB8_OES), es2.textureFormat[34].uploadFormat);
    EXPECT_EQ(uint32_t(GL_HALF_FLOAT_OES), es2.vertexType[1]);

    // OpenGL ES 3 with storage: sized formats and the storage bit on every filled row.
    caps = MakeCaps(kGLLevelES3);
    GLTranslationTables es3 = Build(caps, kGLLevelES3);
    EXPECT_EQ(uint32_t(GL_RGBA8), es3.textureFormat[4].uploadFormat);
    EXPECT_EQ(uint32_t(GL_SRGB8_ALPHA8), es3.textureFormat[4].uploadFormatSRGB);
    EXPECT_EQ(uint32_t(GLTextureFormatDesc::kStorage), es3.textureFormat[4].flags);
    EXPECT_EQ(uint32_t(GL_RGBA16F), es3.textureFormat[17].uploadFormat);
    EXPECT_EQ(uint32_t(GL_HALF_FLOAT), es3.textureFormat[17].pixelType);
    // ETC2 decoders also read ETC1 data, so ES 3 can take the same format through the core ETC2
    // token.
    EXPECT_EQ(uint32_t(GL_COMPRESSED_RGB8_ETC2), es3.textureFormat[34].uploadFormat);
    // Flags add up: row 34 is compressed, ETC and storage, while row 10 below is compressed
    // without the ETC bit.
    EXPECT_EQ(uint32_t(GLTextureFormatDesc::kCompressed | GLTextureFormatDesc::kETC | GLTextureFormatDesc::kStorage),
              es3.textureFormat[34].flags);
    EXPECT_EQ(uint32_t(GLTextureFormatDesc::kCompressed | GLTextureFormatDesc::kStorage), es3.textureFormat[10].flags);
    // Format 1 keeps its storage bit everywhere but on level 1.
    caps.hasTextureStorage = true;
    // Storage is on in both builds, so the difference between these two lines comes from the
    // level.
    EXPECT_EQ(0u, Build(caps, kGLLevelES2).textureFormat[1].flags);
    EXPECT_EQ(uint32_t(GLTextureFormatDesc::kStorage), Build(caps, kGLLevelES3).textureFormat[1].flags);
}

TEST(GLTranslationTables, RowsWithoutAGLFormatHoldTheMarker)
{
    GLTranslationTables tables = Build(MakeCaps(kGLLevelES3), kGLLevelES3);
    // Each field of these rows is checked, since a caller may look at any one of them. The format
    // number is streamed so that a failure inside the loop names its row.
    for (int format : {21, 22, 24, 25, 26, 27, 28, 29, 37, 38, 39, 40, 60, 61})
    {
        const GLTextureFormatDesc& row = tables.textureFormat[format];
        EXPECT_EQ(kGLInvalidEnum, row.sizedFormat) << format;
        EXPECT_EQ(kGLInvalidEnum, row.uploadFormat) << format;
        EXPECT_EQ(kGLInvalidEnum, row.uploadFormatSRGB) << format;
        EXPECT_EQ(kGLInvalidEnum, row.pixelFormat) << format;
        EXPECT_EQ(kGLInvalidEnum, row.pixelType) << format;
        EXPECT_EQ(0u, row.flags) << format;
        EXPECT_EQ(0u, row.swizzle) << format;
    }
    // Format 0 is different from the rows above: it holds zeros and not the marker. The OR is 0
    // only if all its operands are 0, so one check covers five fields.
    const GLTextureFormatDesc& none = tables.textureFormat[0];
    EXPECT_EQ(0u, none.sizedFormat | none.uploadFormat | none.pixelFormat | none.flags | none.swizzle);
}

TEST(GLTranslationTables, AlphaAndBGRAFollowTheSwizzleSupport)
{
    GraphicsCapsGLES caps = MakeCaps(kGLLevelES3);
    // Support level 2 relies on swizzling: alpha is stored in a red texture and format 14 uploads
    // as plain RGBA. Level 1 below uses the alpha and BGRA extension tokens instead.
    caps.bgraSupportLevel = 2;
    GLTranslationTables swizzled = Build(caps, kGLLevelES3);
    EXPECT_EQ(uint32_t(GL_R8), swizzled.textureFormat[1].sizedFormat);
    EXPECT_EQ(uint32_t(GL_RED), swizzled.textureFormat[1].pixelFormat);
    EXPECT_EQ(uint32_t(GL_RGBA), swizzled.textureFormat[14].pixelFormat);
    caps.bgraSupportLevel = 1;
    GLTranslationTables extension = Build(caps, kGLLevelES3);
    EXPECT_EQ(uint32_t(GL_ALPHA8_EXT), extension.textureFormat[1].sizedFormat);
    EXPECT_EQ(uint32_t(GL_ALPHA), extension.textureFormat[1].pixelFormat);
    EXPECT_EQ(uint32_t(GL_BGRA_EXT), extension.textureFormat[14].pixelFormat);
    EXPECT_EQ(uint32_t(GL_BGRA8_EXT), extension.textureFormat[14].uploadFormat); // with texture storage
    // Same record, desktop level. GL_BGRA and GL_BGRA_EXT share one value, so the visible
    // difference is the upload format: desktop GL takes BGRA as pixel layout for an RGBA8 texture,
    // not as an internal format.
    GLTranslationTables desktop = Build(caps, kGLLevelCore45);
    EXPECT_EQ(uint32_t(GL_BGRA), desktop.textureFormat[14].pixelFormat);
    EXPECT_EQ(uint32_t(GL_RGBA8), desktop.textureFormat[14].uploadFormat);
}

TEST(GLTranslationTables, DepthFormatsFollowTheDepthCapabilities)
{
    GraphicsCapsGLES caps;
    // One combination of capabilities with the tokens expected for depth formats 1 and 2.
    struct Case
    {
        bool packed, depth24, nonlinear;
        uint32_t depth16, depth24Format;
    };
    // Depth format 2 falls back step by step: packed depth-stencil, then plain 24 bit, then
    // whatever format 1 uses. In the last row both are missing, so it takes the 16-bit token,
    // which the nonlinear capability has replaced.
    const Case cases[] = {
        {true, true, false, GL_DEPTH_COMPONENT16, GL_DEPTH24_STENCIL8},
        {false, true, false, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT24},
        {false, false, false, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT16},
        {false, false, true, GL_DEPTH_COMPONENT16_NONLINEAR_NV, GL_DEPTH_COMPONENT16_NONLINEAR_NV},
    };
    for (const Case& c : cases)
    {
        caps.hasPackedDepthStencil = c.packed;
        caps.hasDepth24 = c.depth24;
        caps.hasDepthNonlinear = c.nonlinear;
        GLTranslationTables tables = Build(caps, kGLLevelES3);
        // Format 0 means no depth buffer and stays 0 in each combination.
        EXPECT_EQ(0u, tables.depthFormat[0]);
        EXPECT_EQ(c.depth16, tables.depthFormat[1]);
        EXPECT_EQ(c.depth24Format, tables.depthFormat[2]);
    }
}

TEST(GLTranslationTables, RenderTextureFormatsAndLabelTypes)
{
    GraphicsCapsGLES caps = MakeCaps(kGLLevelES3);
    GLTranslationTables tables = Build(caps, kGLLevelES3);
    EXPECT_EQ(uint32_t(GL_RGBA8), tables.renderTextureFormat[0]);
    // A render texture format without a GL equivalent holds 0 here, while the reverse lookup below
    // reports an unknown GL format with kGLInvalidEnum.
    EXPECT_EQ(0u, tables.renderTextureFormat[1]);
    EXPECT_EQ(uint32_t(GL_BGRA8_EXT), tables.renderTextureFormat[20]);
    // The reverse lookup returns the engine's index: RGBA16F is entry 2.
    EXPECT_EQ(2u, tables.RenderTextureFormatFromGL(GL_RGBA16F));
    EXPECT_EQ(kGLInvalidEnum, tables.RenderTextureFormatFromGL(GL_RGB8));
    EXPECT_EQ(uint32_t(GL_BUFFER_OBJECT_EXT), tables.objectType[0]);
    EXPECT_EQ(uint32_t(GL_FRAMEBUFFER), tables.objectType[10]);
    caps.hasKHRDebug = true;
    // The KHR debug extension names buffers with another token than the EXT label extension. The
    // choice is made while building, hence the new tables.
    EXPECT_EQ(uint32_t(GL_BUFFER), Build(caps, kGLLevelES3).objectType[0]);
    // Buffer targets are filled without regard to support: this ES 3 record has tokens for atomic
    // counter and parameter buffers too. An entry is no sign that the driver accepts the target.
    EXPECT_EQ(uint32_t(GL_ATOMIC_COUNTER_BUFFER), tables.bufferTarget[kGLBufferAtomicCounter]);
    EXPECT_EQ(uint32_t(GL_PARAMETER_BUFFER_ARB), tables.bufferTarget[kGLBufferParameter]);
}

TEST(GLTranslationTables, FixedTables)
{
    // A disabled comparison becomes the one that lets everything pass.
    EXPECT_EQ(uint32_t(GL_ALWAYS), GetGLCompareFunction(kFuncDisabled));
    EXPECT_EQ(uint32_t(GL_GEQUAL), GetGLCompareFunction(kFuncGEqual));
    EXPECT_EQ(uint32_t(GL_DECR_WRAP), GetGLStencilOp(kStencilOpDecrWrap));
    EXPECT_EQ(uint32_t(GL_ONE_MINUS_SRC_ALPHA), GetGLBlendFactor(kBlendOneMinusSrcAlpha));
    // Logical operations are no blend equations in GL, so the whole range must give the marker and
    // not a token that glBlendEquation would misread.
    for (int op = kBlendOpLogicalFirst; op <= kBlendOpLogicalLast; ++op)
        EXPECT_EQ(kGLInvalidEnum, GetGLBlendOp(op)) << op;
    EXPECT_EQ(uint32_t(GL_MULTIPLY_KHR), GetGLBlendOp(kBlendOpMultiply));
    EXPECT_EQ(uint32_t(GL_HSL_LUMINOSITY_KHR), GetGLBlendOp(kBlendOpHSLLuminosity));
    EXPECT_EQ(kGLInvalidEnum, GetGLTopology(kPrimitiveQuads));
    EXPECT_EQ(uint32_t(GL_POINTS), GetGLTopology(kPrimitivePoints));
    EXPECT_EQ(kGLInvalidEnum, GetGLReadDrawBuffer(1));
    EXPECT_EQ(uint32_t(GL_BACK), GetGLReadDrawBuffer(2));
    // Entry 10 is attachment 7, so the color attachments lie three places after their own number.
    EXPECT_EQ(uint32_t(GL_COLOR_ATTACHMENT7), GetGLReadDrawBuffer(10));
    // Filter 2 blends between mip levels and has no token without them. Magnification never uses
    // mips, so the same filter becomes plain GL_LINEAR there.
    EXPECT_EQ(kGLInvalidEnum, GetGLMinFilter(2, false));
    EXPECT_EQ(uint32_t(GL_LINEAR_MIPMAP_LINEAR), GetGLMinFilter(2, true));
    EXPECT_EQ(uint32_t(GL_LINEAR), GetGLMagFilter(2));
    // The argument is a bit mask: 3 = 1 | 2 selects color and depth together.
    EXPECT_EQ(uint32_t(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT), GetGLBlitBufferBits(3));
    EXPECT_EQ(uint32_t(GL_PROGRAM_POINT_SIZE), GetGLEnableCap(kGLCapProgramPointSize));
    EXPECT_EQ(uint32_t(GL_SHADER_STORAGE_BARRIER_BIT), GetGLMemoryBarrierBit(12));
    EXPECT_EQ(uint32_t(GL_COMPUTE_SHADER), GetGLShaderStage(kGLStageCompute));
    EXPECT_EQ(uint32_t(kGLStageFragment), GetShaderStageFromGL(GL_FRAGMENT_SHADER));
    EXPECT_EQ(kGLInvalidEnum, GetShaderStageFromGL(GL_TEXTURE_2D));
    // Points to four tokens in the order red, green, blue, alpha. Row 6 exchanges red and blue.
    const uint32_t* bgra = GetGLSwizzle(6);
    EXPECT_EQ((std::vector<uint32_t>{GL_BLUE, GL_GREEN, GL_RED, GL_ALPHA}), std::vector<uint32_t>(bgra, bgra + 4));
    // Four components give (4 - 1) << 2 = 12 and type 4 gives 4 << 4 = 64. In the next line two
    // components give 4, and type 3 gives 2 << 4 = 32, so the type goes through a code of its own
    // and is not simply shifted.
    EXPECT_EQ(3 | 12 | 64, GetGLVertexAttributeKey(3, 4, 4));
    EXPECT_EQ(0 | 4 | 32, GetGLVertexAttributeKey(0, 2, 3));
}

TEST(GLTranslationTables, BlendStateRecordsItsEquationKind)
{
    GfxBlendState description;
    description.srcBlend = kBlendSrcAlpha;
    description.dstBlend = kBlendOneMinusSrcAlpha;
    GLBlendState state = BuildGLBlendState(description);
    EXPECT_EQ(GL_SRC_ALPHA, state.srcColor);
    EXPECT_EQ(GL_ONE_MINUS_SRC_ALPHA, state.dstColor);
    // The description sets only the color factors; the alpha source keeps its default, which
    // translates to GL_ONE.
    EXPECT_EQ(GL_ONE, state.srcAlpha);
    EXPECT_EQ(GL_FUNC_ADD, state.colorOp);
    // In the four cases here the kind acts like two bits: 1 comes from the Max alpha operation, 2
    // from the Screen color operation. Add with add gives 0, add with Max 1, Screen with Max 3 and
    // Screen with add 2.
    EXPECT_EQ(0, state.equationKind);
    description.blendOpAlpha = kBlendOpMax;
    EXPECT_EQ(1, BuildGLBlendState(description).equationKind);
    description.blendOp = kBlendOpScreen;
    EXPECT_EQ(3, BuildGLBlendState(description).equationKind);
    description.blendOpAlpha = kBlendOpAdd;
    EXPECT_EQ(2, BuildGLBlendState(description).equationKind);
}
} // namespace
