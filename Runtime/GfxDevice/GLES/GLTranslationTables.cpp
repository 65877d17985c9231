/*
 * Translates the engine's enumeration numbers into GL constants, and in two cases back again. The
 * fixed tables are constant arrays in the order of the engine's numbers, mostly read through the
 * bounds-checked At, so an entry's position is its meaning and a gap needs a placeholder.
 * BuildGLTranslationTables fills the table set that depends on the device, leaving the texture
 * formats to BuildTextureFormats. BuildGLBlendState and BuildGLStencilState run whole state
 * descriptions through the fixed lookups. No function here calls GL, so the tables can be built
 * from a capability record and a level alone.
 */
#include "Runtime/GfxDevice/GLES/GLTranslationTables.h"

#include "Runtime/GfxDevice/GLES/GLIncludes.h"

namespace
{
// Zero could not serve as the mark for "no counterpart", because GL_ZERO, GL_NONE and GL_POINTS
// are all 0 and are valid results of these tables.
constexpr uint32_t kInvalid = kGLInvalidEnum;

// N is deduced from the array, so the bound follows the table when entries are added. With the two
// entries of kWrap, index 1 gives GL_CLAMP_TO_EDGE, while 2 and -1 both give kInvalid.
template <class T, size_t N>
uint32_t At(const T (&table)[N], int index)
{
    return index >= 0 && static_cast<size_t>(index) < N ? table[index] : kInvalid;
}

// Nine entries: both ends are GL_ALWAYS, index 0 for the disabled test and index 8 for the
// explicit "always".
const uint32_t kCompare[] = {GL_ALWAYS, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL,
                             GL_ALWAYS};
// The plain GL_INCR and GL_DECR at 3 and 4 clamp at the ends of the stencil range; the wrapping
// forms sit apart at 6 and 7.
const uint32_t kStencilOps[] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
// The order is the engine's, not GL's: ordinary transparency, source alpha with one minus source
// alpha, is the pair 5 and 10.
const uint32_t kBlendFactors[] = {GL_ZERO,
                                  GL_ONE,
                                  GL_DST_COLOR,
                                  GL_SRC_COLOR,
                                  GL_ONE_MINUS_DST_COLOR,
                                  GL_SRC_ALPHA,
                                  GL_ONE_MINUS_SRC_COLOR,
                                  GL_DST_ALPHA,
                                  GL_ONE_MINUS_DST_ALPHA,
                                  GL_SRC_ALPHA_SATURATE,
                                  GL_ONE_MINUS_SRC_ALPHA};
// The logical operations (5..20) have no OpenGL ES counterpart.
const uint32_t kBlendOps[] = {
    GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN, GL_MAX,
    kInvalid, kInvalid, kInvalid, kInvalid, kInvalid, kInvalid, kInvalid, kInvalid,
    kInvalid, kInvalid, kInvalid, kInvalid, kInvalid, kInvalid, kInvalid, kInvalid,
    GL_MULTIPLY_KHR, GL_SCREEN_KHR, GL_OVERLAY_KHR, GL_DARKEN_KHR, GL_LIGHTEN_KHR, GL_COLORDODGE_KHR,
    GL_COLORBURN_KHR, GL_HARDLIGHT_KHR, GL_SOFTLIGHT_KHR, GL_DIFFERENCE_KHR, GL_EXCLUSION_KHR, GL_HSL_HUE_KHR,
    GL_HSL_SATURATION_KHR, GL_HSL_COLOR_KHR, GL_HSL_LUMINOSITY_KHR};
// 5 basic operations + 16 placeholders + 15 advanced equations = 36. The placeholders keep
// GL_MULTIPLY_KHR at index 21; dropping one would shift every advanced equation down by one.
static_assert(sizeof(kBlendOps) / sizeof(kBlendOps[0]) == 36, "blend operations 0..35");
// Read in both directions: GetGLShaderStage indexes it and GetShaderStageFromGL searches it, so
// the order must stay that of GLShaderStage.
const uint32_t kStages[] = {GL_VERTEX_SHADER,   GL_TESS_CONTROL_SHADER, GL_TESS_EVALUATION_SHADER,
                            GL_GEOMETRY_SHADER, GL_FRAGMENT_SHADER,     GL_COMPUTE_SHADER};
const char* const kStageNames[] = {"vertex shader",
                                   "tessellation control shader",
                                   "tessellation evaluation shader",
                                   "geometry evaluation shader",
                                   "fragment evaluation shader",
                                   "compute evaluation shader"};
// Index 2 is the engine's quads, which GL does not draw here; the placeholder keeps lines at 3.
// GL_POINTS at index 5 has the value 0 and is still a valid answer.
const uint32_t kTopologies[] = {GL_TRIANGLES, GL_TRIANGLE_STRIP, kInvalid, GL_LINES, GL_LINE_STRIP, GL_POINTS};
// Colour attachment i is at index 3 + i, so attachment 7 is index 10. Index 0 (GL_NONE, draw to
// nothing) is a real choice, unlike the invalid index 1.
const uint32_t kReadDrawBuffers[] = {GL_NONE,
                                     kInvalid,
                                     GL_BACK,
                                     GL_COLOR_ATTACHMENT0,
                                     GL_COLOR_ATTACHMENT1,
                                     GL_COLOR_ATTACHMENT2,
                                     GL_COLOR_ATTACHMENT3,
                                     GL_COLOR_ATTACHMENT4,
                                     GL_COLOR_ATTACHMENT5,
                                     GL_COLOR_ATTACHMENT6,
                                     GL_COLOR_ATTACHMENT7};
// The row says whether the texture has mipmaps, the column is the filter. Trilinear needs two mip
// levels to blend, so column 2 of the first row is invalid; bilinear with mipmaps still picks a
// single level, the nearest.
const uint32_t kMinFilter[2][3] = {{GL_NEAREST, GL_LINEAR, kInvalid},
                                   {GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_LINEAR}};
// Magnification never reads smaller mip levels, so GL has no trilinear form of it and index 2
// shares GL_LINEAR with bilinear.
const uint32_t kMagFilter[] = {GL_NEAREST, GL_LINEAR, GL_LINEAR};
const uint32_t kWrap[] = {GL_REPEAT, GL_CLAMP_TO_EDGE};
// Index 3 joins two bits, so that colour and depth can go in one blit.
const uint32_t kBlitBits[] = {GL_COLOR_BUFFER_BIT, GL_DEPTH_BUFFER_BIT, GL_STENCIL_BUFFER_BIT,
                              GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT};
// Must list the capabilities in the order of GLEnableCap, since the enumerator is the index.
const uint32_t kEnableCaps[] = {GL_BLEND,
                                GL_COLOR_LOGIC_OP,
                                GL_CULL_FACE,
                                GL_DEBUG_OUTPUT,
                                GL_DEBUG_OUTPUT_SYNCHRONOUS,
                                GL_DEPTH_CLAMP,
                                GL_DEPTH_TEST,
                                GL_DITHER,
                                GL_FRAMEBUFFER_SRGB,
                                GL_LINE_SMOOTH,
                                GL_MULTISAMPLE,
                                GL_POLYGON_OFFSET_FILL,
                                GL_POLYGON_OFFSET_LINE,
                                GL_POLYGON_OFFSET_POINT,
                                GL_POLYGON_SMOOTH,
                                GL_PRIMITIVE_RESTART,
                                GL_PRIMITIVE_RESTART_FIXED_INDEX,
                                GL_RASTERIZER_DISCARD,
                                GL_SAMPLE_ALPHA_TO_COVERAGE,
                                GL_SAMPLE_ALPHA_TO_ONE,
                                GL_SAMPLE_COVERAGE,
                                GL_SAMPLE_SHADING,
                                GL_SAMPLE_MASK,
                                GL_SCISSOR_TEST,
                                GL_STENCIL_TEST,
                                GL_TEXTURE_CUBE_MAP_SEAMLESS,
                                GL_PROGRAM_POINT_SIZE};
// Catches a missing or extra entry, but not two that are swapped; the order has to be checked by
// eye against GLEnableCap.
static_assert(sizeof(kEnableCaps) / sizeof(kEnableCaps[0]) == kGLEnableCapCount, "27 capabilities");
const uint32_t kBarriers[] = {GL_VERTEX_ATTRIB_ARRAY_BARRIER_BIT, GL_ELEMENT_ARRAY_BARRIER_BIT,
                              GL_UNIFORM_BARRIER_BIT,            GL_TEXTURE_FETCH_BARRIER_BIT,
                              GL_SHADER_IMAGE_ACCESS_BARRIER_BIT, GL_COMMAND_BARRIER_BIT,
                              GL_PIXEL_BUFFER_BARRIER_BIT,        GL_TEXTURE_UPDATE_BARRIER_BIT,
                              GL_BUFFER_UPDATE_BARRIER_BIT,       GL_FRAMEBUFFER_BARRIER_BIT,
                              GL_TRANSFORM_FEEDBACK_BARRIER_BIT,  GL_ATOMIC_COUNTER_BARRIER_BIT,
                              GL_SHADER_STORAGE_BARRIER_BIT};
// Each row names the source of red, green, blue and alpha in turn. Mode 4 is the identity, mode 3
// forces alpha to one, mode 6 exchanges red and blue, and mode 7 returns black with the red
// channel as alpha, which lets a GL_R8 texture act as an alpha texture.
const uint32_t kSwizzles[kGLSwizzleModeCount][4] = {
    {GL_ZERO, GL_ZERO, GL_ZERO, GL_ONE},  {GL_RED, GL_ZERO, GL_ZERO, GL_ONE},   {GL_RED, GL_GREEN, GL_ZERO, GL_ONE},
    {GL_RED, GL_GREEN, GL_BLUE, GL_ONE},  {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}, {GL_BLUE, GL_GREEN, GL_RED, GL_ONE},
    {GL_BLUE, GL_GREEN, GL_RED, GL_ALPHA}, {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED}, {GL_ALPHA, GL_RED, GL_GREEN, GL_BLUE}};
// A 0 here means that the engine format has no colour format in GL, which differs from kInvalid.
// The position is the engine's number: 0 is GL_RGBA8, 2 is GL_RGBA16F, 16 is GL_R8.
const uint32_t kRenderTextureFormats[kGLRenderTextureFormatCount] = {
    GL_RGBA8, 0,      GL_RGBA16F, 0,       GL_RGB565, GL_RGBA4, GL_RGB5_A1, 0,       GL_RGB10_A2, 0,     0,
    GL_RGBA32F, GL_RG32F, GL_RG16F, GL_R32F, GL_R16F, GL_R8, GL_RGBA32I, GL_RG32I, GL_R32I, GL_BGRA8_EXT, 0};
// Same order as GLBufferTarget, whose enumerators index the copy in GLTranslationTables.
const uint32_t kBufferTargets[kGLBufferTargetCount] = {
    GL_ELEMENT_ARRAY_BUFFER, GL_ARRAY_BUFFER,        GL_COPY_WRITE_BUFFER,         GL_COPY_READ_BUFFER,
    GL_PIXEL_PACK_BUFFER,    GL_PIXEL_UNPACK_BUFFER, GL_DISPATCH_INDIRECT_BUFFER,  GL_DRAW_INDIRECT_BUFFER,
    GL_PARAMETER_BUFFER_ARB, GL_QUERY_BUFFER,        GL_UNIFORM_BUFFER,            GL_TRANSFORM_FEEDBACK_BUFFER,
    GL_SHADER_STORAGE_BUFFER, GL_ATOMIC_COUNTER_BUFFER};
// Both label tables share one order, so a caller's index works with either extension: 0 is a
// buffer, 2 a program, 8 a texture, 9 a renderbuffer.
const uint32_t kObjectTypesKHR[kGLObjectTypeCount] = {
    GL_BUFFER, GL_SHADER, GL_PROGRAM, GL_VERTEX_ARRAY, GL_QUERY, GL_PROGRAM_PIPELINE, GL_TRANSFORM_FEEDBACK,
    GL_SAMPLER, GL_TEXTURE, GL_RENDERBUFFER, GL_FRAMEBUFFER};
// The EXT label extension has its own names for the first six kinds; from transform feedback on,
// the constants are the same as in the KHR table.
const uint32_t kObjectTypesEXT[kGLObjectTypeCount] = {
    GL_BUFFER_OBJECT_EXT, GL_SHADER_OBJECT_EXT, GL_PROGRAM_OBJECT_EXT, GL_VERTEX_ARRAY_OBJECT_EXT,
    GL_QUERY_OBJECT_EXT, GL_PROGRAM_PIPELINE_OBJECT_EXT, GL_TRANSFORM_FEEDBACK, GL_SAMPLER, GL_TEXTURE,
    GL_RENDERBUFFER, GL_FRAMEBUFFER};

// The texture-format table. Rows not listed (21, 22, 24..29, 37..40, 60, 61) have no GL format.
void BuildTextureFormats(GLTextureFormatDesc* rows, const GraphicsCapsGLES& caps, int level)
{
    const bool es2 = level == kGLLevelES2;
    // Plain OpenGL ES 2 takes unsized internal formats in glTexImage2D, whereas glTexStorage
    // demands sized ones. So the unsized names are used just for OpenGL ES 2 without texture
    // storage; in every other case the upload format is sized.
    const bool sized = !es2 || caps.hasTextureStorage;
    const uint32_t rgba8 = sized ? GL_RGBA8 : GL_RGBA;
    const uint32_t rgba4 = sized ? GL_RGBA4 : GL_RGBA;
    const uint32_t rgb8 = sized ? GL_RGB8 : GL_RGB;
    const uint32_t rgb565 = sized ? GL_RGB565 : GL_RGB;
    const uint32_t srgba = sized ? GL_SRGB8_ALPHA8 : GL_SRGB_ALPHA_EXT;
    const uint32_t srgb = sized ? GL_SRGB8 : GL_SRGB_EXT;
    // The OES extension's half-float constant has a different value from the core one, so the two
    // cannot be exchanged between levels.
    const uint32_t half = es2 ? GL_HALF_FLOAT_OES : GL_HALF_FLOAT;
    // At support level 2 the channel order is left to the swizzle: alpha textures are stored as
    // GL_R8, and row 14 keeps its plain RGBA upload.
    const bool swizzles = caps.bgraSupportLevel == 2;
    const uint32_t storage = caps.hasTextureStorage ? uint32_t(GLTextureFormatDesc::kStorage) : 0u;
    const uint32_t compressed = GLTextureFormatDesc::kCompressed | storage;
    // The flags add up: a compressed format with storage is 1 + 4 = 5, and an ETC one is 1 + 2 + 4
    // = 7.
    const uint32_t etc = compressed | GLTextureFormatDesc::kETC;

    // Start with every row invalid, so that the numbers no later line fills stay invalid instead
    // of holding leftover memory.
    for (int i = 0; i < kGLTextureFormatCount; ++i)
        rows[i] = {kInvalid, kInvalid, kInvalid, kInvalid, kInvalid, 0, 0};
    // Format 0 gets zeros, not the invalid mark, and so can be told from an unsupported format.
    rows[0] = {0, 0, 0, 0, 0, 0, 0};

    // Fills an uncompressed row. The storage flag is the same for all of them, and a format
    // without an sRGB form passes its linear upload format twice.
    auto plain = [&](int row, uint32_t sizedFormat, uint32_t upload, uint32_t uploadSRGB, uint32_t format,
                     uint32_t type, uint32_t swizzle)
    { rows[row] = {sizedFormat, upload, uploadSRGB, format, type, storage, swizzle}; };
    // Float formats have no sRGB form, so both upload columns are equal. On OpenGL ES 2 without
    // storage, row 15 becomes GL_R16F, GL_RED, GL_RED, GL_RED, GL_HALF_FLOAT_OES, flags 0, swizzle
    // 1.
    auto floats = [&](int row, uint32_t sizedFormat, uint32_t base, uint32_t type, uint32_t swizzle)
    {
        uint32_t upload = sized ? sizedFormat : base;
        plain(row, sizedFormat, upload, upload, base, type, swizzle);
    };
    // Fills a compressed row. Pixel format and type stay 0, because GL's compressed uploads take a
    // byte size in their place.
    auto packed = [&](int row, uint32_t format, uint32_t upload, uint32_t uploadSRGB, uint32_t flags, uint32_t swizzle)
    { rows[row] = {format, upload, uploadSRGB, 0, 0, flags, swizzle}; };

    plain(1, swizzles ? GL_R8 : GL_ALPHA8_EXT, swizzles ? GL_R8 : GL_ALPHA, swizzles ? GL_R8 : GL_ALPHA,
          swizzles ? GL_RED : GL_ALPHA, GL_UNSIGNED_BYTE, 7);
    if (es2)
        rows[1].flags = 0; // single-channel storage is not used on OpenGL ES 2
    // Differs from row 13 just in the swizzle: mode 6 exchanges red and blue when sampled, mode 4
    // leaves the channels alone.
    plain(2, GL_RGBA4, rgba4, rgba4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 6);
    plain(3, GL_RGB8, rgb8, srgb, GL_RGB, GL_UNSIGNED_BYTE, 4);
    plain(4, GL_RGBA8, rgba8, srgba, GL_RGBA, GL_UNSIGNED_BYTE, 4);
    plain(5, GL_RGBA8, rgba8, srgba, GL_RGBA, GL_UNSIGNED_BYTE, 8);
    floats(6, GL_RGBA32F, GL_RGBA, GL_FLOAT, 4);
    plain(7, GL_RGB565, rgb565, rgb565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 3);
    // Same storage and upload as row 3. The bytes go up unchanged and swizzle 5 exchanges red and
    // blue when the texture is sampled.
    plain(8, GL_RGB8, rgb8, srgb, GL_RGB, GL_UNSIGNED_BYTE, 5);
    plain(9, GL_R16, GL_R16, GL_R16, GL_RED, GL_UNSIGNED_SHORT, 7);
    // Without the sRGB variants of S3TC the linear format stands in for rows 10 to 12: the texture
    // still loads, but the GPU does not convert its colours to linear.
    packed(10, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, GL_COMPRESSED_RGB_S3TC_DXT1_EXT,
           caps.hasSRGBS3TC ? GL_COMPRESSED_SRGB_S3TC_DXT1_EXT : GL_COMPRESSED_RGB_S3TC_DXT1_EXT, compressed, 4);
    packed(11, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT,
           caps.hasSRGBS3TC ? GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT : GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, compressed,
           4);
    packed(12, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT,
           caps.hasSRGBS3TC ? GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT : GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, compressed,
           4);
    plain(13, GL_RGBA4, rgba4, rgba4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 4);

    // BGRA: an extension format on OpenGL ES, a pixel format of RGBA8 storage on the desktop.
    uint32_t bgraUpload = rgba8, bgraFormat = GL_RGBA;
    // Level 1 means that GL takes BGRA data directly. If neither branch applies, the defaults
    // above stand and the data goes up as if it were RGBA.
    if (caps.bgraSupportLevel == 1 && IsGLLevelES(level))
    {
        // Storage needs the sized name; glTexImage2D takes the unsized one, matching the pixel
        // format.
        bgraUpload = caps.hasTextureStorage ? GL_BGRA8_EXT : GL_BGRA_EXT;
        bgraFormat = GL_BGRA_EXT;
    }
    else if (caps.bgraSupportLevel == 1 && IsGLLevelDesktop(level))
    {
        bgraUpload = GL_RGBA8;
        bgraFormat = GL_BGRA;
    }
    // Where sRGB textures are lacking, the sRGB column falls back to the linear rgba8.
    plain(14, GL_BGRA8_EXT, bgraUpload, caps.hasSRGB ? srgba : rgba8, bgraFormat, GL_UNSIGNED_BYTE, 6);

    floats(15, GL_R16F, GL_RED, half, 1);
    floats(16, GL_RG16F, GL_RG, half, 2);
    floats(17, GL_RGBA16F, GL_RGBA, half, 4);
    floats(18, GL_R32F, GL_RED, GL_FLOAT, 1);
    floats(19, GL_RG32F, GL_RG, GL_FLOAT, 2);
    floats(20, GL_RGBA32F, GL_RGBA, GL_FLOAT, 4);
    floats(23, GL_RGB32F, GL_RGB, GL_FLOAT, 3);

    const uint32_t pvrtc[4] = {GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG, GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG,
                               GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG};
    const uint32_t pvrtcSRGB[4] = {GL_COMPRESSED_SRGB_PVRTC_2BPPV1_EXT, GL_COMPRESSED_SRGB_ALPHA_PVRTC_2BPPV1_EXT,
                                   GL_COMPRESSED_SRGB_PVRTC_4BPPV1_EXT, GL_COMPRESSED_SRGB_ALPHA_PVRTC_4BPPV1_EXT};
    // Even entries are the RGB formats and get swizzle 3, which fixes alpha at one; odd ones carry
    // alpha and get 4. For i = 3 this fills row 33 with RGBA at 4 bits per pixel.
    for (int i = 0; i < 4; ++i)
        packed(30 + i, pvrtc[i], pvrtc[i], caps.hasSRGBPVRTC ? pvrtcSRGB[i] : pvrtc[i], compressed,
               i % 2 == 0 ? 3 : 4);
    // An ETC2 decoder also reads ETC1 data, so newer levels upload it under the ETC2 name, while
    // sizedFormat keeps the ETC1 one.
    uint32_t etc1Upload = es2 ? GL_ETC1_RGB8_OES : GL_COMPRESSED_RGB8_ETC2;
    packed(34, GL_ETC1_RGB8_OES, etc1Upload, etc1Upload, etc, 3);
    packed(35, GL_ATC_RGB_AMD, GL_ATC_RGB_AMD, GL_ATC_RGB_AMD, compressed, 3);
    packed(36, GL_ATC_RGBA_INTERPOLATED_ALPHA_AMD, GL_ATC_RGBA_INTERPOLATED_ALPHA_AMD,
           GL_ATC_RGBA_INTERPOLATED_ALPHA_AMD, compressed, 4);
    const uint32_t eac[7] = {GL_COMPRESSED_R11_EAC,     GL_COMPRESSED_SIGNED_R11_EAC,
                             GL_COMPRESSED_RG11_EAC,    GL_COMPRESSED_SIGNED_RG11_EAC,
                             GL_COMPRESSED_RGB8_ETC2,   GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2,
                             GL_COMPRESSED_RGBA8_ETC2_EAC};
    // Runs parallel to eac: one channel for the R11 pair, two for the RG11 pair, opaque RGB8, then
    // the two formats with alpha. Together they fill rows 41 to 47.
    const uint32_t eacSwizzle[7] = {1, 1, 2, 2, 3, 4, 4};
    for (int i = 0; i < 7; ++i)
        packed(41 + i, eac[i], eac[i], eac[i], etc, eacSwizzle[i]);
    const uint32_t astc[6] = {GL_COMPRESSED_RGBA_ASTC_4x4_KHR, GL_COMPRESSED_RGBA_ASTC_5x5_KHR,
                              GL_COMPRESSED_RGBA_ASTC_6x6_KHR, GL_COMPRESSED_RGBA_ASTC_8x8_KHR,
                              GL_COMPRESSED_RGBA_ASTC_10x10_KHR, GL_COMPRESSED_RGBA_ASTC_12x12_KHR};
    // ASTC has no separate RGB formats in GL, so each block size fills two rows with the same
    // format: 48 + i is read as opaque through swizzle 3, 54 + i keeps its alpha. The 8x8 blocks
    // (i = 3) are rows 51 and 57.
    for (int i = 0; i < 6; ++i)
    {
        packed(48 + i, astc[i], astc[i], astc[i], compressed, 3);
        packed(54 + i, astc[i], astc[i], astc[i], compressed, 4);
    }
}
} // namespace

