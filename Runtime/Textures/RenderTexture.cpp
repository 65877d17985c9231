/*
 * Holds the settings of a render texture, builds its device surfaces from them on demand and
 * destroys them again. Settings arrive from a file or through setters, and the setters refuse
 * changes once the surfaces exist. Create validates the settings against the device, chooses
 * sample count, mipmaps and which surface carries which texture ID, then registers the memory and
 * the IDs; Release undoes the surfaces and the memory count. Every awakened texture sits in one
 * shared list so that all can be released together. The running memory total and the temporary
 * enable count are shared as well.
 */
#include "Runtime/Textures/RenderTexture.h"

#include <algorithm>
#include <climits>

#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Textures/RenderTextureCaps.h"
#include "Runtime/Textures/TextureFormat.h"

namespace
{
// Textures join in Awake and leave in CleanupBeforeDelete; ReleaseAll walks this list.
IntrusiveList<RenderTexture> s_AllRenderTextures;
// A count and not a flag, so enabling can nest: on, on, off leaves 1 and render textures stay
// usable.
int s_TemporarilyEnabled = 0;
// Sum of m_RegisteredMemory over the textures that currently have surfaces; Create adds and
// Release subtracts.
int64_t s_RegisteredMemoryTotal = 0;

// Bytes per pixel of each colour format, as the memory estimate counts them.
constexpr int kRenderTextureColorBytes[RenderTexture::kColorFormatCount] = {4,  4, 8, 4, 2, 2, 2,  4, 4, 8, 8,
                                                                            16, 8, 4, 4, 2, 1, 16, 8, 4, 4, 4};
// Indexed by depth format: none, 2 bytes, 4 bytes per pixel.
constexpr int kRenderTextureDepthBytes[RenderTexture::kDepthFormatCount] = {0, 2, 4};

// Colour surface flags.
constexpr uint32_t kColorSurfaceMipMaps = 2;
constexpr uint32_t kColorSurfaceSRGB = 4;
// Set where the surface stands in for one the texture does not really have, such as the colour
// side of a depth-only texture.
constexpr uint32_t kColorSurfacePlaceholder = 64;
constexpr uint32_t kColorSurfaceGenerateMips = 128;
constexpr uint32_t kColorSurfaceResolve = 512;
// Depth surface flags.
constexpr uint32_t kDepthSurfaceShadowCompare = 8;
constexpr uint32_t kDepthSurfaceTemporary = 32;
constexpr uint32_t kDepthSurfacePlaceholder = 64;

// A power of two shares no bit with the number below it: 64 & 63 is 0, while 96 & 95 is 64. Zero
// would pass the bit test, hence the check for a positive value.
bool IsRenderTexturePowerOfTwo(int value)
{
    return value > 0 && (value & (value - 1)) == 0;
}

// Products of sizes from files may exceed even 64 bits; the estimate only needs to know "too much".
int64_t SaturatingRenderTextureProduct(int64_t a, int64_t b)
{
    // The builtin returns true on overflow. Callers pass no negative factors, so the largest value
    // is the right end to saturate to.
    int64_t result;
    return __builtin_mul_overflow(a, b, &result) ? INT64_MAX : result;
}

// ApplySettings ties linear filtering of these formats to linearFilterHalf, and that of the next
// group to linearFilterFloat.
bool IsHalfFloatRenderTextureFormat(int format)
{
    return format == 2 || format == 13 || format == 15;
}

bool IsFloatRenderTextureFormat(int format)
{
    return format == 11 || format == 12 || format == 14;
}

// Without a device the answer is format 0, and format 2 for the HDR variant, so callers get a
// usable index either way.
int DeviceDefaultFormat()
{
    return GfxDeviceExists() ? GetGfxDevice()->GetDefaultRenderTextureFormat() : 0;
}

int DeviceDefaultHDRFormat()
{
    return GfxDeviceExists() ? GetGfxDevice()->GetDefaultHDRRenderTextureFormat() : 2;
}

RenderTextureTarget* ResolveRenderTextureByID(int instanceID)
{
    Object* object = FindObjectInMap(instanceID);
    // The class ID is compared before the static_cast, so an ID that belongs to another kind of
    // object gives null and not a wrongly typed pointer.
    return object != nullptr && object->GetClassID() == kClassRenderTexture ? static_cast<RenderTexture*>(object)
                                                                            : nullptr;
}

bool RenderTexturesUsableNow()
{
    return RenderTexture::IsEnabled();
}
} // namespace

