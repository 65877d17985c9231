#pragma once
// The four fixed-function render state descriptions (blend, depth, stencil, raster) that a shader
// pass builds once and turns into device state objects. They are plain records compared byte for
// byte, so every filler byte must be zero: build them with the constructors below (which zero the
// whole record) and never leave fields uninitialised.
//
// What a device hands back for a description is an immutable state object that starts with a copy
// of the description (RenderStateCache.h); the same description always gives the same object.
#include <cstdint>
#include <cstring>

// Blend factors (source and destination, colour and alpha).
enum BlendFactor : uint8_t
{
    kBlendZero = 0,
    kBlendOne,
    kBlendDstColor,
    kBlendSrcColor,
    kBlendOneMinusDstColor,
    kBlendSrcAlpha,
    kBlendOneMinusSrcColor,
    kBlendDstAlpha,
    kBlendOneMinusDstAlpha,
    kBlendSrcAlphaSaturate,
    kBlendOneMinusSrcAlpha,
};

// Blend operations: 5..20 are logical operations no backend here implements; 21..35 are the
// advanced equations, ignored by a backend that lacks them.
enum BlendOp : uint8_t
{
    kBlendOpAdd = 0,
    kBlendOpSub,
    kBlendOpRevSub,
    kBlendOpMin,
    kBlendOpMax,
    kBlendOpLogicalFirst = 5,
    kBlendOpLogicalLast = 20,
    kBlendOpMultiply = 21,
    kBlendOpScreen,
    kBlendOpOverlay,
    kBlendOpDarken,
    kBlendOpLighten,
    kBlendOpColorDodge,
    kBlendOpColorBurn,
    kBlendOpHardLight,
    kBlendOpSoftLight,
    kBlendOpDifference,
    kBlendOpExclusion,
    kBlendOpHSLHue,
    kBlendOpHSLSaturation,
    kBlendOpHSLColor,
    kBlendOpHSLLuminosity,
};

// Depth and stencil compare functions; "disabled" behaves as always.
enum CompareFunction : uint8_t
{
    kFuncDisabled = 0,
    kFuncNever,
    kFuncLess,
    kFuncEqual,
    kFuncLEqual,
    kFuncGreater,
    kFuncNotEqual,
    kFuncGEqual,
    kFuncAlways,
};

enum StencilOp : uint8_t
{
    kStencilOpKeep = 0,
    kStencilOpZero,
    kStencilOpReplace,
    kStencilOpIncrSat,
    kStencilOpDecrSat,
    kStencilOpInvert,
    kStencilOpIncrWrap,
    kStencilOpDecrWrap,
};

enum CullMode : int32_t
{
    kCullUnknown = -1, // as a forced cull mode: no forcing
    kCullOff = 0,
    kCullFront = 1,
    kCullBack = 2,
};

// Colour write mask bits.
enum ColorWriteMask : uint32_t
{
    kColorWriteA = 1,
    kColorWriteB = 2,
    kColorWriteG = 4,
    kColorWriteR = 8,
    kColorWriteAll = 15,
};

// 16 bytes: write mask (clamped to 0..15 when built), four factors, two operations, alpha-to-mask.
struct GfxBlendState
{
    uint32_t renderTargetWriteMask;
    uint8_t srcBlend;
    uint8_t dstBlend;
    uint8_t srcBlendAlpha;
    uint8_t dstBlendAlpha;
    uint8_t blendOp;
    uint8_t blendOpAlpha;
    uint8_t alphaToMask;
    uint8_t filler[5];

    // Writes everything, blending off (one, zero, add).
    GfxBlendState()
    {
        std::memset(this, 0, sizeof(*this));
        renderTargetWriteMask = kColorWriteAll;
        srcBlend = srcBlendAlpha = kBlendOne;
        dstBlend = dstBlendAlpha = kBlendZero;
    }
    // One-zero for colour and alpha is how every backend recognises blending off.
    bool IsBlendingOff() const
    {
        return srcBlend == kBlendOne && dstBlend == kBlendZero && srcBlendAlpha == kBlendOne &&
               dstBlendAlpha == kBlendZero;
    }
};
static_assert(sizeof(GfxBlendState) == 16, "blend description is 16 bytes");

// 2 bytes: depth write, compare function.
struct GfxDepthState
{
    uint8_t depthWrite;
    uint8_t depthFunc;

    GfxDepthState() : depthWrite(1), depthFunc(kFuncLEqual) {}
    GfxDepthState(bool write, CompareFunction func) : depthWrite(write ? 1 : 0), depthFunc(func) {}
};
static_assert(sizeof(GfxDepthState) == 2, "depth description is 2 bytes");

// 12 bytes: enable, read and write masks, then compare/pass/fail/depth-fail for front and back.
struct GfxStencilState
{
    uint8_t stencilEnable;
    uint8_t readMask;
    uint8_t writeMask;
    uint8_t filler;
    uint8_t stencilFuncFront;
    uint8_t stencilPassOpFront;
    uint8_t stencilFailOpFront;
    uint8_t stencilZFailOpFront;
    uint8_t stencilFuncBack;
    uint8_t stencilPassOpBack;
    uint8_t stencilFailOpBack;
    uint8_t stencilZFailOpBack;

    // Disabled, full masks, always pass, keep everything.
    GfxStencilState()
    {
        std::memset(this, 0, sizeof(*this));
        readMask = writeMask = 0xFF;
        stencilFuncFront = stencilFuncBack = kFuncAlways;
    }
};
static_assert(sizeof(GfxStencilState) == 12, "stencil description is 12 bytes");

// 12 bytes: cull mode, depth bias in depth units, slope-scaled depth bias.
struct GfxRasterState
{
    int32_t cullMode;
    int32_t depthBias;
    float slopeScaledDepthBias;

    GfxRasterState() : cullMode(kCullBack), depthBias(0), slopeScaledDepthBias(0.0f) {}
    GfxRasterState(int32_t cull, int32_t bias, float slopeBias)
        : cullMode(cull), depthBias(bias), slopeScaledDepthBias(slopeBias)
    {
    }
};
static_assert(sizeof(GfxRasterState) == 12, "raster description is 12 bytes");
