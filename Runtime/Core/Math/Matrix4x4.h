#pragma once
// 4x4 float matrix, column-major with column vectors: element (row r, column c) is stored at index
// r + 4c, a point p transforms as M * (p, 1), and in A * B the matrix B applies first. The translation
// of an affine matrix is m_Data[12..14]; its bottom row (m_Data[3], [7], [11], [15]) is (0, 0, 0, 1).
//
// Everything here is single-precision value arithmetic that any thread may call; nothing allocates,
// locks or logs. Failure is a boolean plus a defined output (a singular matrix inverts to all zeros).
// Loops over many matrices or vertices belong in the kernels of VectorKernels.h.
#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"

class Matrix4x4f
{
public:
    float m_Data[16];

    Matrix4x4f() = default;
    explicit Matrix4x4f(const Matrix3x3f& m) { SetFrom3x3(m); }
    // Lets the identity constant be built at compile time, before any static initialiser runs.
    struct IdentityTag
    {
    };
    constexpr explicit Matrix4x4f(IdentityTag) : m_Data{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1} {}

    float& Get(int row, int column) { return m_Data[row + column * 4]; }
    const float& Get(int row, int column) const { return m_Data[row + column * 4]; }
    float& operator[](int index) { return m_Data[index]; }
    const float& operator[](int index) const { return m_Data[index]; }
    float* GetPtr() { return m_Data; }
    const float* GetPtr() const { return m_Data; }

    Vector3f GetAxisX() const { return Vector3f(m_Data[0], m_Data[1], m_Data[2]); }
    Vector3f GetAxisY() const { return Vector3f(m_Data[4], m_Data[5], m_Data[6]); }
    Vector3f GetAxisZ() const { return Vector3f(m_Data[8], m_Data[9], m_Data[10]); }
    Vector3f GetPosition() const { return Vector3f(m_Data[12], m_Data[13], m_Data[14]); }
    void SetPosition(const Vector3f& p)
    {
        m_Data[12] = p.x;
        m_Data[13] = p.y;
        m_Data[14] = p.z;
    }

    // Construction: each overwrites all sixteen elements.
    Matrix4x4f& SetIdentity();
    Matrix4x4f& SetZero();
    Matrix4x4f& SetScale(const Vector3f& scale);
    Matrix4x4f& SetTranslate(const Vector3f& translation);
    Matrix4x4f& SetBasis(const Vector3f& x, const Vector3f& y, const Vector3f& z);
    // Rows of the 3x3 part = x, y, z: the inverse of an orthonormal basis.
    Matrix4x4f& SetBasisTransposed(const Vector3f& x, const Vector3f& y, const Vector3f& z);
    Matrix4x4f& SetBasisAndPosition(const Vector3f& position, const Vector3f& x, const Vector3f& y, const Vector3f& z);
    Matrix4x4f& SetFrom3x3(const Matrix3x3f& m);
    Matrix4x4f& SetTR(const Vector3f& translation, const Quaternionf& rotation);
    Matrix4x4f& SetTRS(const Vector3f& translation, const Quaternionf& rotation, const Vector3f& scale);
    Matrix4x4f& SetTRInverse(const Vector3f& translation, const Quaternionf& rotation);

    // Projections map eye space (camera looking down -z) to clip depth -1 (near) .. +1 (far).
    // The field of view is vertical, in degrees.
    Matrix4x4f& SetPerspective(float fovY, float aspect, float zNear, float zFar);
    Matrix4x4f& SetPerspectiveCotan(float cotangent, float zNear, float zFar);
    // Note the argument order: top before bottom.
    Matrix4x4f& SetFrustum(float left, float right, float top, float bottom, float zNear, float zFar);
    Matrix4x4f& SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar);

    // this = this * other; other may be this matrix.
    Matrix4x4f& MultiplyInPlace(const Matrix4x4f& other);
    // this = this * diag(s, 1) and this = this * T(t).
    Matrix4x4f& Scale(const Vector3f& scale);
    Matrix4x4f& Translate(const Vector3f& translation);
    Matrix4x4f& Transpose();

    Vector3f MultiplyPoint3(const Vector3f& p) const
    {
        return Vector3f(m_Data[0] * p.x + m_Data[4] * p.y + m_Data[8] * p.z + m_Data[12],
                        m_Data[1] * p.x + m_Data[5] * p.y + m_Data[9] * p.z + m_Data[13],
                        m_Data[2] * p.x + m_Data[6] * p.y + m_Data[10] * p.z + m_Data[14]);
    }
    Vector3f MultiplyVector3(const Vector3f& v) const
    {
        return Vector3f(m_Data[0] * v.x + m_Data[4] * v.y + m_Data[8] * v.z,
                        m_Data[1] * v.x + m_Data[5] * v.y + m_Data[9] * v.z,
                        m_Data[2] * v.x + m_Data[6] * v.y + m_Data[10] * v.z);
    }

    // Inverse of an affine matrix; false with out all zeros when the 3x3 part is (nearly) singular:
    // det² below 1e-25. in and out may be the same object.
    static bool InvertAffine(const Matrix4x4f& in, Matrix4x4f& out);
    // The full 4x4 determinant, in double precision.
    double GetDeterminant() const;
    // True when every element is within epsilon of the identity's; any NaN gives false.
    bool IsIdentity(float epsilon = 1e-5f) const;

    static const Matrix4x4f identity;
};

// General inverse by Gauss-Jordan elimination with partial pivoting. out may be in. A singular matrix
// gives false and out all zeros.
bool InvertMatrixFull(const Matrix4x4f& in, Matrix4x4f& out);
// out = a * b using rows 0-2 of both; out's bottom row becomes (0, 0, 0, 1). out must be a third object.
void MultiplyAffineMatrices(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out);
// True when every element of a is within epsilon of b's; any NaN gives false.
bool CompareApproximately(const Matrix4x4f& a, const Matrix4x4f& b, float epsilon = 1e-5f);

// 0 no scale, 1 uniform scale, 2 non-uniform scale, judged from the lengths of the three basis columns
// (callers pass 1e-5).
enum MatrixScaleClass
{
    kNoScale = 0,
    kUniformScale = 1,
    kNonUniformScale = 2
};
int ClassifyMatrixScale(const Matrix4x4f& m, float epsilon);

// dst[i] = 3x3 part * src[i]; nothing happens when count <= 0. src and dst may be the same array.
void TransformDirections(const Matrix4x4f& m, const Vector3f* src, Vector3f* dst, int count);
// The same over arrays with a byte stride between elements.
void TransformDirectionsStrided(const Matrix4x4f& m, const void* src, int srcStride, void* dst, int dstStride, int count);
// dst[i] = rows 0-2 of m * (src[i], 1).
void TransformPointsStrided(const Matrix4x4f& m, const void* src, int srcStride, void* dst, int dstStride, int count);
