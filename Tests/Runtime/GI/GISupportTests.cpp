// Packing float colours, clipping rectangles and searching sorted integers.
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/GI/Enlighten/GISupport.h"

// The packing GI hands its colours through.
TEST(GISupport, PackingClampsAndRounds)
{
    EXPECT_EQ(PackedColorRGBA::FromColorRGBA(ColorRGBA(-0.5f, 0.5f, 1.0f, 2.0f)), PackedColorRGBA(0, 128, 255, 255));
    EXPECT_EQ(PackedColorRGBA::FromColorRGBA(ColorRGBA(0.0f, 0.001f, 0.998f, 0.2f)), PackedColorRGBA(0, 0, 254, 51));
    // A colour computed from nothing packs as black rather than as whatever the conversion gives.
    EXPECT_EQ(PackedColorRGBA::FromColorRGBA(ColorRGBA(std::nanf(""), 1.0f, 1.0f, 1.0f)), PackedColorRGBA(0, 255, 255, 255));
}

TEST(GISupport, ClippingKeepsThePartInside)
{
    struct Case
    {
        Rectf rect, clip, expected;
    };
    const Case cases[] = {
        {{0, 0, 10, 10}, {5, 5, 10, 10}, {5, 5, 5, 5}},
        {{0, 0, 10, 10}, {20, 20, 1, 1}, {20, 20, 0, 0}},
        {{2, 3, 4, 5}, {0, 0, 100, 100}, {2, 3, 4, 5}},
        {{-5, -5, 10, 10}, {0, 0, 2, 20}, {0, 0, 2, 5}},
    };
    for (const Case& c : cases)
    {
        Rectf rect = c.rect;
        ClipRectToRect(rect, c.clip);
        EXPECT_EQ(rect, c.expected) << c.rect.x << "," << c.rect.y;
    }
}

TEST(GISupport, SortedSearchFindsOnlyPresentValues)
{
    const int32_t values[] = {-4, 0, 3, 3, 9, 12};
    for (int32_t present : {-4, 0, 3, 9, 12})
        EXPECT_TRUE(SortedIntVectorContains(values, 6, present)) << present;
    for (int32_t absent : {-5, 1, 10, 13})
        EXPECT_FALSE(SortedIntVectorContains(values, 6, absent)) << absent;
    EXPECT_FALSE(SortedIntVectorContains(values, 0, 0));
}