// The second texture ID is reserved here, long before Create decides whether the depth surface can
// be sampled and needs it. It stays 0 when there is no device.
RenderTexture::RenderTexture(MemoryLabel label, ObjectCreationMode mode)
    : Texture(label, mode), m_SecondaryTexID(GfxDeviceExists() ? GetGfxDevice()->CreateTextureID() : 0),
      m_ListNode(this)
{
    m_TextureSettings.m_WrapMode = 1;
}

RenderTexture::~RenderTexture()
{
    // Only the ID is returned here; the surfaces have to be gone already, which
    // CleanupBeforeDelete sees to through Release.
    if (m_SecondaryTexID != 0 && GfxDeviceExists())
        GetGfxDevice()->FreeTextureID(m_SecondaryTexID);
}

template <class TransferFunction> void RenderTexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Width, "m_Width");
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_AntiAliasing, "m_AntiAliasing");
    transfer.Transfer(m_DepthFormat, "m_DepthFormat");
    transfer.Transfer(m_ColorFormat, "m_ColorFormat");
    transfer.Transfer(m_MipMap, "m_MipMap");
    transfer.Transfer(m_GenerateMips, "m_GenerateMips");
    transfer.Transfer(m_SRGB, "m_SRGB");
    transfer.Align();
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
}

ZENTU_IMPLEMENT_OBJECT_TRANSFERS(RenderTexture)

void RenderTexture::CleanupBeforeDelete()
{
    // Surfaces go first, while the object is still complete. Unlinking then keeps ReleaseAll from
    // reaching a dying object, and erasing the second ID removes the registry entry that Create
    // makes for samplable depth.
    Release();
    m_ListNode.Unlink();
    if (TextureObjectRegistry* registry = GetTextureObjectRegistry())
        registry->erase(m_SecondaryTexID);
    Texture::CleanupBeforeDelete();
}

// Brings loaded values into range without touching the device, then makes the texture known to
// ReleaseAll. Surfaces are not built here but by Create.
void RenderTexture::Awake(AwakeMode)
{
    m_Width = std::max(m_Width, 1);
    m_Height = std::max(m_Height, 1);
    m_VolumeDepth = std::max(m_VolumeDepth, 1);
    m_AntiAliasing = std::clamp(m_AntiAliasing, 1, 8);
    if (IsDepthFormat(m_ColorFormat))
        m_MipMap = false;
    // Cube faces are square, so the width decides: 256 x 128 becomes 256 x 256.
    if (m_Dimension == kDimensionCube)
        m_Height = m_Width;
    // Wrap mode 0 is replaced when either side is not a power of two, so 256 x 300 gets mode 1
    // while 256 x 512 keeps its own.
    if ((!IsRenderTexturePowerOfTwo(m_Width) || !IsRenderTexturePowerOfTwo(m_Height)) &&
        m_TextureSettings.m_WrapMode == 0)
        m_TextureSettings.m_WrapMode = 1;
    if (IsDepthFormat(m_ColorFormat))
        m_TextureSettings.m_WrapMode = 1;
    s_AllRenderTextures.PushBack(m_ListNode);
    UpdateTexelSize(m_MipMap);
}

// Derives texel size and mip count from the current size: 256 x 128 gives 1/256 and 1/128. Setters
// pass the requested mip setting, Create the one it could really grant, so the count may fall back
// to 1 at creation.
void RenderTexture::UpdateTexelSize(bool mipMap)
{
    // Set before the early return, so a texture with a zero side still reports one level; its
    // texel size keeps the previous value and no division by zero happens.
    m_MipCount = 1;
    if (m_Width == 0 || m_Height == 0)
        return;
    m_TexelSizeX = 1.0f / float(m_Width);
    m_TexelSizeY = 1.0f / float(m_Height);
    if (mipMap)
        m_MipCount = CalculateMipMapCount(m_Width, m_Height, 1);
}

