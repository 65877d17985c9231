/*
 * Implements the rotation and matrix arithmetic, splitting the work between plain float code here
 * and internal calls into the engine. Engine calls receive pointers to the managed values viewed
 * as engine types, and their results are copied back bit for bit, so both sides must share one
 * layout. Element access goes through one bounds-checked path that the row and column methods,
 * text and hashing build on, while products and transforms read the floats directly. Two kinds of
 * matrix equality exist: Equal allows a tolerance, EqualsValue does not.
 */
#include "Managed/ZentuEngine/QuaternionMatrix.h"

#include <bit>
#include <cstdio>
#include <string>

#include "Managed/ZentuEngine/ValueTypeText.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/StackTrace.h"
#include "Runtime/Mono/InternalCalls/MathInternalCalls.h"

namespace ZentuEngine
{
namespace
{
ZENTU_QUATERNION_INTERNAL_CALLS(ZM_DECLARE_SLOT)
ZENTU_MATRIX4X4_INTERNAL_CALLS(ZM_DECLARE_SLOT)

static_assert(sizeof(Quaternion) == sizeof(Quaternionf) && sizeof(Matrix4x4) == sizeof(Matrix4x4f));

// The result points at the argument itself and lives no longer than it does. The callers below
// pass their own parameters, which outlast the internal call.
const Vector3f* EngineVector(const Vector3& v)
{
    return reinterpret_cast<const Vector3f*>(&v);
}
const Quaternionf* EngineRotation(const Quaternion& q)
{
    return reinterpret_cast<const Quaternionf*>(&q);
}
const Matrix4x4f* EngineMatrix(const Matrix4x4& m)
{
    return reinterpret_cast<const Matrix4x4f*>(&m);
}

// Views the sixteen fields as one array starting at m00. This depends on their declaration order,
// column after column: index 1 is m10, index 4 is m01 and index 12 is m03. Reordering the fields
// would break all indexed access.
float* MatrixElements(Matrix4x4& m)
{
    return &m.m00;
}
const float* MatrixElements(const Matrix4x4& m)
{
    return &m.m00;
}
} // namespace

// ---- Quaternion ------------------------------------------------------------------------------------

Quaternion Quaternion::AngleAxis(float angle, Vector3 axis)
{
    ZM_FRAME();
    // std::bit_cast copies the engine's result and refuses to compile if the two types differ in
    // size.
    return std::bit_cast<Quaternion>(ZM_INTERNAL_CALL(Quaternion_INTERNAL_CALL_AngleAxis)(angle, EngineVector(axis)));
}

Quaternion Quaternion::FromToRotation(Vector3 fromDirection, Vector3 toDirection)
{
    ZM_FRAME();
    return std::bit_cast<Quaternion>(ZM_INTERNAL_CALL(Quaternion_INTERNAL_CALL_FromToRotation)(
        EngineVector(fromDirection), EngineVector(toDirection)));
}

Quaternion Quaternion::LookRotation(Vector3 forward, Vector3 upwards)
{
    ZM_FRAME();
    return std::bit_cast<Quaternion>(
        ZM_INTERNAL_CALL(Quaternion_INTERNAL_CALL_LookRotation)(EngineVector(forward), EngineVector(upwards)));
}

Quaternion Quaternion::Slerp(Quaternion a, Quaternion b, float t)
{
    ZM_FRAME();
    return std::bit_cast<Quaternion>(
        ZM_INTERNAL_CALL(Quaternion_INTERNAL_CALL_Slerp)(EngineRotation(a), EngineRotation(b), t));
}

Quaternion Quaternion::Lerp(Quaternion a, Quaternion b, float t)
{
    ZM_FRAME();
    return std::bit_cast<Quaternion>(
        ZM_INTERNAL_CALL(Quaternion_INTERNAL_CALL_Lerp)(EngineRotation(a), EngineRotation(b), t));
}

Quaternion Quaternion::Inverse(Quaternion rotation)
{
    ZM_FRAME();
    return std::bit_cast<Quaternion>(ZM_INTERNAL_CALL(Quaternion_INTERNAL_CALL_Inverse)(EngineRotation(rotation)));
}

Vector3 Quaternion::GetEulerAngles() const
{
    // The engine answers in radians: a quarter turn of about 1.5708 times 57.29578 gives 90
    // degrees.
    return Vector3::MultiplyByScalar(Internal_ToEulerRad(*this), kRadiansToDegrees);
}

Vector3 Quaternion::Internal_ToEulerRad(Quaternion rotation)
{
    ZM_FRAME();
    return std::bit_cast<Vector3>(
        ZM_INTERNAL_CALL(Quaternion_INTERNAL_CALL_Internal_ToEulerRad)(EngineRotation(rotation)));
}

Quaternion Quaternion::Internal_FromEulerRad(Vector3 radians)
{
    ZM_FRAME();
    return std::bit_cast<Quaternion>(
        ZM_INTERNAL_CALL(Quaternion_INTERNAL_CALL_Internal_FromEulerRad)(EngineVector(radians)));
}

System::String* Quaternion::ToString() const
{
    float values[] = {x, y, z, w};
    return FormatFloats(values, 4);
}

int32_t Quaternion::GetHashCode() const
{
    // The shifts make the position of a component count. A plain XOR would give (1, 2, 3, 4) and
    // (2, 1, 3, 4) the same hash.
    return FloatHash(x) ^ ShiftLeft(FloatHash(y), 2) ^ (FloatHash(z) >> 2) ^ (FloatHash(w) >> 1);
}

bool Quaternion::Equals(System::Object* other) const
{
    // The type test must come first, since the value is unboxed only once the box is known to hold
    // a Quaternion. Anything else compares as false.
    return IsBoxOf<Quaternion>(other) && EqualsValue(UnboxedValue<Quaternion>(other));
}

bool Quaternion::EqualsValue(const Quaternion& q) const
{
    return SameFloat(x, q.x) && SameFloat(y, q.y) && SameFloat(z, q.z) && SameFloat(w, q.w);
}

// ---- Matrix4x4 -------------------------------------------------------------------------------------

float Matrix4x4::GetElement(int32_t index) const
{
    // This is the only range check before the raw pointer is indexed, and the row and column
    // methods rely on it too.
    if (index < 0 || index > 15)
        zm::RaiseException("System", "IndexOutOfRangeException", "Matrix4x4 element index must be from 0 to 15.");
    return MatrixElements(*this)[index];
}

void Matrix4x4::SetElement(int32_t index, float value)
{
    if (index < 0 || index > 15)
        zm::RaiseException("System", "IndexOutOfRangeException", "Matrix4x4 element index must be from 0 to 15.");
    MatrixElements(*this)[index] = value;
}

Vector4 Matrix4x4::GetColumn(int32_t i) const
{
    // Column i occupies four neighbouring elements: column 3 is elements 12 to 15, the translation
    // column. Column 4 would start at 16 and raises the index error.
    return {GetElement(4 * i), GetElement(4 * i + 1), GetElement(4 * i + 2), GetElement(4 * i + 3)};
}

void Matrix4x4::SetColumn(int32_t i, Vector4 v)
{
    // A column just outside 0 to 3 already fails on this first write (4 gives index 16, -1 gives
    // -4), so the matrix stays unchanged, unlike in SetRow.
    SetElement(4 * i, v.x);
    SetElement(4 * i + 1, v.y);
    SetElement(4 * i + 2, v.z);
    SetElement(4 * i + 3, v.w);
}

Vector4 Matrix4x4::GetRow(int32_t i) const
{
    // A row's elements lie four apart: row 1 is elements 1, 5, 9 and 13. Row 5 passes the check
    // for 5, 9 and 13 and raises only at 17.
    return {GetElement(i), GetElement(i + 4), GetElement(i + 8), GetElement(i + 12)};
}

void Matrix4x4::SetRow(int32_t i, Vector4 v)
{
    // With row 5, elements 5, 9 and 13 are already overwritten when index 17 raises. A negative
    // row fails here, before any change.
    SetElement(i, v.x);
    SetElement(i + 4, v.y);
    SetElement(i + 8, v.z);
    SetElement(i + 12, v.w);
}

Vector3 Matrix4x4::MultiplyPoint(Vector3 p) const
{
    // The point counts as having w = 1, so the last column is added whole. The brackets fix the
    // order of the additions; regrouping them can change the last bits of the result.
    float x = ((m00 * p.x + m01 * p.y) + m02 * p.z) + m03;
    float y = ((m10 * p.x + m11 * p.y) + m12 * p.z) + m13;
    float z = ((m20 * p.x + m21 * p.y) + m22 * p.z) + m23;
    float w = ((m30 * p.x + m31 * p.y) + m32 * p.z) + m33;
    // One reciprocal serves all three components: with w = 2, (4, 6, 8) becomes (2, 3, 4).
    // Dividing each component by w instead could round differently.
    float k = 1.0f / w;
    return {x * k, y * k, z * k};
}

Vector3 Matrix4x4::MultiplyPoint3x4(Vector3 p) const
{
    // Skips the bottom row and the divide, so it matches MultiplyPoint only where w comes out as
    // 1, as with a bottom row of (0, 0, 0, 1).
    return {((m00 * p.x + m01 * p.y) + m02 * p.z) + m03, ((m10 * p.x + m11 * p.y) + m12 * p.z) + m13,
            ((m20 * p.x + m21 * p.y) + m22 * p.z) + m23};
}

Vector3 Matrix4x4::MultiplyVector(Vector3 v) const
{
    // The last column is left out, so translation does not affect a direction. Scale still does: a
    // matrix from Scale with (2, 2, 2) doubles the length.
    return {(m00 * v.x + m01 * v.y) + m02 * v.z, (m10 * v.x + m11 * v.y) + m12 * v.z,
            (m20 * v.x + m21 * v.y) + m22 * v.z};
}

Matrix4x4 Matrix4x4::Multiply(const Matrix4x4& a, const Matrix4x4& b)
{
    const float* l = MatrixElements(a);
    const float* r = MatrixElements(b);
    // Results go into a separate matrix because every element needs unmodified inputs, and a and b
    // may be the same object.
    Matrix4x4 product{};
    float* out = MatrixElements(product);
    // Each element is a row of a times a column of b. For row 1, column 2, out[9] sums l[1] *
    // r[8], l[5] * r[9], l[9] * r[10] and l[13] * r[11]. Applied to a column vector, the product
    // therefore acts with b first, then a.
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            out[row + 4 * column] =
                ((l[row] * r[4 * column] + l[row + 4] * r[1 + 4 * column]) + l[row + 8] * r[2 + 4 * column]) +
                l[row + 12] * r[3 + 4 * column];
    return product;
}

Vector4 Matrix4x4::MultiplyVector4(const Matrix4x4& m, Vector4 v)
{
    // There is no divide here, and the caller's w decides about translation: 1 adds the last
    // column whole, 0 drops it.
    return {((m.m00 * v.x + m.m01 * v.y) + m.m02 * v.z) + m.m03 * v.w,
            ((m.m10 * v.x + m.m11 * v.y) + m.m12 * v.z) + m.m13 * v.w,
            ((m.m20 * v.x + m.m21 * v.y) + m.m22 * v.z) + m.m23 * v.w,
            ((m.m30 * v.x + m.m31 * v.y) + m.m32 * v.z) + m.m33 * v.w};
}

Matrix4x4 Matrix4x4::Scale(Vector3 v)
{
    Matrix4x4 m{};
    m.m00 = v.x;
    m.m11 = v.y;
    m.m22 = v.z;
    // Keeps w at 1 for transformed points, so MultiplyPoint's divide changes nothing.
    m.m33 = 1.0f;
    return m;
}

Matrix4x4 Matrix4x4::Identity()
{
    return Scale(Vector3::One());
}

Matrix4x4 Matrix4x4::Inverse(const Matrix4x4& m)
{
    ZM_FRAME();
    return std::bit_cast<Matrix4x4>(ZM_INTERNAL_CALL(Matrix4x4_INTERNAL_CALL_Inverse)(EngineMatrix(m)));
}

Matrix4x4 Matrix4x4::Transpose(const Matrix4x4& m)
{
    ZM_FRAME();
    return std::bit_cast<Matrix4x4>(ZM_INTERNAL_CALL(Matrix4x4_INTERNAL_CALL_Transpose)(EngineMatrix(m)));
}

bool Matrix4x4::Invert(const Matrix4x4& in, Matrix4x4& result)
{
    ZM_FRAME();
    // The engine writes straight into the caller's matrix, and the bool tells whether an inverse
    // was found.
    return ZM_INTERNAL_CALL(Matrix4x4_INTERNAL_CALL_Invert)(EngineMatrix(in), reinterpret_cast<Matrix4x4f*>(&result));
}

bool Matrix4x4::get_isIdentity() const
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Matrix4x4_get_isIdentity)(EngineMatrix(*this));
}

