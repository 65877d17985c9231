/*
 * Translates the engine's numeric format and render-state codes into Metal values through switches
 * and small tables, with no shared state and no required call order. Texture codes and
 * render-texture codes are separate numberings, so a code must go to the matching function: 4 is
 * RGBA8 as a texture but B5G6R5 as a render texture. Unknown formats come back as an invalid value
 * that the caller has to check, while unknown compare, stencil and blend codes fall back to a
 * usable default.
 */
#include "Runtime/GfxDevice/Metal/MetalFormats.h"

#include "Runtime/GfxDevice/RenderStateDescriptions.h"
#include "Runtime/GfxDevice/VertexChannelLayout.h"

using namespace mtl;

// When uploadFormat differs from the code passed in, the caller must convert the pixels before the
// upload; when it is equal, the data goes up as it is.
MetalTextureFormat GetMetalTextureFormat(int32_t f)
{
    switch (f)
    {
    case 1:
        return {1, PixelFormatA8Unorm, PixelFormatA8Unorm};
    case 2:
        return {13, PixelFormatABGR4Unorm, PixelFormatABGR4Unorm};
    // These three codes share one pixel format, and their data must first be converted to format
    // 4.
    case 3:
    case 5:
    case 8:
        return {4, PixelFormatRGBA8Unorm, PixelFormatRGBA8Unorm_sRGB};
    case 4:
        return {4, PixelFormatRGBA8Unorm, PixelFormatRGBA8Unorm_sRGB};
    case 6:
        // Shares its pixel format with code 20 but keeps its own number as upload format, so the
        // two cannot be told apart by pixel format alone.
        return {6, PixelFormatRGBA32Float, PixelFormatRGBA32Float};
    case 7:
        return {7, PixelFormatB5G6R5Unorm, PixelFormatB5G6R5Unorm};
    case 9:
        return {9, PixelFormatR16Unorm, PixelFormatR16Unorm};
    case 13:
        return {13, PixelFormatABGR4Unorm, PixelFormatABGR4Unorm};
    case 14:
        return {14, PixelFormatBGRA8Unorm, PixelFormatBGRA8Unorm_sRGB};
    case 15:
        return {15, PixelFormatR16Float, PixelFormatR16Float};
    case 16:
        return {16, PixelFormatRG16Float, PixelFormatRG16Float};
    case 17:
        return {17, PixelFormatRGBA16Float, PixelFormatRGBA16Float};
    case 18:
        return {18, PixelFormatR32Float, PixelFormatR32Float};
    case 19:
        return {19, PixelFormatRG32Float, PixelFormatRG32Float};
    case 20:
        return {20, PixelFormatRGBA32Float, PixelFormatRGBA32Float};
    case 30:
        return {30, PixelFormatPVRTC_RGB_2BPP, PixelFormatPVRTC_RGB_2BPP_sRGB};
    case 31:
        return {31, PixelFormatPVRTC_RGBA_2BPP, PixelFormatPVRTC_RGBA_2BPP_sRGB};
    case 32:
        return {32, PixelFormatPVRTC_RGB_4BPP, PixelFormatPVRTC_RGB_4BPP_sRGB};
    case 33:
        return {33, PixelFormatPVRTC_RGBA_4BPP, PixelFormatPVRTC_RGBA_4BPP_sRGB};
    case 41:
        // The one- and two-channel EAC formats have no sRGB form, so both entries are the same and
        // the colour space has no effect.
        return {41, PixelFormatEAC_R11Unorm, PixelFormatEAC_R11Unorm};
    case 42:
        return {42, PixelFormatEAC_R11Snorm, PixelFormatEAC_R11Snorm};
    case 43:
        return {43, PixelFormatEAC_RG11Unorm, PixelFormatEAC_RG11Unorm};
    case 44:
        return {44, PixelFormatEAC_RG11Snorm, PixelFormatEAC_RG11Snorm};
    case 45:
        return {45, PixelFormatETC2_RGB8, PixelFormatETC2_RGB8_sRGB};
    case 46:
        return {46, PixelFormatETC2_RGB8A1, PixelFormatETC2_RGB8A1_sRGB};
    case 47:
        return {47, PixelFormatEAC_RGBA8, PixelFormatEAC_RGBA8_sRGB};
    default:
        return {f, PixelFormatInvalid, PixelFormatInvalid};
    }
}

// Only a colour space of exactly 1 selects the sRGB form; every other value gives the linear one.
// Format 14 with 1 gives BGRA8Unorm_sRGB and with 0 gives BGRA8Unorm, while format 15 gives
// R16Float both times.
PixelFormat GetMetalPixelFormat(int32_t engineFormat, int colorSpace)
{
    const MetalTextureFormat format = GetMetalTextureFormat(engineFormat);
    return colorSpace == 1 ? format.sRGB : format.linear;
}