// Multiplies the single-sample estimate by the sample count. 1024 x 1024 with colour format 0 and
// depth format 2 needs 4 MiB + 4 MiB; with 4 samples that makes 32 MiB. Results beyond the int
// range are capped, never wrapped.
int RenderTexture::GetRuntimeMemorySize() const
{
    const int64_t total = int64_t(EstimateMemorySize(m_Width, m_Height, m_VolumeDepth, m_ColorFormat, m_DepthFormat,
                                                     m_Dimension, m_MipMap)) *
                          std::max(m_AntiAliasing, 1);
    return int(std::min<int64_t>(total, INT32_MAX));
}

int RenderTexture::EstimateMemorySize(int width, int height, int volumeDepth, int colorFormat, int depthFormat,
                                      int dimension, bool mipMap)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // An index outside the table counts as 0 bytes, since formats read from a file reach this
    // point unchecked.
    int64_t colorBytes =
        colorFormat >= 0 && colorFormat < kColorFormatCount ? kRenderTextureColorBytes[colorFormat] : 0;
    // In these cases the colour surface is only a placeholder, the same condition as in
    // IsDepthOnly, and takes no memory in the estimate.
    if ((colorFormat == kColorFormatDepth && caps.hasDepthTextures) ||
        (colorFormat == kColorFormatShadowMap && caps.hasNativeShadowMaps))
        colorBytes = 0;
    // 64 bits throughout: 16384 x 16384 with 32-bit depth does not fit 32, and a negative size would
    // let the video-memory bookkeeping run backwards.
    const int64_t pixels = int64_t(std::max(width, 0)) * int64_t(std::max(height, 0));
    int64_t color = SaturatingRenderTextureProduct(colorBytes, pixels);
    // Six faces or volumeDepth slices multiply the colour part only; depth is counted once.
    if (dimension == kDimensionCube)
        color = SaturatingRenderTextureProduct(color, 6);
    else if (dimension == kDimension3D)
        color = SaturatingRenderTextureProduct(color, std::max(volumeDepth, 0));
    // A full chain adds about a third (1/4 + 1/16 + ...): 4194304 bytes gain 1398101. The first
    // term is capped before the sum because a saturated product plus its third would overflow 64
    // bits.
    if (caps.hasRenderTextureMipMaps && mipMap)
        color = std::min<int64_t>(color, INT32_MAX) + color / 3;
    const int64_t depthBytes =
        depthFormat >= 0 && depthFormat < kDepthFormatCount ? kRenderTextureDepthBytes[depthFormat] : 0;
    const int64_t depth = SaturatingRenderTextureProduct(pixels, depthBytes);
    // Both parts are capped before they are added, so two saturated products cannot overflow the
    // sum.
    return int(std::min<int64_t>(std::min<int64_t>(color, INT32_MAX) + std::min<int64_t>(depth, INT32_MAX), INT32_MAX));
}

// ---- Setters -------------------------------------------------------------------------------------------

bool RenderTexture::IsCreatedForSetter(const char* message) const
{
    // The surfaces are built from these fields, so changing one while they exist would make the
    // object describe something the device does not have.
    if (!IsCreated())
        return false;
    ErrorString(message, GetInstanceID());
    return true;
}

// The size is not checked here: ValidateForCreate rejects anything below 1, and UpdateTexelSize
// tolerates a zero.
void RenderTexture::SetWidth(int width)
{
    if (IsCreatedForSetter("Setting width of already created render texture is not supported!"))
        return;
    m_Width = width;
    UpdateTexelSize(m_MipMap);
}

void RenderTexture::SetHeight(int height)
{
    if (IsCreatedForSetter("Setting height of already created render texture is not supported!"))
        return;
    m_Height = height;
    UpdateTexelSize(m_MipMap);
}