uint32_t GLTranslationTables::RenderTextureFormatFromGL(uint32_t glFormat) const
{
    // Several entries hold 0, so a search for 0 ends at index 1, the first of them. GL_RGBA16F
    // gives 2.
    for (int i = 0; i < kGLRenderTextureFormatCount; ++i)
        if (renderTextureFormat[i] == glFormat)
            return static_cast<uint32_t>(i);
    return kInvalid;
}

// Writes every member of tables, so a set can be refilled for another device without being cleared
// first.
void BuildGLTranslationTables(GLTranslationTables& tables, const GraphicsCapsGLES& caps, int level)
{
    // Without separate read and draw targets both entries are GL_FRAMEBUFFER, and binding one of
    // them then replaces the other too.
    tables.framebufferTarget[0] = caps.hasMultisampleResolve ? GL_DRAW_FRAMEBUFFER : GL_FRAMEBUFFER;
    tables.framebufferTarget[1] = caps.hasMultisampleResolve ? GL_READ_FRAMEBUFFER : GL_FRAMEBUFFER;
    tables.textureTarget[0] = GL_TEXTURE_2D;
    tables.textureTarget[1] = caps.has3DTextures ? GL_TEXTURE_3D : kInvalid;
    tables.textureTarget[2] = GL_TEXTURE_CUBE_MAP;
    BuildTextureFormats(tables.textureFormat, caps, level);
    for (int i = 0; i < kGLRenderTextureFormatCount; ++i)
        tables.renderTextureFormat[i] = kRenderTextureFormats[i];
    uint32_t depth16 = caps.hasDepthNonlinear ? GL_DEPTH_COMPONENT16_NONLINEAR_NV : GL_DEPTH_COMPONENT16;
    tables.depthFormat[0] = 0;
    tables.depthFormat[1] = depth16;
    // Takes the best format on offer: packed depth and stencil, then 24-bit depth, then the 16-bit
    // choice above. Just the first of these carries stencil bits.
    tables.depthFormat[2] = caps.hasPackedDepthStencil ? GL_DEPTH24_STENCIL8
                            : caps.hasDepth24          ? GL_DEPTH_COMPONENT24
                                                       : depth16;
    const uint32_t vertexTypes[5] = {GL_FLOAT, level == kGLLevelES2 ? uint32_t(GL_HALF_FLOAT_OES) : uint32_t(GL_HALF_FLOAT),
                                     GL_UNSIGNED_BYTE, GL_BYTE, GL_UNSIGNED_INT};
    for (int i = 0; i < 5; ++i)
        tables.vertexType[i] = vertexTypes[i];
    for (int i = 0; i < kGLBufferTargetCount; ++i)
        tables.bufferTarget[i] = kBufferTargets[i];
    // Chosen by hasKHRDebug alone; the EXT constants are the fallback for every other device.
    for (int i = 0; i < kGLObjectTypeCount; ++i)
        tables.objectType[i] = caps.hasKHRDebug ? kObjectTypesKHR[i] : kObjectTypesEXT[i];
}

