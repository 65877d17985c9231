/*
 * Feeds small interleaved vertices to the batch and sprite transforms and compares the bytes they
 * write with a second path or with numbers worked out by hand. The batch transform tells by its
 * return value which path ran: true for a fast kernel, false for the generic loop. TestMatrix and
 * SourceVertices supply the input for comparing the two paths, while most other tests use matrices
 * simple enough to follow on paper. Sprite vertices are built from five source floats each, with
 * one colour shared by all.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/BatchVertexTransforms.h"

namespace
{
Matrix4x4f TestMatrix()
{
    // A rotation-scale part that is neither orthogonal nor uniform, and a translation.
    Matrix4x4f m(Matrix4x4f::IdentityTag{});
    // The values are stored column by column, so the last four are the translation (4, -5, 6) and
    // the closing 1.
    const float values[16] = {2.0f, 0.5f, 0.0f, 0, -0.25f, 1.5f, 0.75f, 0, 0.1f, 0.0f, 3.0f, 0, 4.0f, -5.0f, 6.0f, 1};
    std::memcpy(m.GetPtr(), values, sizeof(values));
    return m;
}

std::vector<uint8_t> SourceVertices(uint32_t count, uint32_t stride)
{
    std::vector<uint8_t> bytes(size_t(count) * stride);
    for (size_t i = 0; i < bytes.size() / 4; ++i)
    {
        // The words run from -3 to 9 in steps of an eighth, which floats hold exactly. No word is
        // a NaN or an infinity, whose bytes could differ between two correct paths.
        const float value = float(i % 97) * 0.125f - 3.0f;
        std::memcpy(bytes.data() + i * 4, &value, 4);
    }
    return bytes;
}

TEST(BatchVertexTransforms, FastKernelsGiveTheGenericBytes)
{
    const Matrix4x4f matrix = TestMatrix();
    for (int channels = 0; channels < 3; ++channels) // position; + normal; + normal and tangent
        for (uint32_t words = 0; words <= 5; ++words)
        {
            SCOPED_TRACE(testing::Message() << "channels " << channels << " words " << words);
            const uint32_t head = channels == 0 ? 12 : 24;
            // The layout is position, optional normal, other words, optional tangent. With both
            // channels and five words the stride is 24 + 20 + 16 = 60, which puts the tangent at
            // byte 44.
            const uint32_t stride = head + words * 4 + (channels == 2 ? 16 : 0);
            const uint32_t count = 7;
            const std::vector<uint8_t> src = SourceVertices(count, stride);
            // Both outputs carry 16 spare bytes of 0xAB. The final comparison covers them too, so
            // a kernel that writes past the last vertex where the loop does not makes the test
            // fail.
            std::vector<uint8_t> fast(src.size() + 16, 0xAB), generic(src.size() + 16, 0xAB);
            // An offset of -1 marks a channel that the vertex does not have.
            const int normal = channels >= 1 ? 12 : -1;
            const int tangent = channels == 2 ? int(stride - 16) : -1;
            const uint8_t* other = words != 0 ? src.data() + head : nullptr;
            EXPECT_TRUE(TransformBatchVertices(fast.data(), matrix, count, src.data(), normal, tangent, stride, other,
                                               words * 4, stride, 0));
            // Any flag bit selects the generic loop; 0x1 means nothing else.
            EXPECT_FALSE(TransformBatchVertices(generic.data(), matrix, count, src.data(), normal, tangent, stride,
                                                other, words * 4, stride, 0x1));
            EXPECT_EQ(generic, fast);
        }
}

TEST(BatchVertexTransforms, InverseTransposeNormalsTakeTheGenericPath)
{
    Matrix4x4f scale(Matrix4x4f::IdentityTag{});
    scale.Get(0, 0) = 2.0f; // non-uniform: x stretched
    // position, normal, colour word, texture coordinate (3 other words)
    const float vertex[9] = {1, 1, 0, 0.6f, 0.8f, 0, 0, 0.25f, 0.75f};
    float out[9];
    EXPECT_FALSE(TransformBatchVertices(reinterpret_cast<uint8_t*>(out), scale, 1,
                                        reinterpret_cast<const uint8_t*>(vertex), 12, -1, 36,
                                        reinterpret_cast<const uint8_t*>(vertex + 6), 12, 36,
                                        kBatchTransformInverseTransposeNormals));
    EXPECT_FLOAT_EQ(2.0f, out[0]);
    EXPECT_FLOAT_EQ(0.3f, out[3]); // 0.6 / 2: the inverse transpose, not renormalised
    EXPECT_FLOAT_EQ(0.8f, out[4]);
    // The colour word and the texture coordinate are copied bit for bit, never treated as numbers
    // to transform.
    EXPECT_EQ(0, std::memcmp(vertex + 6, out + 6, 12));
}

TEST(BatchVertexTransforms, TangentWithoutNormalWritesPositionOtherTangent)
{
    Matrix4x4f m(Matrix4x4f::IdentityTag{});
    m.Get(0, 3) = 10.0f;
    m.Get(1, 1) = 3.0f;
    // position, one other word, tangent
    const float vertex[8] = {1, 2, 3, 42, 0, 1, 0, -1};
    float out[8];
    EXPECT_FALSE(TransformBatchVertices(reinterpret_cast<uint8_t*>(out), m, 1, reinterpret_cast<const uint8_t*>(vertex),
                                        -1, 16, 32, reinterpret_cast<const uint8_t*>(vertex + 3), 4, 32, 0));
    // The position gets scale and translation: 1 + 10 = 11 and 2 * 3 = 6. The tangent is a
    // direction, so just the scale applies (1 * 3 = 3), and its fourth component, -1, passes
    // through unchanged.
    const float expected[8] = {11, 6, 3, 42, 0, 3, 0, -1};
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(expected[i], out[i]) << i;
}

TEST(BatchVertexTransforms, SixOtherWordsUseTheGenericPath)
{
    // The stride of 36 is a 12-byte position and six other words, one word more than the largest
    // case that the kernels are tested with above.
    const std::vector<uint8_t> src = SourceVertices(3, 36);
    std::vector<uint8_t> out(3 * 36);
    EXPECT_FALSE(TransformBatchVertices(out.data(), TestMatrix(), 3, src.data(), -1, -1, 36, src.data() + 12, 24, 36, 0));
    EXPECT_EQ(0, std::memcmp(src.data() + 12, out.data() + 12, 24));
}

TEST(BatchVertexTransforms, IdentitySpriteGetsFlatNormalAndTangent)
{
    // Two source vertices of five floats: a position, and two floats that are copied behind the
    // colour.
    const float source[10] = {1, 2, 3, 0.25f, 0.5f, -4, 5, 6, 1, 0};
    const uint32_t colour = 0x11223344u;
    struct Case
    {
        bool normal, tangent;
        uint32_t stride;
    };
    // A tangent is written only together with a normal, so asking for it alone keeps the plain
    // stride of 12 + 4 + 8 = 24. The normal adds 12 and the tangent 16 more, giving 36 and 52.
    for (const Case test : {Case{false, false, 24}, Case{false, true, 24}, Case{true, false, 36}, Case{true, true, 52}})
    {
        ASSERT_EQ(test.stride, SpriteVertexStride(test.normal, test.tangent));
        std::vector<uint8_t> out(2 * test.stride);
        // The source is measured in bytes, not vertices: 40 bytes at 20 a vertex make the two
        // vertices checked below.
        TransformSpriteVertices(out.data(), Matrix4x4f(Matrix4x4f::IdentityTag{}), sizeof(source),
                                reinterpret_cast<const uint8_t*>(source), colour, test.normal, test.tangent);
        for (int v = 0; v < 2; ++v)
        {
            const uint8_t* vertex = out.data() + v * test.stride;
            EXPECT_EQ(0, std::memcmp(vertex, source + 5 * v, 12));
            uint32_t offset = 12;
            if (test.normal)
            {
                float normal[3]; // the negated z axis: -0 compares equal to 0
                std::memcpy(normal, vertex + 12, 12);
                EXPECT_EQ(0.0f, normal[0]);
                EXPECT_EQ(0.0f, normal[1]);
                EXPECT_EQ(-1.0f, normal[2]);
                offset = 24;
            }
            uint32_t packed;
            std::memcpy(&packed, vertex + offset, 4);
            EXPECT_EQ(colour, packed);
            EXPECT_EQ(0, std::memcmp(vertex + offset + 4, source + 5 * v + 3, 8));
            if (test.stride == 52)
            {
                const float tangent[4] = {1, 0, 0, -1};
                EXPECT_EQ(0, std::memcmp(vertex + 36, tangent, 16));
            }
        }
    }
}
} // namespace