void RenderTexture::SetAntiAliasing(int samples)
{
    // Values between the powers of two are refused here, though Awake only clamps to 1..8; a
    // loaded 3 is dealt with by ChooseSampleCount.
    if (samples != 1 && samples != 2 && samples != 4 && samples != 8)
    {
        ErrorString("Invalid antiAliasing value (must be 1, 2, 4 or 8)", GetInstanceID());
        return;
    }
    if (IsCreatedForSetter("Setting anti-aliasing of already created render texture is not supported!"))
        return;
    m_AntiAliasing = samples;
}

void RenderTexture::SetDepthFormat(int format)
{
    if (format < 0 || format >= kDepthFormatCount)
    {
        ErrorString("Invalid DepthBufferFormat!");
        return;
    }
    if (IsCreatedForSetter("Setting depth format of already created render texture is not supported!"))
        return;
    m_DepthFormat = format;
}

void RenderTexture::SetColorFormat(int format)
{
    if (IsCreatedForSetter("Setting color format of already created render texture is not supported!"))
        return;
    // The default is turned into a concrete format before the range check, so the stored value no
    // longer follows the device. The HDR default is not resolved here; Create does that.
    if (format == kColorFormatDefault)
        format = DeviceDefaultFormat();
    if (format < 0 || format >= kColorFormatCount)
    {
        ErrorString("Invalid RenderTextureFormat!");
        return;
    }
    m_ColorFormat = format;
    if (IsDepthFormat(format))
        m_TextureSettings.m_Aniso = 0;
}

void RenderTexture::SetDimension(int dimension)
{
    if (IsCreatedForSetter("Setting dimension of already created render texture is not supported!"))
        return;
    m_Dimension = dimension;
}

void RenderTexture::SetMipMap(bool mipMap)
{
    if (IsCreatedForSetter("Setting mipmap mode of already created render texture is not supported!"))
        return;
    const RenderTextureCaps rtCaps = GetRenderTextureCaps();
    // The result depends on the dimension at the time of the call, so SetDimension should come
    // first. Create repeats the tests, because the dimension can change later and loaded values
    // never pass through here.
    m_MipMap = mipMap && GetGraphicsCaps().hasRenderTextureMipMaps &&
               !(m_Dimension == kDimensionCube && rtCaps.refuseCubeMips) &&
               !(m_Dimension == kDimension3D && rtCaps.refuseVolumeMips);
    UpdateTexelSize(m_MipMap);
}

void RenderTexture::SetGenerateMips(bool generate)
{
    // Depends on the mip and depth settings already made. With mipmaps and a depth buffer, a
    // request for manual generation is turned into automatic generation with a warning rather than
    // refused.
    if (m_MipMap && m_DepthFormat != 0 && !generate)
    {
        WarningString("Mipmapped RenderTextures with manual mip generation can't have depth buffer", GetInstanceID());
        generate = true;
    }
    if (IsCreatedForSetter("Setting mipmap generation of already created render texture is not supported!"))
        return;
    m_GenerateMips = generate;
}

void RenderTexture::SetSRGBReadWrite(bool sRGB)
{
    if (IsCreatedForSetter("Setting sRGB mode of already created render texture is not supported!"))
        return;
    // The flag sticks only in linear colour space and for a format other than the device's HDR
    // default. The format is read now, so set it before this.
    m_SRGB = sRGB && GetActiveColorSpace() == kLinearColorSpace && m_ColorFormat != DeviceDefaultHDRFormat();
}

// ---- Create and release --------------------------------------------------------------------------------

bool RenderTexture::IsEnabled()
{
    // Device support is required in both cases; the temporary count can stand in only for the
    // build setting.
    if (!GetGraphicsCaps().hasRenderTextures)
        return false;
    const BuildSettings* build = GetBuildSettingsOrNull();
    return (build != nullptr && build->hasRenderTexture) || s_TemporarilyEnabled != 0;
}

void RenderTexture::SetTemporarilyEnabled(bool enable)
{
    // Each call with true needs a matching call with false.
    s_TemporarilyEnabled += enable ? 1 : -1;
}

RenderTexture* RenderTexture::CreateIfNeeded(RenderTexture* texture)
{
    if (texture == nullptr || !IsEnabled())
        return nullptr;
    // The outcome is read from IsCreated, so callers receive either a texture with surfaces or
    // null.
    texture->Create();
    return texture->IsCreated() ? texture : nullptr;
}

