#pragma once
// GLTranslationTables: the tables that turn the engine's own enumerations into GL values. Two kinds:
//   - per-device tables (GLTranslationTables below, 494 32-bit entries) whose values depend on the
//     capability record and the GL level: framebuffer targets, texture targets, the texture-format
//     table, render-texture formats, depth formats, vertex component types, buffer targets and the
//     object types of labels. BuildGLTranslationTables fills one from a capability record.
//   - fixed tables, the same on every device (the functions after it).
// An engine value with no GL counterpart on this device translates to kGLInvalidEnum; it is passed
// on to GL, which rejects it. Callers avoid such values by the capability flags.
//
// Pure data: built on the main thread while the device starts, read-only afterwards.
#include <cstdint>

#include "Runtime/GfxDevice/GLES/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/RenderStateDescriptions.h"

constexpr uint32_t kGLInvalidEnum = 0xBEEFBEEF;

enum
{
    kGLTextureFormatCount = 62,
    kGLRenderTextureFormatCount = 22,
    kGLBufferTargetCount = 14,
    kGLObjectTypeCount = 11,
    kGLEnableCapCount = 27,
    kGLSwizzleModeCount = 9,
};

// Buffer targets, the engine's index into the buffer-target table and the state cache.
enum GLBufferTarget : int32_t
{
    kGLBufferElementArray = 0,
    kGLBufferArray,
    kGLBufferCopyWrite,
    kGLBufferCopyRead,
    kGLBufferPixelPack,
    kGLBufferPixelUnpack,
    kGLBufferDispatchIndirect,
    kGLBufferDrawIndirect,
    kGLBufferParameter,
    kGLBufferQuery,
    kGLBufferUniform,
    kGLBufferTransformFeedback,
    kGLBufferShaderStorage,
    kGLBufferAtomicCounter,
};

// Capabilities of Enable and Disable (bit index in the cache's mask).
enum GLEnableCap : int32_t
{
    kGLCapBlend = 0,
    kGLCapColorLogicOp,
    kGLCapCullFace,
    kGLCapDebugOutput,
    kGLCapDebugOutputSynchronous,
    kGLCapDepthClamp,
    kGLCapDepthTest,
    kGLCapDither,
    kGLCapFramebufferSRGB,
    kGLCapLineSmooth,
    kGLCapMultisample,
    kGLCapPolygonOffsetFill,
    kGLCapPolygonOffsetLine,
    kGLCapPolygonOffsetPoint,
    kGLCapPolygonSmooth,
    kGLCapPrimitiveRestart,
    kGLCapPrimitiveRestartFixedIndex,
    kGLCapRasterizerDiscard,
    kGLCapSampleAlphaToCoverage,
    kGLCapSampleAlphaToOne,
    kGLCapSampleCoverage,
    kGLCapSampleShading,
    kGLCapSampleMask,
    kGLCapScissorTest,
    kGLCapStencilTest,
    kGLCapTextureCubeMapSeamless,
    kGLCapProgramPointSize,
};

// Shader stages of the stage table (and of CompileShader).
enum GLShaderStage : int32_t
{
    kGLStageVertex = 0,
    kGLStageTessControl,
    kGLStageTessEvaluation,
    kGLStageGeometry,
    kGLStageFragment,
    kGLStageCompute,
    kGLStageCount
};

// One row of the texture-format table, indexed by the engine's texture format number.
struct GLTextureFormatDesc
{
    enum Flags : uint32_t
    {
        kCompressed = 1u << 0,
        kETC = 1u << 1, // ETC1 and the ETC2/EAC family
        kStorage = 1u << 2, // immutable storage may be used
    };
    uint32_t sizedFormat;
    uint32_t uploadFormat;
    uint32_t uploadFormatSRGB;
    uint32_t pixelFormat; // 0 for compressed formats
    uint32_t pixelType;
    uint32_t flags;
    uint32_t swizzle; // a swizzle mode (GetGLSwizzle)
};