uint32_t GetGLCompareFunction(int func)
{
    return At(kCompare, func);
}
uint32_t GetGLStencilOp(int op)
{
    return At(kStencilOps, op);
}
uint32_t GetGLBlendFactor(int factor)
{
    return At(kBlendFactors, factor);
}
uint32_t GetGLBlendOp(int op)
{
    return At(kBlendOps, op);
}
uint32_t GetGLShaderStage(int stage)
{
    return At(kStages, stage);
}
uint32_t GetShaderStageFromGL(uint32_t glStage)
{
    for (int i = 0; i < kGLStageCount; ++i)
        if (kStages[i] == glStage)
            return static_cast<uint32_t>(i);
    return kInvalid;
}
// Out-of-range stages give an empty string, never null, so the result can go straight into a
// message.
const char* GetGLShaderStageName(int stage)
{
    return stage >= 0 && stage < kGLStageCount ? kStageNames[stage] : "";
}
uint32_t GetGLTopology(int topology)
{
    return At(kTopologies, topology);
}
uint32_t GetGLReadDrawBuffer(int index)
{
    return At(kReadDrawBuffers, index);
}
uint32_t GetGLMinFilter(int filter, bool mipmapped)
{
    // Filter 2 without mipmaps gets the invalid mark stored in the table, filter 3 gets it from
    // the bounds check; the caller sees the same value.
    return At(kMinFilter[mipmapped ? 1 : 0], filter);
}
uint32_t GetGLMagFilter(int filter)
{
    return At(kMagFilter, filter);
}
uint32_t GetGLWrap(int wrap)
{
    return At(kWrap, wrap);
}
uint32_t GetGLBlitBufferBits(int index)
{
    return At(kBlitBits, index);
}
uint32_t GetGLEnableCap(int cap)
{
    return At(kEnableCaps, cap);
}
uint32_t GetGLMemoryBarrierBit(int index)
{
    return At(kBarriers, index);
}
const uint32_t* GetGLSwizzle(int mode)
{
    // A pointer to four values has no room for the invalid mark, so an unknown mode falls back to
    // 4, the identity.
    return kSwizzles[mode >= 0 && mode < kGLSwizzleModeCount ? mode : 4];
}
uint8_t GetGLVertexAttributeKey(int kind, int components, int typeIndex)
{
    // Indexed by component type, already shifted to bits 4-6. Indices 2 and 3 cross over: unsigned
    // byte gives 48 and byte gives 32.
    static const uint8_t kTypeBits[5] = {0, 16, 48, 32, 64};
    // Kind 1 with 4 components of unsigned byte gives 1 + (3 << 2) + 48 = 61. A component count or
    // type outside its range adds no bits, so 0 components yields the same key as 1.
    uint8_t key = static_cast<uint8_t>(kind & 3);
    if (components >= 1 && components <= 4)
        key |= static_cast<uint8_t>((components - 1) << 2);
    if (typeIndex >= 0 && typeIndex < 5)
        key |= kTypeBits[typeIndex];
    return key;
}