// Reports the first obstacle and returns false. It may also shrink m_Width and m_Height, so Create
// must read the size only after this call.
bool RenderTexture::ValidateForCreate()
{
    const int id = GetInstanceID();
    if (m_Width < 1 || m_Height < 1)
    {
        ErrorString("RenderTexture.Create failed: width & height must be larger than 0", id);
        return false;
    }
    const bool powerOfTwo = IsRenderTexturePowerOfTwo(m_Width) && IsRenderTexturePowerOfTwo(m_Height);
    if (m_Dimension == kDimensionCube && (!powerOfTwo || m_Width != m_Height))
    {
        ErrorString("RenderTexture.Create failed: cube maps must be power of two and width must match height", id);
        return false;
    }
    GfxDevice& device = *GetGfxDevice();
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (!device.IsRenderTargetSizeSupported(m_Width, m_Height))
    {
        // Only power-of-two sizes are shrunk; any other size that is too large fails.
        if (!powerOfTwo)
        {
            ErrorString("RenderTexture.Create failed: requested size is too large.", id);
            return false;
        }
        // The loop below never goes under 4, so a device limit smaller than that could not be met.
        if (caps.maxRenderTextureSize < 4)
        {
            ErrorString("RenderTexture.Create failed: maxRenderTextureSize is too small", id);
            return false;
        }
        // Too large but halvable: the texture silently becomes as large as the device allows.
        while (!device.IsRenderTargetSizeSupported(m_Width, m_Height) && (m_Width > 4 || m_Height > 4))
        {
            // With a limit of 4096, 8192 x 2048 becomes 4096 x 1024. A side stops at 4, after
            // which the proportions change: 8192 x 4 becomes 4096 x 4. Halving and the floor of 4
            // both keep powers of two, so powerOfTwo stays valid for the checks below.
            m_Width = std::max(m_Width / 2, 4);
            m_Height = std::max(m_Height / 2, 4);
        }
    }
    // The range test has to precede the table lookup, which it protects from an index read from a
    // file.
    if (m_ColorFormat < 0 || m_ColorFormat >= kColorFormatCount || !caps.renderTextureFormatSupported[m_ColorFormat])
    {
        ErrorString("RenderTexture.Create failed: format unsupported.", id);
        return false;
    }
    if (!powerOfTwo && caps.npotRenderTextureLevel == 0)
    {
        ErrorString("RenderTexture.Create failed: non-power-of-two sizes not supported.", id);
        return false;
    }
    if (m_Dimension == kDimensionCube && (!caps.hasRenderToCubemap || IsDepthFormat(m_ColorFormat)))
    {
        ErrorString("RenderTexture.Create failed: cubemap not supported.", id);
        return false;
    }
    if (m_Dimension == kDimension3D && (!caps.has3DTextures || !caps.hasVolumeRenderTextures))
    {
        ErrorString("RenderTexture.Create failed: volume texture not supported.", id);
        return false;
    }
    // Values read from a file meet the device only through these ranges.
    if (m_DepthFormat < 0 || m_DepthFormat >= kDepthFormatCount ||
        (m_Dimension != kDimension2D && m_Dimension != kDimension3D && m_Dimension != kDimensionCube))
    {
        ErrorString("RenderTexture.Create failed", id);
        return false;
    }
    return true;
}

// True when the format is carried by the depth surface alone. Without the matching device
// capability the same format is treated as a colour texture.
bool RenderTexture::IsDepthOnly() const
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    return (m_ColorFormat == kColorFormatShadowMap && caps.hasNativeShadowMaps) ||
           (m_ColorFormat == kColorFormatDepth && caps.hasDepthTextures);
}