struct GLTranslationTables
{
    uint32_t framebufferTarget[2]; // draw, read
    uint32_t textureTarget[3]; // by texture dimension 2 (2D), 3 (3D), 4 (cube)
    GLTextureFormatDesc textureFormat[kGLTextureFormatCount];
    uint32_t renderTextureFormat[kGLRenderTextureFormatCount]; // 0: not a colour format
    uint32_t depthFormat[3]; // none, 16-bit, 24-bit
    uint32_t vertexType[5]; // float, half, unsigned byte, byte, unsigned int
    uint32_t bufferTarget[kGLBufferTargetCount];
    uint32_t objectType[kGLObjectTypeCount];

    // The GL target of a texture dimension; kGLInvalidEnum outside 2..4.
    uint32_t TextureTarget(int dimension) const
    {
        return dimension >= 2 && dimension <= 4 ? textureTarget[dimension - 2] : kGLInvalidEnum;
    }
    // The first render-texture format whose GL format equals glFormat; kGLInvalidEnum when none.
    uint32_t RenderTextureFormatFromGL(uint32_t glFormat) const;
};
static_assert(sizeof(GLTranslationTables) == 494 * 4, "494 32-bit entries");

// Fills every per-device entry from the capability record and the level.
void BuildGLTranslationTables(GLTranslationTables& tables, const GraphicsCapsGLES& caps, int level);

// ---- Fixed tables -----------------------------------------------------------------------------------
uint32_t GetGLCompareFunction(int func); // CompareFunction; 0 ("disabled") is GL_ALWAYS
uint32_t GetGLStencilOp(int op); // StencilOp
uint32_t GetGLBlendFactor(int factor); // BlendFactor
uint32_t GetGLBlendOp(int op); // BlendOp; the logical operations 5..20 are invalid
uint32_t GetGLShaderStage(int stage); // GLShaderStage
uint32_t GetShaderStageFromGL(uint32_t glStage); // the stage index, or kGLInvalidEnum when none
const char* GetGLShaderStageName(int stage); // "vertex shader", ...
uint32_t GetGLTopology(int topology); // GfxPrimitiveType; quads are invalid
uint32_t GetGLReadDrawBuffer(int index); // 0 none, 1 invalid, 2 back, 3..10 colour attachments
uint32_t GetGLMinFilter(int filter, bool mipmapped); // 0 point, 1 bilinear, 2 trilinear
uint32_t GetGLMagFilter(int filter);
uint32_t GetGLWrap(int wrap); // 0 repeat, 1 clamp
uint32_t GetGLBlitBufferBits(int index); // colour, depth, stencil, colour and depth
uint32_t GetGLEnableCap(int cap); // GLEnableCap
uint32_t GetGLMemoryBarrierBit(int index); // 0..12
// The four texture swizzle values (red, green, blue, alpha) of a swizzle mode 0..8.
const uint32_t* GetGLSwizzle(int mode);
// The packed key byte of a vertex attribute: kind 0..3 in bits 0-1, component count 1..4 in bits
// 2-3, component type index 0..4 in bits 4-6.
uint8_t GetGLVertexAttributeKey(int kind, int components, int typeIndex);

// ---- GL records of the engine's state descriptions ----------------------------------------------------
// What the device keeps per distinct blend description: the description, then the GL factors and
// operations. equationKind: bit 0 when either operation is min or max, bit 1 when either is an
// advanced equation (21..35).
struct GLBlendState
{
    GfxBlendState source;
    uint16_t srcColor, dstColor, srcAlpha, dstAlpha;
    uint16_t colorOp, alphaOp;
    uint16_t equationKind;
};
// The 12-byte stencil description, then its eight translated values in the same order (front
// compare, pass, fail, depth-fail, then back).
struct GLStencilState
{
    GfxStencilState source;
    uint16_t frontFunc, frontPass, frontFail, frontDepthFail;
    uint16_t backFunc, backPass, backFail, backDepthFail;
};

GLBlendState BuildGLBlendState(const GfxBlendState& description);
GLStencilState BuildGLStencilState(const GfxStencilState& description);