// The srgb flag matters only for codes 0, 7, 16 and 20; the other formats ignore it without
// reporting anything.
PixelFormat GetMetalRenderTextureFormat(int32_t f, bool srgb)
{
    switch (f)
    {
    case 0:
    case 20:
        return srgb ? PixelFormatBGRA8Unorm_sRGB : PixelFormatBGRA8Unorm;
    case 2:
        return PixelFormatRGBA16Float;
    case 4:
        return PixelFormatB5G6R5Unorm;
    case 5:
        return PixelFormatABGR4Unorm;
    case 6:
        return PixelFormatA1BGR5Unorm;
    case 7:
        return srgb ? PixelFormatRGBA8Unorm_sRGB : PixelFormatRGBA8Unorm;
    case 8:
        return PixelFormatRGB10A2Unorm;
    case 9:
        return PixelFormatRG11B10Float;
    case 11:
        return PixelFormatRGBA32Float;
    case 12:
        return PixelFormatRG32Float;
    case 13:
        return PixelFormatRG16Float;
    case 14:
        return PixelFormatR32Float;
    case 15:
        return PixelFormatR16Float;
    case 16:
        return srgb ? PixelFormatR8Unorm_sRGB : PixelFormatR8Unorm;
    case 17:
        return PixelFormatRGBA32Uint;
    case 18:
        return PixelFormatRG32Uint;
    case 19:
        return PixelFormatR32Uint;
    default:
        return PixelFormatInvalid;
    }
}

// The result is a texture code, so it can be passed back to GetMetalTextureFormat: RGBA16Float
// gives 17, which maps to RGBA16Float again. The sRGB distinction is lost, as both RGBA8 forms
// give 4.
int32_t GetReadbackTextureFormat(PixelFormat format)
{
    switch (format)
    {
    case PixelFormatRGBA8Unorm:
    case PixelFormatRGBA8Unorm_sRGB:
        return 4;
    case PixelFormatRGBA16Float:
        return 17;
    case PixelFormatRGBA32Float:
        return 20;
    default:
        // Every other pixel format is read back as format 14, so a single-channel or packed target
        // does not keep its own layout.
        return 14;
    }
}

VertexFormat GetMetalVertexFormat(uint32_t channelFormat, uint32_t dimension)
{
    switch (channelFormat)
    {
    case kChannelFormatFloat:
        switch (dimension)
        {
        case 1:
            return VertexFormatFloat;
        case 2:
            return VertexFormatFloat2;
        case 3:
            return VertexFormatFloat3;
        case 4:
            return VertexFormatFloat4;
        default:
            return VertexFormatInvalid;
        }
    // Half floats and bytes start at two components here, so a one-component channel is invalid,
    // unlike for full floats.
    case kChannelFormatFloat16:
        switch (dimension)
        {
        case 2:
            return VertexFormatHalf2;
        case 3:
            return VertexFormatHalf3;
        case 4:
            return VertexFormatHalf4;
        default:
            return VertexFormatInvalid;
        }
    // Colours are always fetched as four normalised bytes, whatever dimension the channel claims.
    case kChannelFormatColor:
        return VertexFormatUChar4Normalized;
    case kChannelFormatByte:
        switch (dimension)
        {
        case 2:
            return VertexFormatUChar2;
        case 3:
            return VertexFormatUChar3;
        case 4:
            return VertexFormatUChar4;
        default:
            return VertexFormatInvalid;
        }
    default:
        return VertexFormatInvalid;
    }
}

mtl::CompareFunction TranslateCompareFunction(uint8_t f)
{
    switch (f)
    {
    case kFuncNever:
        return CompareFunctionNever;
    case kFuncLess:
        return CompareFunctionLess;
    case kFuncEqual:
        return CompareFunctionEqual;
    case kFuncLEqual:
        return CompareFunctionLessEqual;
    case kFuncGreater:
        return CompareFunctionGreater;
    case kFuncNotEqual:
        return CompareFunctionNotEqual;
    case kFuncGEqual:
        return CompareFunctionGreaterEqual;
    default:
        return CompareFunctionAlways; // disabled, always, and anything out of range
    }
}

mtl::StencilOperation TranslateStencilOperation(uint8_t op)
{
    // The cast works because the engine codes up to kStencilOpDecrWrap have the same numbers as
    // Metal's operations; reordering either enum would break it silently. Larger codes keep the
    // stencil value.
    return op <= kStencilOpDecrWrap ? mtl::StencilOperation(op) : StencilOperationKeep;
}

mtl::BlendFactor TranslateBlendFactor(uint8_t f)
{
    // Indexed by the engine's blend code, whose order differs from Metal's, so a plain cast would
    // not do. Code 5 gives source alpha and code 10 gives one minus source alpha; entries must not
    // be reordered.
    static constexpr mtl::BlendFactor kFactors[] = {
        BlendFactorZero,
        BlendFactorOne,
        BlendFactorDestinationColor,
        BlendFactorSourceColor,
        BlendFactorOneMinusDestinationColor,
        BlendFactorSourceAlpha,
        BlendFactorOneMinusSourceColor,
        BlendFactorDestinationAlpha,
        BlendFactorOneMinusDestinationAlpha,
        BlendFactorSourceAlphaSaturated,
        BlendFactorOneMinusSourceAlpha,
    };
    // The limit comes from the table's size, so with eleven entries code 11 and above give
    // BlendFactorOne.
    return f < sizeof(kFactors) / sizeof(kFactors[0]) ? kFactors[f] : BlendFactorOne;
}

mtl::BlendOperation TranslateBlendOperation(uint8_t op)
{
    // Relies on matching numbers up to kBlendOpMax, as the stencil cast does; anything above
    // becomes a plain add.
    return op <= kBlendOpMax ? mtl::BlendOperation(op) : BlendOperationAdd;
}