int RenderTexture::ChooseSampleCount(int deviceFormat) const
{
    int samples = std::clamp(m_AntiAliasing, 1, 8);
    if (!GetRenderTextureCaps().antiAliasing)
        samples = 1;
    // Bit n of the masks stands for n samples, and both colour and depth must support the count.
    // Asked for 8 with a combined mask of 0x14 (bits 2 and 4), 8 fails and 4 is taken. A request
    // of 3 whose bit is missing halves to 1.
    const uint32_t mask = GetColorFormatSampleMask(deviceFormat, m_SRGB) & GetDepthFormatSampleMask(m_DepthFormat);
    while (samples > 1 && (mask & (1u << samples)) == 0)
        samples /= 2;
    // Cube and volume textures are single-sampled whatever was asked.
    return m_Dimension == kDimension2D ? samples : 1;
}

// Builds all surfaces or none. Calling it again on a created texture succeeds at once, so users
// can call it before each use.
bool RenderTexture::Create()
{
    if (!IsEnabled())
        return false;
    if (IsCreated())
        return true;
    if (!ValidateForCreate())
        return false;

    const GraphicsCaps& caps = GetGraphicsCaps();
    const RenderTextureCaps rtCaps = GetRenderTextureCaps();
    const bool depthOnly = IsDepthOnly();
    // This comes before the sample count is chosen, because that choice reads the depth format.
    // The change stays in the object after creation.
    if (depthOnly && m_DepthFormat == 0)
    {
        WarningString("RenderTexture.Create: Depth|ShadowMap RenderTexture requested without a depth buffer. "
                      "Changing to a 16 bit depth buffer.",
                      GetInstanceID());
        m_DepthFormat = 1;
    }
    // Default formats are resolved into a local, so m_ColorFormat keeps what was asked for and a
    // later Create can resolve it anew.
    int deviceFormat = m_ColorFormat;
    if (deviceFormat == kColorFormatDefaultHDR)
        deviceFormat = DeviceDefaultHDRFormat();
    else if (deviceFormat == kColorFormatDefault)
        deviceFormat = DeviceDefaultFormat();
    const int samples = ChooseSampleCount(deviceFormat);
    const bool powerOfTwo = IsRenderTexturePowerOfTwo(m_Width) && IsRenderTexturePowerOfTwo(m_Height);
    // The mipmaps really granted, which can be fewer than m_MipMap asks for: a 300 x 256 or a
    // 4-sample texture gets a single level.
    const bool mipMapped = m_MipMap && caps.hasRenderTextureMipMaps &&
                           !(m_Dimension == kDimensionCube && rtCaps.refuseCubeMips) &&
                           !(m_Dimension == kDimension3D && rtCaps.refuseVolumeMips) && powerOfTwo && samples < 2;

    TextureID colorID = 0, resolveID = 0, depthID = 0;
    bool needsResolve = false;
    m_DepthSamplable = false;
    // With a single sample, the main texture ID names the depth surface here, since that holds the
    // content shaders read.
    if (depthOnly)
        depthID = samples < 2 ? m_TexID : 0;
    else
    {
        // Where a multisampled colour surface cannot be read as a texture, m_TexID goes to the
        // single-sample resolve surface instead, and the colour surface gets no ID.
        needsResolve = samples >= 2 && !rtCaps.antiAliasedColorIsTexture;
        (needsResolve ? resolveID : colorID) = m_TexID;
        // Depth becomes readable beside colour only for a single-sampled 2D texture with a depth
        // buffer, on a device that allows it. It then needs an ID of its own, as m_TexID is taken
        // by colour.
        if (m_Dimension == kDimension2D && !rtCaps.forbidDepthSampling && samples < 2 && m_DepthFormat != 0 &&
            rtCaps.depthSamplable)
        {
            depthID = m_SecondaryTexID;
            m_DepthSamplable = true;
        }
    }

    uint32_t colorFlags = 0;
    if (mipMapped)
        colorFlags |= kColorSurfaceMipMaps;
    if (m_GenerateMips)
        colorFlags |= kColorSurfaceGenerateMips;
    if (m_SRGB)
        colorFlags |= kColorSurfaceSRGB;
    if (depthOnly)
        colorFlags |= kColorSurfacePlaceholder;
    GfxDevice& device = *GetGfxDevice();
    m_ColorSurface = device.CreateRenderColorSurface(colorID, m_Width, m_Height, samples, m_VolumeDepth, m_Dimension,
                                                     deviceFormat, colorFlags);
    // Same size and format as the colour surface but with 1 sample; ResolveAntiAliasedSurface
    // later fills it.
    if (needsResolve && m_ColorSurface != nullptr)
        m_ResolveSurface =
            device.CreateRenderColorSurface(depthOnly ? 0 : resolveID, m_Width, m_Height, 1, m_VolumeDepth, m_Dimension,
                                            deviceFormat, colorFlags | kColorSurfaceResolve);
    uint32_t depthFlags = 0;
    if (m_ColorFormat == kColorFormatShadowMap)
        depthFlags |= kDepthSurfaceShadowCompare;
    if (m_TemporaryDepth)
        depthFlags |= kDepthSurfaceTemporary;
    if (m_DepthFormat == 0 && depthID == 0)
        depthFlags |= kDepthSurfacePlaceholder;
    m_DepthSurface =
        device.CreateRenderDepthSurface(depthID, m_Width, m_Height, samples, m_Dimension, m_DepthFormat, depthFlags);

    // Any missing surface undoes the others. Memory and registry are updated only after this
    // point, so nothing there needs reverting.
    if (m_ColorSurface == nullptr || m_DepthSurface == nullptr || (needsResolve && m_ResolveSurface == nullptr))
    {
        ErrorString("RenderTexture.Create failed", GetInstanceID());
        DestroySurfaces();
        m_DepthSamplable = false;
        return false;
    }

    // The amount is remembered so that Release subtracts exactly what was added, even if the
    // estimate would come out differently by then.
    m_RegisteredMemory = GetRuntimeMemorySize();
    s_RegisteredMemoryTotal += m_RegisteredMemory;
    // Both IDs lead back to this object, so a lookup by the depth texture finds its owner too.
    if (TextureObjectRegistry* registry = GetTextureObjectRegistry())
    {
        (*registry)[m_TexID] = this;
        if (m_DepthSamplable)
            (*registry)[m_SecondaryTexID] = this;
    }
    device.SetRenderSurfaceDebugLabel(m_ColorSurface, GetName());
    device.SetRenderSurfaceDebugLabel(m_DepthSurface, GetName());
    SetColorSpaceNoApply(m_SRGB ? 1 : 0);
    UpdateTexelSize(mipMapped);
    // Last, because the settings go to texture IDs that have surfaces only now.
    ApplySettings();
    return true;
}