Matrix4x4 Matrix4x4::TRS(Vector3 position, Quaternion rotation, Vector3 scale)
{
    ZM_FRAME();
    return std::bit_cast<Matrix4x4>(ZM_INTERNAL_CALL(Matrix4x4_INTERNAL_CALL_TRS)(
        EngineVector(position), EngineRotation(rotation), EngineVector(scale)));
}

Matrix4x4 Matrix4x4::Ortho(float left, float right, float bottom, float top, float zNear, float zFar)
{
    ZM_FRAME();
    return std::bit_cast<Matrix4x4>(ZM_INTERNAL_CALL(Matrix4x4_Ortho)(left, right, bottom, top, zNear, zFar));
}

Matrix4x4 Matrix4x4::Perspective(float fieldOfView, float aspect, float zNear, float zFar)
{
    ZM_FRAME();
    return std::bit_cast<Matrix4x4>(ZM_INTERNAL_CALL(Matrix4x4_Perspective)(fieldOfView, aspect, zNear, zFar));
}

bool Matrix4x4::Equal(const Matrix4x4& a, const Matrix4x4& b)
{
    // Stops at the first column outside the threshold. A tolerance like this does not suit keys,
    // since nearly equal matrices may hash differently; EqualsValue is the exact test.
    for (int32_t column = 0; column < 4; ++column)
        if (!Vector4::ApproxEqual(a.GetColumn(column), b.GetColumn(column)))
            return false;
    return true;
}

