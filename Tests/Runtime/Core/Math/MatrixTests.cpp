/*
 * Checks how matrices are built, multiplied, inverted, classified and applied to points, mostly by
 * comparing a routine with a plain product or with the identity. Elements are stored column by
 * column, so the translation sits at indices 12 to 14, while Get takes the row first. The local
 * helpers let tests write matrices row by row and multiply without changing their inputs. The
 * inversion routines share one rule that several tests pin down: on failure they return false and
 * leave a matrix of zeros.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rotation.h"

namespace
{
Matrix4x4f FromRows(const float rows[4][4])
{
    Matrix4x4f m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m.Get(r, c) = rows[r][c];
    return m;
}

// A NaN element makes the result false, since NaN differs from 0.
bool IsAllZero(const Matrix4x4f& m)
{
    for (float f : m.m_Data)
        if (f != 0.0f)
            return false;
    return true;
}

Matrix4x4f Product(const Matrix4x4f& a, const Matrix4x4f& b)
{
    // Works on a copy because the multiplication overwrites its left side. The result is a * b, so
    // b acts on a point first.
    Matrix4x4f out = a;
    return out.MultiplyInPlace(b);
}
} // namespace

TEST(Matrix4x4, ConstructionLayouts)
{
    Matrix4x4f m;
    m.SetTranslate(Vector3f(1, 2, 3));
    EXPECT_EQ(m[12], 1.0f);
    EXPECT_EQ(m[13], 2.0f);
    EXPECT_EQ(m[14], 3.0f);
    EXPECT_EQ(m[15], 1.0f);

    // The three vectors become rows, not columns: the second component of the first one lands in
    // row 0, column 1.
    m.SetBasisTransposed(Vector3f(1, 2, 3), Vector3f(4, 5, 6), Vector3f(7, 8, 9));
    EXPECT_EQ(m.Get(0, 1), 2.0f);
    EXPECT_EQ(m.Get(2, 0), 7.0f);
    EXPECT_EQ(m[15], 1.0f);

    // T * R * S: the rotation's columns scaled, translation last.
    Quaternionf q = EulerToQuaternion(Vector3f(0.3f, 0.2f, 0.1f));
    Matrix4x4f trs, t, r, s;
    trs.SetTRS(Vector3f(1, 2, 3), q, Vector3f(2, 3, 4));
    t.SetTranslate(Vector3f(1, 2, 3));
    r.SetTR(Vector3f::zero, q);
    s.SetScale(Vector3f(2, 3, 4));
    EXPECT_TRUE(CompareApproximately(trs, Product(Product(t, r), s), 1e-5f));

    Matrix4x4f tr, inverse;
    tr.SetTR(Vector3f(1, 2, 3), q);
    inverse.SetTRInverse(Vector3f(1, 2, 3), q);
    // Multiplying by the supposed inverse tests it without relying on one of the general inversion
    // routines.
    EXPECT_TRUE(Product(tr, inverse).IsIdentity(1e-5f));
}

TEST(Matrix4x4, PerspectiveConstants)
{
    Matrix4x4f m;
    m.SetPerspective(60.0f, 1.0f, 0.3f, 1000.0f);
    // Half of 60 degrees gives 1 / tan(30°) = 1.7320508, and the aspect of 1 makes the x factor
    // the same. The depth terms are -(1000.3 / 999.7) and -(2 * 1000 * 0.3 / 999.7).
    EXPECT_NEAR(m[5], 1.7320508f, 1e-6f);
    EXPECT_NEAR(m[0], 1.7320508f, 1e-6f);
    EXPECT_NEAR(m[10], -1.0006001f, 1e-6f);
    EXPECT_NEAR(m[14], -0.60018f, 1e-5f);
    EXPECT_EQ(m[11], -1.0f);
    EXPECT_EQ(m[15], 0.0f);

    // The near plane maps to depth -1, the far plane to +1.
    auto depth = [&m](float z) {
        float clipZ = m[10] * z + m[14];
        // With m[11] = -1 and m[15] = 0, w is simply the distance in front of the viewer.
        float clipW = m[11] * z;
        return clipZ / clipW;
    };
    EXPECT_NEAR(depth(-0.3f), -1.0f, 1e-5f);
    EXPECT_NEAR(depth(-1000.0f), 1.0f, 1e-4f);
}

TEST(Matrix4x4, OrthoAndFrustumMapTheirBoxToClipSpace)
{
    Matrix4x4f ortho;
    ortho.SetOrtho(-2, 4, -1, 3, 0.5f, 10);
    // The right, top and far limits of the box should all map to 1. The far distance of 10 lies at
    // z = -10 because the view looks along -z.
    Vector3f corner = ortho.MultiplyPoint3(Vector3f(4, 3, -10));
    EXPECT_NEAR(corner.x, 1.0f, 1e-6f);
    EXPECT_NEAR(corner.y, 1.0f, 1e-6f);
    EXPECT_NEAR(corner.z, 1.0f, 1e-6f);

    // Note the argument order: top before bottom.
    Matrix4x4f frustum;
    frustum.SetFrustum(-1, 2, 1.5f, -0.5f, 1, 100);
    Vector4f clip;
    Vector3f p(2, 1.5f, -1); // the top right corner of the near plane
    // The product is written out over all four rows because w is needed for the divide.
    for (int row = 0; row < 4; ++row)
        clip[row] = frustum.Get(row, 0) * p.x + frustum.Get(row, 1) * p.y + frustum.Get(row, 2) * p.z + frustum.Get(row, 3);
    EXPECT_NEAR(clip.x / clip.w, 1.0f, 1e-6f);
    EXPECT_NEAR(clip.y / clip.w, 1.0f, 1e-6f);
    EXPECT_NEAR(clip.z / clip.w, -1.0f, 1e-6f);
}

TEST(Matrix4x4, FullInversion)
{
    Matrix4x4f out;
    ASSERT_TRUE(InvertMatrixFull(Matrix4x4f::identity, out));
    EXPECT_TRUE(out.IsIdentity(0.0f));

    // A permutation needs the pivoting: its first element is 0.
    const float permutation[4][4] = {{0, 1, 0, 0}, {0, 0, 0, 1}, {1, 0, 0, 0}, {0, 0, 1, 0}};
    Matrix4x4f p = FromRows(permutation);
    ASSERT_TRUE(InvertMatrixFull(p, out));
    Matrix4x4f transposed = p;
    transposed.Transpose();
    // A permutation's inverse is its transpose, made only of zeros and ones, so no tolerance is
    // needed.
    EXPECT_TRUE(CompareApproximately(out, transposed, 0.0f));

    // In place, on a general matrix.
    const float general[4][4] = {{2, 1, 0, 3}, {1, 3, 1, 0}, {0, 1, 4, 1}, {1, 0, 2, 5}};
    Matrix4x4f m = FromRows(general);
    Matrix4x4f inverse = m;
    // Input and output are the same object, so the routine must not read elements that it has
    // already overwritten. The untouched m then serves for the check.
    ASSERT_TRUE(InvertMatrixFull(inverse, inverse));
    EXPECT_TRUE(Product(m, inverse).IsIdentity(1e-5f));

    const float zeroColumn[4][4] = {{0, 1, 2, 3}, {0, 5, 6, 7}, {0, 9, 1, 2}, {0, 3, 4, 5}};
    // Starts as the identity, so the zeros expected after the failure must have been written. An
    // all-zero first column offers no pivot.
    out = Matrix4x4f::identity;
    EXPECT_FALSE(InvertMatrixFull(FromRows(zeroColumn), out));
    EXPECT_TRUE(IsAllZero(out));
}

TEST(Matrix4x4, AffineInversion)
{
    Matrix4x4f m;
    m.SetTRS(Vector3f(4, -2, 7), EulerToQuaternion(Vector3f(0.5f, 1.0f, -0.3f)), Vector3f(2, 0.5f, 3));
    Matrix4x4f inverse;
    ASSERT_TRUE(Matrix4x4f::InvertAffine(m, inverse));
    EXPECT_TRUE(Product(m, inverse).IsIdentity(1e-5f));
    // The bottom row of an affine inverse is exactly 0, 0, 0, 1, so it is compared without a
    // tolerance.
    EXPECT_EQ(inverse[3], 0.0f);
    EXPECT_EQ(inverse[15], 1.0f);

    Matrix4x4f inPlace = m;
    ASSERT_TRUE(Matrix4x4f::InvertAffine(inPlace, inPlace));
    EXPECT_TRUE(CompareApproximately(inPlace, inverse, 0.0f));

    // A 3x3 determinant of 1e-13: its square, 1e-26, is below the 1e-25 limit.
    Matrix4x4f tiny;
    tiny.SetScale(Vector3f(1e-5f, 1e-4f, 1e-4f));
    // Such a scale could be inverted on paper, yet the routine refuses it. Callers with very small
    // scales must check the result or they go on with a zero matrix.
    EXPECT_FALSE(Matrix4x4f::InvertAffine(tiny, inverse));
    EXPECT_TRUE(IsAllZero(inverse));
}

TEST(Matrix3x3, InvertSetsZeroOnFailureAndTransposesAnyway)
{
    Matrix3x3f m;
    m.SetScale(Vector3f(2, 4, 8));
    // The extra element makes the matrix unsymmetric; with the scale alone, the inverse and its
    // transpose would be equal and a missing transpose would go unseen.
    m.Get(0, 1) = 1.0f;
    Matrix3x3f original = m;
    ASSERT_TRUE(m.InvertTranspose());
    // (M^-1)^T * M^T = I, so row i of the result dotted with row j of M is delta ij.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
        {
            float sum = 0.0f;
            for (int k = 0; k < 3; ++k)
                sum += m.Get(k, i) * original.Get(k, j);
            EXPECT_NEAR(sum, i == j ? 1.0f : 0.0f, 1e-6f);
        }

    Matrix3x3f singular;
    // A zero scale on y makes the determinant 0.
    singular.SetScale(Vector3f(1, 0, 1));
    EXPECT_FALSE(singular.Invert());
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(singular[i], 0.0f);
}

TEST(Matrix4x4, DeterminantIsComputedInDouble)
{
    const float rows[4][4] = {{2, 1, 0, 3}, {1, 3, 1, 0}, {0, 1, 4, 1}, {1, 0, 2, 5}};
    EXPECT_DOUBLE_EQ(FromRows(rows).GetDeterminant(), 40.0);
    Matrix4x4f scale;
    scale.SetScale(Vector3f(1e-20f, 1e-20f, 1e-20f));
    // 1e-60 is far below the smallest float, so a float result would be 0. Dividing by 1e-60 turns
    // the check into a relative one, with room for 1e-20 not being exact as a float.
    EXPECT_NEAR(scale.GetDeterminant() / 1e-60, 1.0, 1e-6);
}

TEST(Matrix4x4, ApproximateComparisonsFailOnNaN)
{
    Matrix4x4f m = Matrix4x4f::identity;
    EXPECT_TRUE(m.IsIdentity(0.0f));
    // Even a huge tolerance must not let a NaN through, and a matrix holding one does not match
    // itself. A check written as "fail if the difference is larger" would wrongly pass.
    m[6] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(m.IsIdentity(1e30f));
    EXPECT_FALSE(CompareApproximately(m, m, 1e30f));
}

TEST(Matrix4x4, ScaleClassification)
{
    struct Case
    {
        Vector3f scale;
        int expected;
    };
    // The fourth scale is off by 1e-6, within the tolerance of 1e-5, so it counts as none. Zero on
    // all axes is classed as non-uniform although the three values are equal.
    const Case cases[] = {{{1, 1, 1}, kNoScale}, {{2, 2, 2}, kUniformScale}, {{1, 2, 1}, kNonUniformScale},
                          {{1.000001f, 1, 1}, kNoScale}, {{0, 0, 0}, kNonUniformScale}};
    for (const Case& c : cases)
    {
        Matrix4x4f m;
        m.SetTRS(Vector3f(5, 5, 5), EulerToQuaternion(Vector3f(0.4f, 0.2f, 0.9f)), c.scale);
        EXPECT_EQ(ClassifyMatrixScale(m, 1e-5f), c.expected) << c.scale.x << " " << c.scale.y << " " << c.scale.z;
    }
}

TEST(Matrix4x4, InPlaceEditsMatchProducts)
{
    Matrix4x4f m;
    m.SetTRS(Vector3f(1, 2, 3), EulerToQuaternion(Vector3f(0.1f, 0.2f, 0.3f)), Vector3f(1, 2, 3));
    Matrix4x4f scaled = m, translated = m, s, t;
    s.SetScale(Vector3f(2, 3, 4));
    t.SetTranslate(Vector3f(-1, 5, 2));
    // The scale is multiplied on the right, so it acts before the rest of m; Translate below
    // follows the same order.
    EXPECT_TRUE(CompareApproximately(scaled.Scale(Vector3f(2, 3, 4)), Product(m, s), 1e-5f));
    EXPECT_TRUE(CompareApproximately(translated.Translate(Vector3f(-1, 5, 2)), Product(m, t), 1e-5f));

    Matrix4x4f affine;
    MultiplyAffineMatrices(m, t, affine);
    EXPECT_TRUE(CompareApproximately(affine, Product(m, t), 1e-5f));
}

TEST(Matrix4x4, StridedTransforms)
{
    Matrix4x4f m;
    m.SetTRS(Vector3f(1, 2, 3), EulerToQuaternion(Vector3f(0.1f, 0.2f, 0.3f)), Vector3f(1, 2, 3));
    struct Vertex
    {
        Vector3f position;
        float pad;
    };
    // The pad separates the positions, so a routine that ignored the stride would read a 7 as a
    // coordinate.
    Vertex in[3] = {{{1, 0, 0}, 7}, {{0, 1, 0}, 7}, {{2, 3, 4}, 7}};
    Vertex out[3] = {};
    TransformPointsStrided(m, in, sizeof(Vertex), out, sizeof(Vertex), 3);
    Vector3f directions[3];
    // The output is tightly packed while the input is not, so each stride must be applied to its
    // own side.
    TransformDirectionsStrided(m, in, sizeof(Vertex), directions, sizeof(Vector3f), 3);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(out[i].position, m.MultiplyPoint3(in[i].position));
        // The output pads must keep their initial 0: only the position may be written.
        EXPECT_EQ(out[i].pad, 0.0f);
        EXPECT_EQ(directions[i], m.MultiplyVector3(in[i].position));
    }
    Vector3f untouched[1] = {{9, 9, 9}};
    // A count of zero must leave the output alone, also when it is the same array as the input.
    TransformDirections(m, untouched, untouched, 0);
    EXPECT_EQ(untouched[0], Vector3f(9, 9, 9));
}