void RenderTexture::DestroySurfaces()
{
    GfxDevice& device = *GetGfxDevice();
    for (RenderSurfaceBase** surface : {&m_ColorSurface, &m_ResolveSurface, &m_DepthSurface})
    {
        if (*surface == nullptr)
            continue;
        // Listeners are told while the surface still exists; after the destroy call the pointer
        // must not be used.
        NotifyRenderSurfaceReleasing(*surface);
        device.DestroyRenderSurface(*surface);
        *surface = nullptr;
    }
}

void RenderTexture::Release()
{
    // The active target is dropped before its surfaces are destroyed, otherwise the device would
    // be left drawing into them. The check comes ahead of IsCreated, so it also covers an active
    // texture without surfaces.
    if (GetActiveRenderTexture() == this)
    {
        ErrorString("Releasing render texture that is set to be RenderTexture.active!", GetInstanceID());
        ClearActiveRenderTextures();
    }
    if (!IsCreated())
        return;
    s_RegisteredMemoryTotal -= m_RegisteredMemory;
    m_RegisteredMemory = 0;
    DestroySurfaces();
    m_DepthSamplable = false;
}

void RenderTexture::ReleaseAll()
{
    // Deactivating first spares the active texture the error that Release would report.
    SetActive(nullptr, 0, -1, 0);
    s_AllRenderTextures.ForEach([](RenderTexture& texture) { texture.Release(); });
}

int64_t RenderTexture::GetTotalRegisteredMemory()
{
    return s_RegisteredMemoryTotal;
}

// ---- Settings and binding ------------------------------------------------------------------------------

