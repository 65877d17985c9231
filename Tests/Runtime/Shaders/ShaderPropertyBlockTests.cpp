/*
 * Tests a block of shader properties kept as a list of entries that point by offset into one
 * shared array of float words. Setters look for an entry of the same name and shape and overwrite
 * it, adders append without looking, and getters return the first match. The hash is taken over
 * the words on request, and colours are converted on the way in and out according to the active
 * colour space. The conversion functions themselves are tested at the end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Core/Utilities/Hashes.h"
#include "Runtime/Shaders/ShaderColorSpace.h"
#include "Runtime/Shaders/ShaderPropertyBlock.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
FastPropertyName BlockPropertyName(const char* text)
{
    FastPropertyName name;
    name.Init(text);
    return name;
}

// The provider lambda captures nothing, so it reads the wanted colour space from here.
int s_ColorSpace = kGammaColorSpace;

// Chooses the colour space for the lifetime of the object. The destructor removes the provider and
// does not bring back an earlier one, so an inner scope would end the outer one's effect as well.
class ColorSpaceScope
{
public:
    explicit ColorSpaceScope(int space)
    {
        s_ColorSpace = space;
        SetActiveColorSpaceProvider([] { return s_ColorSpace; });
    }
    ~ColorSpaceScope() { SetActiveColorSpaceProvider(nullptr); }
};

TEST(ShaderPropertyBlock, SettersOverwriteSameShapeAndRefuseAnother)
{
    ShaderPropertyBlock block;
    const float vector[4] = {1, 2, 3, 4};
    block.SetVector(BlockPropertyName("_Tint"), vector);
    ConsoleCapture console;
    // The name already holds a four-component vector. A single float has another shape, so the
    // call is refused with a log message and the old values stay.
    block.SetFloat(BlockPropertyName("_Tint"), 9.0f);
    EXPECT_NE(std::string::npos, console.Text().find("The material property is different from already stored property."));
    ASSERT_EQ(1u, block.GetEntries().size());
    const float* stored = block.GetVector(BlockPropertyName("_Tint"));
    ASSERT_NE(nullptr, stored);
    EXPECT_EQ(0, std::memcmp(vector, stored, sizeof(vector)));
    EXPECT_EQ(nullptr, block.GetFloat(BlockPropertyName("_Tint"))) << "getters match the shape too";

    // No entry exists yet, so a vector of width 4 is created with component 2 set and the others
    // zero. The later call on component 0 finds that entry and adds none.
    block.SetComponent(BlockPropertyName("_Partial"), 4, 2, 7.0f);
    const float* partial = block.GetVector(BlockPropertyName("_Partial"));
    ASSERT_NE(nullptr, partial);
    EXPECT_EQ(0.0f, partial[0]);
    EXPECT_EQ(0.0f, partial[1]);
    EXPECT_EQ(7.0f, partial[2]);
    EXPECT_EQ(0.0f, partial[3]);
    block.SetComponent(BlockPropertyName("_Partial"), 4, 0, 3.0f);
    EXPECT_EQ(3.0f, block.GetVector(BlockPropertyName("_Partial"))[0]);
    EXPECT_EQ(2u, block.GetEntries().size());
}

TEST(ShaderPropertyBlock, AppendersKeepEveryEntryAndGettersAnswerTheFirst)
{
    ShaderPropertyBlock block;
    block.AddFloat(BlockPropertyName("_Twice"), 1.0f);
    block.AddFloat(BlockPropertyName("_Twice"), 2.0f);
    float matrix[16];
    for (int i = 0; i < 16; ++i)
        matrix[i] = float(i);
    block.AddMatrix(BlockPropertyName("_Matrix"), matrix);
    block.AddTexture(BlockPropertyName("_Tex"), 4, 77);
    ASSERT_EQ(4u, block.GetEntries().size());
    EXPECT_EQ(1.0f, *block.GetFloat(BlockPropertyName("_Twice")));
    // The two floats take words 0 and 1, so the matrix starts at word 2 and the texture at 2 + 16
    // = 18, which makes 19 words in all.
    const ShaderPropertyEntry& matrixEntry = block.GetEntries()[2];
    EXPECT_EQ(4, matrixEntry.rows);
    EXPECT_EQ(4, matrixEntry.columns);
    EXPECT_EQ(2, matrixEntry.offset);
    EXPECT_EQ(0, std::memcmp(matrix, block.Find(BlockPropertyName("_Matrix"), 4, 4), sizeof(matrix)));
    const ShaderPropertyEntry& texture = block.GetEntries()[3];
    EXPECT_EQ(4, texture.textureDimension);
    // The texture id is kept as raw integer bits in a float word, so it must be copied bytewise;
    // reading it as a float and casting would give another number.
    int32_t id;
    std::memcpy(&id, block.GetValues().data() + texture.offset, 4);
    EXPECT_EQ(77, id);
    EXPECT_EQ(19u, block.GetValues().size());

    // The dimension changes from 4 to 2 and the entry is still reused, so it is not part of the
    // match. As nothing is appended, the reference taken above stays valid.
    block.SetTexture(BlockPropertyName("_Tex"), 2, 78);
    std::memcpy(&id, block.GetValues().data() + texture.offset, 4);
    EXPECT_EQ(78, id);
    EXPECT_EQ(2, block.GetEntries()[3].textureDimension);
}

TEST(ShaderPropertyBlock, HashCoversTheValueWordsOnly)
{
    ShaderPropertyBlock empty;
    EXPECT_EQ(MurmurHash2A(nullptr, 0, 0x9747b28c), empty.GetHash());

    ShaderPropertyBlock a, b;
    const float value[4] = {0.5f, 1, 2, 3};
    // The names differ and the values are equal. The hashes must agree, so they cannot tell apart
    // two blocks that differ only in their property names.
    a.AddVector(BlockPropertyName("_HashA"), value);
    b.AddVector(BlockPropertyName("_HashB"), value);
    a.ComputeHash();
    b.ComputeHash();
    EXPECT_EQ(a.GetHash(), b.GetHash());
    EXPECT_EQ(MurmurHash2A(value, sizeof(value), 0x9747b28c), a.GetHash());
    b.SetComponent(BlockPropertyName("_HashB"), 4, 3, 4.0f);
    EXPECT_EQ(a.GetHash(), b.GetHash()) << "setters leave the hash alone";
    // The hash goes stale after a change until it is computed again.
    b.ComputeHash();
    EXPECT_NE(a.GetHash(), b.GetHash());
}

TEST(ShaderPropertyBlock, BorrowedStorageIsCopiedBeforeItGrows)
{
    // The block works directly on these arrays, and its hash starts at 0 until it is computed.
    // Both arrays are full with one element, so the next add has to move to storage of the block's
    // own and must leave the caller's words alone.
    ShaderPropertyEntry entries[1] = {{BlockPropertyName("_Borrowed").index, 1, 1, 0, 0, 1, 0}};
    float words[1] = {5.0f};
    ShaderPropertyBlock block(entries, 1, words, 1);
    EXPECT_EQ(0u, block.GetHash());
    EXPECT_EQ(5.0f, *block.GetFloat(BlockPropertyName("_Borrowed")));
    block.AddFloat(BlockPropertyName("_Grown"), 6.0f);
    EXPECT_EQ(6.0f, *block.GetFloat(BlockPropertyName("_Grown")));
    EXPECT_EQ(5.0f, *block.GetFloat(BlockPropertyName("_Borrowed")));
    EXPECT_EQ(5.0f, words[0]);
}

TEST(ShaderPropertyBlock, ColoursConvertOnlyInLinearSpaceAndNeverAlpha)
{
    {
        ColorSpaceScope gamma(kGammaColorSpace);
        ShaderPropertyBlock block;
        block.AddColor(BlockPropertyName("_GammaColor"), ColorRGBA(0.5f, 0.25f, 1.5f, 0.5f));
        ColorRGBA color;
        ASSERT_TRUE(block.GetColor(BlockPropertyName("_GammaColor"), color));
        EXPECT_EQ(ColorRGBA(0.5f, 0.25f, 1.5f, 0.5f), color);
        EXPECT_FALSE(block.GetColor(BlockPropertyName("_Absent"), color));
    }
    ColorSpaceScope linear(kLinearColorSpace);
    ShaderPropertyBlock block;
    // Each component takes another path: 0.02 lies on the straight part and is divided by 12.92,
    // 0.5 follows the sRGB curve, 2.0 is above one and uses the power 2.2, and alpha is stored as
    // given.
    block.AddColor(BlockPropertyName("_LinearColor"), ColorRGBA(0.02f, 0.5f, 2.0f, 0.5f));
    const float* stored = block.GetVector(BlockPropertyName("_LinearColor"));
    EXPECT_FLOAT_EQ(0.02f / 12.92f, stored[0]);
    EXPECT_FLOAT_EQ(0.21404114f, stored[1]);
    EXPECT_FLOAT_EQ(std::pow(2.0f, 2.2f), stored[2]);
    EXPECT_EQ(0.5f, stored[3]);
    // Component 3 is alpha, which AddColor left at 0.5; this setter converts it to about 0.214 all
    // the same.
    block.SetColorComponent(BlockPropertyName("_LinearColor"), 4, 3, 0.5f);
    EXPECT_FLOAT_EQ(0.21404114f, block.GetVector(BlockPropertyName("_LinearColor"))[3]) << "the component setter converts";
    ColorRGBA back;
    ASSERT_TRUE(block.GetColor(BlockPropertyName("_LinearColor"), back));
    // The value went through both conversions, so it is compared with a tolerance.
    EXPECT_NEAR(0.5f, back.g, 1e-4f);
}

TEST(ShaderColorSpace, ConversionsFollowTheirPieces)
{
    // One value per piece: negatives clamp to zero, small ones are scaled by 12.92, and those
    // above one use the power 1/2.2. The value 0.04045 still belongs to the straight part.
    EXPECT_EQ(0.0f, LinearToGammaValue(-1.0f));
    EXPECT_FLOAT_EQ(12.92f * 0.003f, LinearToGammaValue(0.003f));
    EXPECT_FLOAT_EQ(std::pow(4.0f, 0.45454547f), LinearToGammaValue(4.0f));
    EXPECT_FLOAT_EQ(0.04045f / 12.92f, GammaToLinearValue(0.04045f));
    EXPECT_FLOAT_EQ(1.0f, GammaToLinearValue(1.0f));
}
} // namespace