GLBlendState BuildGLBlendState(const GfxBlendState& description)
{
    GLBlendState state;
    state.source = description;
    // GL's factor and operation constants fit in 16 bits. The invalid mark does not and is cut to
    // 0xBEEF, so compare these fields with that and not with kGLInvalidEnum.
    state.srcColor = static_cast<uint16_t>(GetGLBlendFactor(description.srcBlend));
    state.dstColor = static_cast<uint16_t>(GetGLBlendFactor(description.dstBlend));
    state.srcAlpha = static_cast<uint16_t>(GetGLBlendFactor(description.srcBlendAlpha));
    state.dstAlpha = static_cast<uint16_t>(GetGLBlendFactor(description.dstBlendAlpha));
    state.colorOp = static_cast<uint16_t>(GetGLBlendOp(description.blendOp));
    state.alphaOp = static_cast<uint16_t>(GetGLBlendOp(description.blendOpAlpha));
    auto minMax = [](int op) { return op == kBlendOpMin || op == kBlendOpMax; };
    auto advanced = [](int op) { return op >= kBlendOpMultiply && op <= kBlendOpHSLLuminosity; };
    // Tested on the engine's numbers, not on the translated ones. Add with max gives 1, multiply
    // with multiply gives 2, and min with multiply gives 3.
    state.equationKind = 0;
    if (minMax(description.blendOp) || minMax(description.blendOpAlpha))
        state.equationKind |= 1;
    if (advanced(description.blendOp) || advanced(description.blendOpAlpha))
        state.equationKind |= 2;
    return state;
}

GLStencilState BuildGLStencilState(const GfxStencilState& d)
{
    GLStencilState state;
    state.source = d;
    auto op = [](int value) { return static_cast<uint16_t>(GetGLStencilOp(value)); };
    state.frontFunc = static_cast<uint16_t>(GetGLCompareFunction(d.stencilFuncFront));
    // The record's order is pass, fail, depth-fail, while glStencilOpSeparate takes fail,
    // depth-fail, pass; code that hands these fields to GL must reorder them.
    state.frontPass = op(d.stencilPassOpFront);
    state.frontFail = op(d.stencilFailOpFront);
    state.frontDepthFail = op(d.stencilZFailOpFront);
    state.backFunc = static_cast<uint16_t>(GetGLCompareFunction(d.stencilFuncBack));
    state.backPass = op(d.stencilPassOpBack);
    state.backFail = op(d.stencilFailOpBack);
    state.backDepthFail = op(d.stencilZFailOpBack);
    return state;
}