System::String* Matrix4x4::ToString() const
{
    // A null format selects the default number text.
    return ToStringWithFormat(nullptr);
}

System::String* Matrix4x4::ToStringWithFormat(System::String* format) const
{
    // Four rows, one a line, each as the vector text of its four elements.
    std::u16string text;
    // Goes by rows although storage goes by columns, so the text reads like a written matrix. Each
    // line's characters are copied into the native buffer, and every row ends in a newline, the
    // last one included.
    for (int32_t row = 0; row < 4; ++row)
    {
        Vector4 values = GetRow(row);
        float elements[] = {values.x, values.y, values.z, values.w};
        System::String* line = format ? FormatFloatsWith(elements, 4, format) : FormatFloats(elements, 4);
        text.append(line->Chars(), size_t(line->Length()));
        text += u'\n';
    }
    return zm::NewString(text.data(), int32_t(text.size()));
}

int32_t Matrix4x4::GetHashCode() const
{
    // Mixes the four column hashes with the same shifts as Quaternion, so exchanging two columns
    // normally changes the result.
    return GetColumn(0).GetHashCode() ^ ShiftLeft(GetColumn(1).GetHashCode(), 2) ^ (GetColumn(2).GetHashCode() >> 2) ^
           (GetColumn(3).GetHashCode() >> 1);
}

bool Matrix4x4::Equals(System::Object* other) const
{
    return IsBoxOf<Matrix4x4>(other) && EqualsValue(UnboxedValue<Matrix4x4>(other));
}

bool Matrix4x4::EqualsValue(const Matrix4x4& m) const
{
    // Compares single elements rather than using Equal: matrices that differ by a tiny rounding
    // error can pass there and still be different here.
    for (int32_t column = 0; column < 4; ++column)
    {
        Vector4 mine = GetColumn(column);
        Vector4 theirs = m.GetColumn(column);
        if (!SameFloat(mine.x, theirs.x) || !SameFloat(mine.y, theirs.y) || !SameFloat(mine.z, theirs.z) ||
            !SameFloat(mine.w, theirs.w))
            return false;
    }
    return true;
}
} // namespace ZentuEngine