void RenderTexture::ApplySettings()
{
    if (!GfxDeviceExists())
        return;
    const GfxRenderer renderer = GetGfxDevice()->GetRenderer();
    // On these two renderers linear filtering of half, float and depth formats is optional, so
    // filter mode 0 is forced where it is lacking. The change is stored in the settings, not just
    // sent to the device.
    if (renderer == kGfxRendererOpenGLES2 || renderer == kGfxRendererOpenGLES3)
    {
        const RenderTextureCaps rtCaps = GetRenderTextureCaps();
        if (((IsHalfFloatRenderTextureFormat(m_ColorFormat) || IsDepthFormat(m_ColorFormat)) &&
             !rtCaps.linearFilterHalf) ||
            (IsFloatRenderTextureFormat(m_ColorFormat) && !rtCaps.linearFilterFloat))
            m_TextureSettings.m_FilterMode = 0;
    }
    if (IsDepthFormat(m_ColorFormat) || m_DepthSamplable)
        m_TextureSettings.m_Aniso = 0;
    ApplySettingsTo(m_TexID, HasMipMap());
    // The depth texture has its own ID and would otherwise keep filter and wrap settings of its
    // own.
    if (m_DepthSamplable)
        ApplySettingsTo(m_SecondaryTexID, HasMipMap());
}

void RenderTexture::ResolveAntiAliasedSurface()
{
    // Without a resolve surface there is nothing to copy: m_TexID then already names the surface
    // that was drawn.
    if (m_ResolveSurface != nullptr && m_ColorSurface != nullptr)
        GetGfxDevice()->ResolveColorSurface(m_ColorSurface, m_ResolveSurface);
}

bool RenderTexture::SetActive(RenderTexture* texture, int mipLevel, int face, uint32_t flags)
{
    return SetActiveRenderTexture(texture, mipLevel, face, flags);
}

RenderTexture* RenderTexture::GetActive()
{
    // The active target is held as a base type, so another kind of target, or none, gives null.
    return dynamic_cast<RenderTexture*>(GetActiveRenderTexture());
}

void RenderTexture::DiscardContents(RenderTexture* texture, bool color, bool depth)
{
    GfxDevice& device = *GetGfxDevice();
    // Null stands for the back buffer here, whereas DiscardContentsIfCreated ignores it.
    if (texture == nullptr)
    {
        if (color)
            device.DiscardContents(device.GetBackBufferColorSurface());
        if (depth)
            device.DiscardContents(device.GetBackBufferDepthSurface());
        return;
    }
    // The texture must have its surfaces; callers who are not sure use DiscardContentsIfCreated.
    if (color)
        device.DiscardContents(texture->m_ColorSurface);
    if (depth)
        device.DiscardContents(texture->m_DepthSurface);
}

void RenderTexture::DiscardContentsIfCreated(RenderTexture* texture, bool color, bool depth)
{
    if (texture != nullptr && texture->IsCreated())
        DiscardContents(texture, color, depth);
}

void RenderTexture::GrabPixels(int x, int y, int width, int height)
{
    // Create runs before the clipping because it may shrink the texture the rectangle is clipped
    // against.
    if (!Create())
        return;
    // Clips the rectangle to the texture: x = 50 with width 30 on a texture 64 wide keeps 50..64,
    // 14 pixels. One wholly outside is dropped by the test below.
    const int left = std::max(x, 0), bottom = std::max(y, 0);
    const int right = std::min(x + width, m_Width), top = std::min(y + height, m_Height);
    if (right <= left || top <= bottom)
        return;
    GetGfxDevice()->GrabIntoRenderTexture(m_ColorSurface, m_DepthSurface, left, bottom, right - left, top - bottom);
}

void AttachRenderTextureClass()
{
    AttachClassImplementation(kClassRenderTexture, {&ProduceClassInstance<RenderTexture>, int(sizeof(RenderTexture)),
                                                    nullptr, nullptr, nullptr});
    // Code that knows only the base target type reaches this class through these two functions.
    SetRenderTextureTargetResolver(&ResolveRenderTextureByID);
    SetRenderTexturesUsableQuery(&RenderTexturesUsableNow);
    // A device reset that asks for it finds the back buffer active and every render texture released.
    GetGfxReloadHooks().releaseAllRenderTextures = &RenderTexture::ReleaseAll;
}
