/*
 * Checks which shadow keyword bits SetLightAndShadowKeywords leaves for a mix of light types,
 * shadow types, device abilities and shadow projections, and what ResetLightKeywords keeps. A
 * helper builds new caps and a new keyword set for each call, so the table's rows share no state,
 * and it returns only the first word of the set. The rows compare the shadow bits alone; the
 * second test covers the bits around them.
 */
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/ShadowKeywords.h"
#include "Runtime/Shaders/ShaderKeywords.h"

namespace
{
// The widening comes before the shift: the tests ask for bit 63, which a shift of a plain int
// could not reach.
uint64_t Bit(int keyword) { return uint64_t(1) << keyword; }
constexpr uint64_t kShadowBits = 0x1FE0; // bits 5 to 12

uint64_t ShadowKeywords(int lightType, int shadowType, bool screenSpace, bool soft, bool native, bool cascades,
                        int projection, uint64_t before = 0)
{
    GraphicsCaps caps;
    caps.hasNativeShadowMaps = native;
    caps.hasShadowCascades = cascades;
    ShaderKeywordSet keywords;
    keywords.words[0] = before;
    SetLightAndShadowKeywords(keywords, lightType, shadowType, screenSpace, soft, caps, projection);
    return keywords.words[0];
}
} // namespace

TEST(ShadowKeywordsTest, EachLightGetsItsShadowVariant)
{
    struct Case
    {
        const char* what;
        int lightType, shadowType;
        bool screenSpace, soft, native, cascades;
        int projection;
        uint64_t expected;
    };
    const Case cases[] = {
        {"spot, native maps", 0, 1, false, false, true, false, 0, Bit(kKeywordShadowsDepth) | Bit(kKeywordShadowsNative)},
        {"spot, depth maps", 0, 1, false, false, false, false, 0, Bit(kKeywordShadowsDepth)},
        {"point: a cube, never native", 2, 1, false, false, true, false, 0, Bit(kKeywordShadowsCube)},
        {"directional, stable fit", 1, 1, false, false, true, false, 1,
         Bit(kKeywordShadowsDepth) | Bit(kKeywordShadowsNative) | Bit(kKeywordShadowsSplitSpheres)},
        {"directional, close fit", 1, 1, false, false, false, false, 0, Bit(kKeywordShadowsDepth)},
        {"spot under stable fit: no split spheres", 0, 1, false, false, false, false, 1, Bit(kKeywordShadowsDepth)},
        {"screen space without cascades samples natively", 1, 1, true, false, true, false, 0,
         Bit(kKeywordShadowsScreen) | Bit(kKeywordShadowsNative)},
        {"screen space with cascades", 1, 1, true, false, true, true, 0, Bit(kKeywordShadowsScreen)},
        {"soft asked for soft shadows", 0, 2, false, true, false, false, 0,
         Bit(kKeywordShadowsDepth) | Bit(kKeywordShadowsSoft)},
        {"soft not asked for", 0, 2, false, false, false, false, 0, Bit(kKeywordShadowsDepth)},
        {"hard shadows are never soft", 0, 1, false, true, false, false, 0, Bit(kKeywordShadowsDepth)},
    };
    for (const Case& c : cases)
    {
        // Each row starts with the off and soft bits already set. No row expects the off bit and
        // only one expects soft, so a row passes only if stale shadow bits are cleared as well as
        // new ones set.
        const uint64_t mask = ShadowKeywords(c.lightType, c.shadowType, c.screenSpace, c.soft, c.native, c.cascades,
                                             c.projection, Bit(kKeywordShadowsOff) | Bit(kKeywordShadowsSoft));
        EXPECT_EQ(c.expected, mask & kShadowBits) << c.what;
    }
}

TEST(ShadowKeywordsTest, OtherKeywordsStayAndResetLeavesOnlyShadowsOff)
{
    // All four bits lie outside 5 to 12, and 0 and 63 are the ends of the word, so a mask that
    // reaches too far on either side shows up here.
    const uint64_t others = Bit(0) | Bit(3) | Bit(20) | Bit(63);
    EXPECT_EQ(others, ShadowKeywords(2, 1, false, false, true, false, 0, others) & ~kShadowBits);
    ShaderKeywordSet keywords;
    keywords.words[0] = others | kShadowBits;
    keywords.words[1] = 7;
    ResetLightKeywords(keywords);
    EXPECT_EQ(others | Bit(kKeywordShadowsOff), keywords.words[0]);
    EXPECT_EQ(7u, keywords.words[1]);
}
