// The value types whose arithmetic lives on the managed side: spherical harmonics (indexer bounds,
// operators, hash), bone weights (tolerant operator, exact Equals, hash) and a font glyph's metrics.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "Managed/ZentuEngine/RenderingValueTypes.h"
#include "Managed/ZentuEngine/Text.h"
#include "Platform/ManagedRuntime/Boxing.h"
#include "Tests/Managed/ZentuEngine/RenderingApiFakes.h"
#include "Tests/Runtime/Mono/InternalCallTestSupport.h"

namespace
{
using ZentuEngine::BoneWeight;
using ZentuEngine::CharacterInfo;
using ZentuEngine::Rendering::SphericalHarmonicsL2;

// RaisedBy reports the exception type, a colon and the message, so comparing with this constant
// checks both the type and the exact wording.
const char* const kSHIndexError =
    "System.IndexOutOfRangeException: Spherical harmonics index out of range: channel 0 to 2, coefficient 0 to 8.";

// Gives each coefficient its own combined index as its value, so a value that is read back names
// the slot it came from.
SphericalHarmonicsL2 Numbered()
{
    SphericalHarmonicsL2 sh{};
    // Treats the struct as 27 consecutive floats, three channels of nine. The loop depends on the
    // channels lying one after another without padding.
    for (int32_t i = 0; i < 27; ++i)
        reinterpret_cast<float*>(&sh)[i] = float(i);
    return sh;
}

TEST(SphericalHarmonics, TheIndexerReadsChannelTimesNinePlusCoefficientAndRefusesEverythingElse)
{
    SphericalHarmonicsL2 sh = Numbered();
    // 2 * 9 + 8 = 26, the last slot, and 1 * 9 + 0 = 9, the first slot of the second channel.
    EXPECT_EQ(26.0f, sh.get_Item(2, 8));
    EXPECT_EQ(9.0f, sh.get_Item(1, 0));
    EXPECT_EQ(10.0f, sh.get_Item(0, 10)) << "only the combined index is checked";
    struct Bad
    {
        // The first four pairs land just outside 0 to 26: 27, -1, -1 and 27. The last two are
        // chosen for overflow: multiplied by nine and wrapped to 32 bits they become 2147483639
        // and -2147483639, which must be refused as well.
        int32_t channel, coefficient;
    } bad[] = {{3, 0}, {0, -1}, {-1, 8}, {2, 9}, {0x7FFFFFFF, 0}, {-0x7FFFFFFF, 0}};
    for (const Bad& b : bad)
    {
        EXPECT_EQ(kSHIndexError, RaisedBy([&] { sh.get_Item(b.channel, b.coefficient); })) << b.channel << "," << b.coefficient;
        EXPECT_EQ(kSHIndexError, RaisedBy([&] { sh.set_Item(b.channel, b.coefficient, 1.0f); }));
    }
    // The combined index is 1 * 9 + 4 = 13, which is element 4 of the second channel, so the write
    // must show up in shg.
    sh.set_Item(1, 4, -3.0f);
    EXPECT_EQ(-3.0f, sh.shg[4]);
    EXPECT_EQ(Numbered().shr[0], sh.shr[0]) << "a refused write changes nothing";
}

TEST(SphericalHarmonics, OperatorsWorkCoefficientWiseAndNaNIsNeverEqual)
{
    SphericalHarmonicsL2 a = Numbered();
    // Adding a value to itself and doubling it from either side are all exact in floating point
    // for these small whole numbers, so equality can be demanded without a tolerance. The last
    // coefficient becomes 26 + 26 = 52.
    SphericalHarmonicsL2 sum = SphericalHarmonicsL2::op_Addition(a, a);
    SphericalHarmonicsL2 left = SphericalHarmonicsL2::op_Multiply(2.0f, a);
    SphericalHarmonicsL2 right = SphericalHarmonicsL2::op_Multiply(a, 2.0f);
    EXPECT_TRUE(SphericalHarmonicsL2::op_Equality(sum, left));
    EXPECT_TRUE(SphericalHarmonicsL2::op_Equality(sum, right));
    EXPECT_EQ(52.0f, sum.get_Item(2, 8));
    SphericalHarmonicsL2 odd = a;
    // Only the last coefficient is made NaN, so the comparison has to get as far as index 26 to
    // notice it.
    odd.set_Item(2, 8, std::numeric_limits<float>::quiet_NaN());
    EXPECT_FALSE(SphericalHarmonicsL2::op_Equality(odd, odd));
    EXPECT_TRUE(SphericalHarmonicsL2::op_Inequality(odd, odd));
    // Equals follows the operator here, unlike .NET's own float Equals, which treats two NaN
    // values as equal.
    EXPECT_FALSE(odd.Equals(zm::Box(odd)));
    EXPECT_TRUE(a.Equals(zm::Box(a)));
    EXPECT_FALSE(a.Equals(nullptr));
    // A boxed value of another type is unequal and raises no exception.
    EXPECT_FALSE(a.Equals(zm::Box(1.0f)));
}

TEST(SphericalHarmonics, TheHashStartsAt17AndFoldsEachCoefficientIn)
{
    SphericalHarmonicsL2 cleared{};
    // Each step multiplies by 23 and adds the hash of one coefficient. Zeros add nothing, so 27
    // steps leave 17 * 23^27, which wraps to -196692169 in 32 bits.
    EXPECT_EQ(-196692169, cleared.GetHashCode());
    SphericalHarmonicsL2 one{};
    one.shb[8] = 1.0f; // the last coefficient is added last: weight 1
    // A float hashes to its bit pattern, and 1.0f is 0x3F800000. The sum is formed unsigned
    // because wrapping is defined there, while signed overflow is not.
    EXPECT_EQ(int32_t(uint32_t(-196692169) + 0x3F800000u), one.GetHashCode());
}

class SphericalHarmonicsNatives : public InternalCallTest
{
protected:
    // Clear goes through a native, so this test needs the fakes bound; the tests above are plain
    // ones because their arithmetic stays on the managed side.
    void SetUp() override { ResetRenderingFakes(); }
};

TEST_F(SphericalHarmonicsNatives, ClearEmptiesEveryCoefficientThroughTheEngine)
{
    SphericalHarmonicsL2 sh = Numbered();
    sh.Clear();
    // The hash of 27 zeros found above stands in for checking each coefficient separately.
    EXPECT_EQ(-196692169, sh.GetHashCode());
}

// The second weight and index are fixed and the other fields are zero, so two results differ only
// in what the caller passes.
BoneWeight Weight(float w0, int32_t b0 = 1)
{
    BoneWeight weight{};
    weight.m_Weight0 = w0;
    weight.m_Weight1 = 0.25f;
    weight.m_BoneIndex0 = b0;
    weight.m_BoneIndex1 = 2;
    return weight;
}

TEST(BoneWeights, TheOperatorToleratesTinyWeightDifferencesWhileEqualsIsExact)
{
    BoneWeight a = Weight(0.5f);
    // Floats near 0.5 are about 6e-8 apart, so adding 1e-7 does give a different value. That is
    // needed for the exact Equals below to return false while the operator still accepts the pair.
    BoneWeight b = Weight(0.5f + 1e-7f);
    EXPECT_TRUE(BoneWeight::op_Equality(a, b));
    EXPECT_FALSE(BoneWeight::op_Inequality(a, b));
    EXPECT_FALSE(a.Equals(zm::Box(b)));
    EXPECT_TRUE(a.Equals(zm::Box(a)));
    EXPECT_FALSE(BoneWeight::op_Equality(a, Weight(0.5f, 3))) << "bone indices are exact";
    EXPECT_FALSE(BoneWeight::op_Equality(a, Weight(0.51f)));
    EXPECT_FALSE(a.Equals(nullptr));
}

TEST(BoneWeights, TheHashMixesShiftedIndexAndWeightHashes)
{
    BoneWeight weight{};
    weight.m_BoneIndex0 = 1;
    weight.m_BoneIndex1 = 1;
    weight.m_BoneIndex2 = 8;
    weight.m_BoneIndex3 = -8;
    weight.m_Weight0 = 1.0f;
    // The terms are 1, 4, 2 and -4, plus the bits of 1.0f shifted left by five, which keeps
    // 0xF0000000 in 32 bits. Combined by exclusive or they give 0x0FFFFFFB. The other three
    // weights are zero and contribute nothing.
    int32_t expected = 1 ^ (1 << 2) ^ (8 >> 2) ^ (-8 >> 1) ^ int32_t(0x3F800000u << 5);
    EXPECT_EQ(expected, weight.GetHashCode());
}

CharacterInfo Glyph()
{
    CharacterInfo info{};
    // The height is negative because the rectangle runs downward from its top edge: y goes from -1
    // to -11. The ascent of 9 is added to both edges, which puts the top at 8 and the bottom at
    // -2.
    info.vert = {2.0f, -1.0f, 8.0f, -10.0f};
    info.uv = {0.25f, 0.5f, 0.125f, 0.25f};
    info.ascent = 9;
    return info;
}

TEST(CharacterInfos, MetricsReadTheDownwardGeometryRectangle)
{
    CharacterInfo info = Glyph();
    EXPECT_EQ(8, info.get_glyphWidth());
    EXPECT_EQ(10, info.get_glyphHeight());
    EXPECT_EQ(2, info.get_bearing());
    EXPECT_EQ(2, info.get_minX());
    // The right edge is x plus width, 2 + 8 = 10.
    EXPECT_EQ(10, info.get_maxX());
    EXPECT_EQ(8, info.get_maxY());
    EXPECT_EQ(-2, info.get_minY());
}

TEST(CharacterInfos, SettersMoveOneEdgeAndKeepTheOpposite)
{
    CharacterInfo info = Glyph();
    // Moving the left edge from 2 to 0 must widen the glyph from 8 to 10; changing x alone would
    // drag the right edge along to 8.
    info.set_minX(0);
    EXPECT_EQ(0, info.get_minX());
    EXPECT_EQ(10, info.get_maxX());
    info.set_maxY(10);
    EXPECT_EQ(10, info.get_maxY());
    EXPECT_EQ(-2, info.get_minY());
    info.set_glyphHeight(4);
    EXPECT_EQ(4, info.get_glyphHeight());
    EXPECT_EQ(-2, info.get_minY()) << "the height grows from the bottom edge";
    EXPECT_EQ(2, info.get_maxY()) << "so its top edge moves";
    // The bottom edge moves down from -2 to -5 while the top stays at 2, so the height becomes 7.
    info.set_minY(-5);
    EXPECT_EQ(-5, info.get_minY());
    EXPECT_EQ(2, info.get_maxY());
}

TEST(CharacterInfos, AFlippedGlyphSwapsItsBottomRightAndTopLeftCorners)
{
    CharacterInfo info = Glyph();
    // The corners follow from the uv rectangle: x runs from 0.25 to 0.25 + 0.125 = 0.375, and y
    // from 0.5 to 0.5 + 0.25 = 0.75.
    ZentuEngine::Vector2 bottomLeft = {0.25f, 0.5f}, bottomRight = {0.375f, 0.5f};
    ZentuEngine::Vector2 topRight = {0.375f, 0.75f}, topLeft = {0.25f, 0.75f};
    // Bottom-left and top-right are the same in both passes; the flag exchanges the other two.
    for (bool flipped : {false, true})
    {
        info.flipped = flipped;
        EXPECT_EQ(bottomLeft, info.get_uvBottomLeft());
        EXPECT_EQ(topRight, info.get_uvTopRight());
        EXPECT_EQ(flipped ? topLeft : bottomRight, info.get_uvBottomRight());
        EXPECT_EQ(flipped ? bottomRight : topLeft, info.get_uvTopLeft());
    }
    info.flipped = false;
    info.set_uvBottomLeftUnflipped({0.0f, 0.0f});
    EXPECT_EQ(topRight, info.get_uvTopRightUnflipped()) << "the top-right corner stays";
    // This corner sets the left edge and the top edge. The right edge stays at 0.375 and the
    // bottom at 0, so both neighbouring corners change in one coordinate each.
    info.set_uvTopLeftUnflipped({0.125f, 1.0f});
    EXPECT_EQ(ZentuEngine::Vector2({0.375f, 1.0f}), info.get_uvTopRightUnflipped());
    EXPECT_EQ(ZentuEngine::Vector2({0.125f, 0.0f}), info.get_uvBottomLeftUnflipped());
}
} // namespace
