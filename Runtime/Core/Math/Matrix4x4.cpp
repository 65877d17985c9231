#include "Runtime/Core/Math/Matrix4x4.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstring>
#include <utility>

#include "Runtime/Core/Math/Rotation.h"
#include "Runtime/Core/Math/VectorKernels.h"

namespace
{
const float kPi = 3.14159265358979323846f;
} // namespace

constinit const Matrix4x4f Matrix4x4f::identity(Matrix4x4f::IdentityTag{});

Matrix4x4f& Matrix4x4f::SetZero()
{
    for (float& f : m_Data)
        f = 0.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetIdentity()
{
    SetZero();
    m_Data[0] = m_Data[5] = m_Data[10] = m_Data[15] = 1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetScale(const Vector3f& scale)
{
    SetZero();
    m_Data[0] = scale.x;
    m_Data[5] = scale.y;
    m_Data[10] = scale.z;
    m_Data[15] = 1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTranslate(const Vector3f& translation)
{
    SetIdentity();
    SetPosition(translation);
    return *this;
}

Matrix4x4f& Matrix4x4f::SetBasis(const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    return SetBasisAndPosition(Vector3f::zero, x, y, z);
}

Matrix4x4f& Matrix4x4f::SetBasisTransposed(const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    SetIdentity();
    for (int column = 0; column < 3; ++column)
    {
        Get(0, column) = x[column];
        Get(1, column) = y[column];
        Get(2, column) = z[column];
    }
    return *this;
}

Matrix4x4f& Matrix4x4f::SetBasisAndPosition(const Vector3f& position, const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    const Vector3f* columns[4] = {&x, &y, &z, &position};
    for (int column = 0; column < 4; ++column)
    {
        for (int row = 0; row < 3; ++row)
            Get(row, column) = (*columns[column])[row];
        Get(3, column) = column == 3 ? 1.0f : 0.0f;
    }
    return *this;
}

Matrix4x4f& Matrix4x4f::SetFrom3x3(const Matrix3x3f& m)
{
    SetIdentity();
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            Get(row, column) = m.Get(row, column);
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTR(const Vector3f& translation, const Quaternionf& rotation)
{
    QuaternionToMatrix4x4(rotation, *this);
    SetPosition(translation);
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTRS(const Vector3f& translation, const Quaternionf& rotation, const Vector3f& scale)
{
    QuaternionToMatrix4x4(rotation, *this);
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            Get(row, column) *= scale[column];
    SetPosition(translation);
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTRInverse(const Vector3f& translation, const Quaternionf& rotation)
{
    QuaternionToMatrix4x4(Conjugate(rotation), *this);
    return Translate(-translation);
}

Matrix4x4f& Matrix4x4f::SetPerspective(float fovY, float aspect, float zNear, float zFar)
{
    float half = ((fovY * 0.5f) / 360.0f) * 2.0f * kPi;
    float cotangent = std::cos(half) / std::sin(half);
    SetPerspectiveCotan(cotangent, zNear, zFar);
    m_Data[0] = cotangent / aspect;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetPerspectiveCotan(float cotangent, float zNear, float zFar)
{
    SetZero();
    float deltaZ = zNear - zFar;
    m_Data[0] = cotangent;
    m_Data[5] = cotangent;
    m_Data[10] = (zNear + zFar) / deltaZ;
    m_Data[11] = -1.0f;
    m_Data[14] = (2.0f * zNear * zFar) / deltaZ;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetFrustum(float left, float right, float top, float bottom, float zNear, float zFar)
{
    SetZero();
    float width = right - left;
    float height = top - bottom;
    float depth = zFar - zNear;
    m_Data[0] = 2.0f * zNear / width;
    m_Data[5] = 2.0f * zNear / height;
    m_Data[8] = (left + right) / width;
    m_Data[9] = (top + bottom) / height;
    m_Data[10] = -(zNear + zFar) / depth;
    m_Data[11] = -1.0f;
    m_Data[14] = -(2.0f * zFar * zNear) / depth;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar)
{
    SetIdentity();
    float width = right - left;
    float height = top - bottom;
    float depth = zFar - zNear;
    m_Data[0] = 2.0f / width;
    m_Data[5] = 2.0f / height;
    m_Data[10] = -2.0f / depth;
    m_Data[12] = -(left + right) / width;
    m_Data[13] = -(bottom + top) / height;
    m_Data[14] = -(zNear + zFar) / depth;
    return *this;
}

Matrix4x4f& Matrix4x4f::MultiplyInPlace(const Matrix4x4f& other)
{
    // The kernel forms the whole product before storing, so other may be this matrix.
    MultiplyMatrices4x4(this, &other, this);
    return *this;
}

Matrix4x4f& Matrix4x4f::Scale(const Vector3f& scale)
{
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 4; ++row)
            Get(row, column) *= scale[column];
    return *this;
}

Matrix4x4f& Matrix4x4f::Translate(const Vector3f& t)
{
    for (int row = 0; row < 4; ++row)
        m_Data[12 + row] += m_Data[row] * t.x + m_Data[4 + row] * t.y + m_Data[8 + row] * t.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::Transpose()
{
    for (int row = 0; row < 4; ++row)
        for (int column = row + 1; column < 4; ++column)
            std::swap(Get(row, column), Get(column, row));
    return *this;
}

bool Matrix4x4f::InvertAffine(const Matrix4x4f& in, Matrix4x4f& out)
{
    const float* m = in.m_Data;
    // Summing the positive and the negative terms apart keeps the cancellation to one subtraction.
    const float terms[6] = {m[0] * m[5] * m[10], m[1] * m[6] * m[8], m[2] * m[4] * m[9],
                            -m[2] * m[5] * m[8], -m[1] * m[4] * m[10], -m[0] * m[6] * m[9]};
    float positive = 0.0f;
    float negative = 0.0f;
    for (float term : terms)
    {
        if (term >= 0.0f)
            positive += term;
        else
            negative += term;
    }
    float det = positive + negative;
    if (double(det * det) < 1e-25)
    {
        out.SetZero();
        return false;
    }

    float a[3][3];
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            a[row][column] = in.Get(row, column);
    Vector3f translation = in.GetPosition();

    float invDet = 1.0f / det;
    Matrix4x4f result;
    for (int row = 0; row < 3; ++row)
    {
        for (int column = 0; column < 3; ++column)
        {
            // Cofactor (column, row): the adjugate is the cofactor matrix transposed.
            int r1 = (column + 1) % 3, r2 = (column + 2) % 3;
            int c1 = (row + 1) % 3, c2 = (row + 2) % 3;
            result.Get(row, column) = (a[r1][c1] * a[r2][c2] - a[r1][c2] * a[r2][c1]) * invDet;
        }
        result.Get(3, row) = 0.0f;
    }
    for (int row = 0; row < 3; ++row)
        result.Get(row, 3) = -(result.Get(row, 0) * translation.x + result.Get(row, 1) * translation.y +
                               result.Get(row, 2) * translation.z);
    result.Get(3, 3) = 1.0f;
    out = result;
    return true;
}

double Matrix4x4f::GetDeterminant() const
{
    double a[4][4];
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            a[row][column] = Get(row, column);

    // Expansion by the 2x2 minors of the upper and lower row pairs: the same 24 products.
    double s0 = a[0][0] * a[1][1] - a[1][0] * a[0][1];
    double s1 = a[0][0] * a[1][2] - a[1][0] * a[0][2];
    double s2 = a[0][0] * a[1][3] - a[1][0] * a[0][3];
    double s3 = a[0][1] * a[1][2] - a[1][1] * a[0][2];
    double s4 = a[0][1] * a[1][3] - a[1][1] * a[0][3];
    double s5 = a[0][2] * a[1][3] - a[1][2] * a[0][3];
    double c5 = a[2][2] * a[3][3] - a[3][2] * a[2][3];
    double c4 = a[2][1] * a[3][3] - a[3][1] * a[2][3];
    double c3 = a[2][1] * a[3][2] - a[3][1] * a[2][2];
    double c2 = a[2][0] * a[3][3] - a[3][0] * a[2][3];
    double c1 = a[2][0] * a[3][2] - a[3][0] * a[2][2];
    double c0 = a[2][0] * a[3][1] - a[3][0] * a[2][1];
    return s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
}

bool Matrix4x4f::IsIdentity(float epsilon) const
{
    return CompareApproximately(*this, identity, epsilon);
}

bool CompareApproximately(const Matrix4x4f& a, const Matrix4x4f& b, float epsilon)
{
    // Written as "epsilon >= difference" so that a NaN fails the test.
    for (int i = 0; i < 16; ++i)
        if (!(epsilon >= std::fabs(a[i] - b[i])))
            return false;
    return true;
}

bool InvertMatrixFull(const Matrix4x4f& in, Matrix4x4f& out)
{
    float rows[4][8];
    for (int i = 0; i < 4; ++i)
    {
        for (int j = 0; j < 4; ++j)
        {
            rows[i][j] = in.Get(i, j);
            rows[i][4 + j] = i == j ? 1.0f : 0.0f;
        }
    }
    float* r0 = rows[0];
    float* r1 = rows[1];
    float* r2 = rows[2];
    float* r3 = rows[3];

    auto singular = [&out]() {
        out.SetZero();
        return false;
    };
    // Subtracts factor * pivot from row for columns [first, 4) always and for the identity half only
    // where the pivot row is non-zero: those columns stay exactly what they were.
    auto eliminate = [](float* row, const float* pivot, float factor, int first) {
        for (int j = first; j < 4; ++j)
            row[j] -= factor * pivot[j];
        for (int j = 4; j < 8; ++j)
            if (pivot[j] != 0.0f)
                row[j] -= factor * pivot[j];
    };

    // Column 0. Swaps only on strictly greater magnitudes: on ties the upper row stays.
    if (std::fabs(r3[0]) > std::fabs(r2[0]))
        std::swap(r3, r2);
    if (std::fabs(r2[0]) > std::fabs(r1[0]))
        std::swap(r2, r1);
    if (std::fabs(r1[0]) > std::fabs(r0[0]))
        std::swap(r1, r0);
    if (r0[0] == 0.0f)
        return singular();
    {
        float m1 = r1[0] / r0[0];
        float m2 = r2[0] / r0[0];
        float m3 = r3[0] / r0[0];
        eliminate(r1, r0, m1, 1);
        eliminate(r2, r0, m2, 1);
        eliminate(r3, r0, m3, 1);
    }

    // Column 1.
    if (std::fabs(r3[1]) > std::fabs(r2[1]))
        std::swap(r3, r2);
    if (std::fabs(r2[1]) > std::fabs(r1[1]))
        std::swap(r2, r1);
    if (r1[1] == 0.0f)
        return singular();
    {
        float m2 = r2[1] / r1[1];
        float m3 = r3[1] / r1[1];
        eliminate(r2, r1, m2, 2);
        eliminate(r3, r1, m3, 2);
    }

    // Column 2.
    if (std::fabs(r3[2]) > std::fabs(r2[2]))
        std::swap(r3, r2);
    if (r2[2] == 0.0f)
        return singular();
    {
        float m3 = r3[2] / r2[2];
        for (int j = 3; j < 8; ++j)
            r3[j] -= m3 * r2[j];
    }
    if (r3[3] == 0.0f)
        return singular();

    // Back substitution.
    float s = 1.0f / r3[3];
    for (int j = 4; j < 8; ++j)
        r3[j] *= s;

    float m = r2[3];
    s = 1.0f / r2[2];
    for (int j = 4; j < 8; ++j)
        r2[j] = s * (r2[j] - r3[j] * m);
    m = r1[3];
    for (int j = 4; j < 8; ++j)
        r1[j] -= r3[j] * m;
    m = r0[3];
    for (int j = 4; j < 8; ++j)
        r0[j] -= r3[j] * m;

    m = r1[2];
    s = 1.0f / r1[1];
    for (int j = 4; j < 8; ++j)
        r1[j] = s * (r1[j] - r2[j] * m);
    m = r0[2];
    for (int j = 4; j < 8; ++j)
        r0[j] -= r2[j] * m;

    m = r0[1];
    s = 1.0f / r0[0];
    for (int j = 4; j < 8; ++j)
        r0[j] = s * (r0[j] - r1[j] * m);

    const float* result[4] = {r0, r1, r2, r3};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out.Get(i, j) = result[i][4 + j];
    return true;
}

void MultiplyAffineMatrices(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out)
{
    assert(&out != &a && &out != &b && "the product is written while the operands are read");
    for (int column = 0; column < 4; ++column)
    {
        for (int row = 0; row < 3; ++row)
        {
            float sum = a.Get(row, 0) * b.Get(0, column) + a.Get(row, 1) * b.Get(1, column) +
                        a.Get(row, 2) * b.Get(2, column);
            out.Get(row, column) = column == 3 ? sum + a.Get(row, 3) : sum;
        }
        out.Get(3, column) = column == 3 ? 1.0f : 0.0f;
    }
}

int ClassifyMatrixScale(const Matrix4x4f& m, float epsilon)
{
    float lengths[3] = {Magnitude(m.GetAxisX()), Magnitude(m.GetAxisY()), Magnitude(m.GetAxisZ())};
    double minLength = std::min(lengths[0], std::min(lengths[1], lengths[2]));
    double maxLength = std::max(lengths[0], std::max(lengths[1], lengths[2]));
    double eps = epsilon;
    if (minLength >= 1.0 - eps && maxLength <= 1.0 + eps)
        return kNoScale;
    if (minLength != 0.0 && maxLength / minLength < 1.0 + eps)
        return kUniformScale;
    return kNonUniformScale;
}

void TransformDirections(const Matrix4x4f& m, const Vector3f* src, Vector3f* dst, int count)
{
    for (int i = 0; i < count; ++i)
        dst[i] = m.MultiplyVector3(src[i]);
}

namespace
{
// Strided elements may sit at any 4-byte offset inside a vertex; memcpy keeps the access well defined.
Vector3f LoadVector3(const void* p)
{
    Vector3f v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

void StoreVector3(void* p, const Vector3f& v)
{
    std::memcpy(p, &v, sizeof(v));
}
} // namespace

void TransformDirectionsStrided(const Matrix4x4f& m, const void* src, int srcStride, void* dst, int dstStride, int count)
{
    const char* in = static_cast<const char*>(src);
    char* outBytes = static_cast<char*>(dst);
    for (int i = 0; i < count; ++i)
        StoreVector3(outBytes + ptrdiff_t(i) * dstStride, m.MultiplyVector3(LoadVector3(in + ptrdiff_t(i) * srcStride)));
}

void TransformPointsStrided(const Matrix4x4f& m, const void* src, int srcStride, void* dst, int dstStride, int count)
{
    const char* in = static_cast<const char*>(src);
    char* outBytes = static_cast<char*>(dst);
    for (int i = 0; i < count; ++i)
        StoreVector3(outBytes + ptrdiff_t(i) * dstStride, m.MultiplyPoint3(LoadVector3(in + ptrdiff_t(i) * srcStride)));
}
