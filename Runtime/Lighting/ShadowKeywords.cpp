/*
 * Decides whether shadows can be drawn and turns a light's shadow setup into keyword bits. Both
 * support queries combine the device's capabilities with the current quality level, and without
 * quality settings they answer false. The keyword functions edit only the first word of the
 * caller's set: the short overload looks up the device and quality values and passes them to the
 * full one, while the reset drops a light's choice again.
 */
#include "Runtime/Lighting/ShadowKeywords.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Shaders/ShaderKeywords.h"

namespace
{
// The shift is done in 64 bits, so a keyword index must lie in 0..63; the shadow keywords are
// 5..12.
constexpr uint64_t Bit(int keyword) { return uint64_t(1) << keyword; }

const QualitySetting* CurrentQuality()
{
    const QualitySettings* quality = GetQualitySettingsOrNull();
    return quality != nullptr ? &quality->GetCurrent() : nullptr;
}
} // namespace

bool IsShadowRenderingSupported(int flags)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const QualitySetting* quality = CurrentQuality();
    if (caps.npotRenderTextureLevel == 0 || !caps.hasRenderTextures || !caps.hasRenderToCubemap || !caps.hasShadows)
        return false;
    if (quality == nullptr || quality->shadows == 0)
        return false;
    // The distance is tested only when the caller passes kShadowsNeedDistance; a distance of 0
    // passes otherwise.
    return (flags & kShadowsNeedDistance) == 0 || quality->shadowDistance > 0.0f;
}

bool AreShadowsEnabled()
{
    const QualitySetting* quality = CurrentQuality();
    return !GetGraphicsCaps().softShadowsUnsupported && quality != nullptr && quality->shadows >= 2 &&
           quality->shadowDistance > 0.0f;
}

void SetLightAndShadowKeywords(ShaderKeywordSet& keywords, int lightType, int shadowType, bool screenSpace, bool soft)
{
    const QualitySetting* quality = CurrentQuality();
    // Without quality settings the projection counts as 0, which leaves split spheres off.
    SetLightAndShadowKeywords(keywords, lightType, shadowType, screenSpace, soft, GetGraphicsCaps(),
                              quality != nullptr ? quality->shadowProjection : 0);
}

void SetLightAndShadowKeywords(ShaderKeywordSet& keywords, int lightType, int shadowType, bool screenSpace, bool soft,
                               const GraphicsCaps& caps, int shadowProjection)
{
    // Keywords unrelated to shadows pass through unchanged. A soft spot light (type 0, shadow type
    // 2) on a device with native shadow maps ends with soft, depth and native: bits 9, 6 and 11,
    // or 0xA40.
    uint64_t mask = keywords.words[0] & ~(Bit(kKeywordShadowsOff) | Bit(kKeywordShadowsSoft) | Bit(kKeywordShadowsNative));
    if (shadowType == 2 && soft)
        mask |= Bit(kKeywordShadowsSoft);
    if (lightType == 1 && shadowType != 0 && shadowProjection == 1)
        mask |= Bit(kKeywordShadowsSplitSpheres);
    else
        mask &= ~(Bit(kKeywordShadowsOff) | Bit(kKeywordShadowsSplitSpheres) | Bit(kKeywordShadowsNative));
    // Clearing all variants first lets exactly one of screen, cube or depth be set below, whatever
    // the previous light left.
    mask &= ~(Bit(kKeywordShadowsOff) | Bit(kKeywordShadowsDepth) | Bit(kKeywordShadowsScreen) |
              Bit(kKeywordShadowsCube) | Bit(kKeywordShadowsNative));
    if (screenSpace)
    {
        mask |= Bit(kKeywordShadowsScreen);
        // In screen space the native bit also requires a device without cascades, unlike in the
        // depth branch.
        if (caps.hasNativeShadowMaps && !caps.hasShadowCascades)
            mask |= Bit(kKeywordShadowsNative);
    }
    else if (lightType == 2)
    {
        mask |= Bit(kKeywordShadowsCube);
    }
    else
    {
        mask |= Bit(kKeywordShadowsDepth);
        if (caps.hasNativeShadowMaps)
            mask |= Bit(kKeywordShadowsNative);
    }
    keywords.words[0] = mask;
}

void ResetLightKeywords(ShaderKeywordSet& keywords)
{
    // The range relies on the enum values being contiguous from 5 to 12.
    for (int keyword = kKeywordShadowsOff; keyword <= kKeywordShadowsSingleCascade; ++keyword)
        keywords.words[0] &= ~Bit(keyword);
    keywords.words[0] |= Bit(kKeywordShadowsOff);
}
