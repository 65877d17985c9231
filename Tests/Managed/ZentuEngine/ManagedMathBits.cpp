// Prints a digest of the bits of the managed math types' results over a fixed table of inputs, one
// line per family. Built twice (see CMakeLists.txt): for this machine, and for arm64 to run under
// user-mode emulation; the test compares the two outputs, so a result whose bits differ between
// x86-64 and arm64 fails it and names its family. A plain program: the arm64 build links only the
// managed runtime and the math types' own sources, so only operations computed in managed code are
// run here (the natives they call are engine math, checked by the vector-kernel program). With
// "--all" it prints every value's bits instead, to find the one result behind a differing digest.
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

#include "Managed/ZentuEngine/Color.h"
#include "Managed/ZentuEngine/Geometry.h"
#include "Managed/ZentuEngine/Mathf.h"
#include "Managed/ZentuEngine/QuaternionMatrix.h"
#include "Managed/ZentuEngine/Vector.h"
#include "Managed/ZentuEngine/ZentuEngineImage.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Platform/ManagedRuntime/String.h"

// The engine library defines the image beside Object; this program links only the math types.
ZM_DEFINE_IMAGE(ZentuEngineImage, "ZentuEngine");

namespace
{
using namespace ZentuEngine;

// Inputs from a fixed linear congruential sequence: the same on every machine, unlike the standard
// distributions. Values spread over [-range, range] with zeros, ones and tiny values mixed in.
struct Inputs
{
    uint32_t state = 12345u;

    float Next(float range = 4.0f)
    {
        state = state * 1664525u + 1013904223u;
        switch (state >> 29)
        {
        case 0:
            return 0.0f;
        case 1:
            return (state & 1) ? 1.0f : -1.0f;
        case 2:
            return float(int32_t(state & 0xFFFF) - 0x8000) * 1e-9f;
        default:
            return (float(state & 0xFFFFFF) / float(0x800000) - 1.0f) * range;
        }
    }
    Vector2 NextVector2() { return {Next(), Next()}; }
    Vector3 NextVector3() { return {Next(), Next(), Next()}; }
    Vector4 NextVector4() { return {Next(), Next(), Next(), Next()}; }
    Quaternion NextQuaternion() { return {Next(1.0f), Next(1.0f), Next(1.0f), Next(1.0f)}; }
    Color NextColor() { return {Next(1.5f), Next(1.5f), Next(1.5f), Next(1.5f)}; }
};

bool s_PrintAll = false;

// FNV-1a over every value's bits, per family.
class Digest
{
public:
    explicit Digest(const char* family) : m_Family(family) {}
    ~Digest() { std::printf("%-10s %6u %08x\n", m_Family, m_Count, m_Hash); }

    // Any NaN counts as one: the processors make their default NaN with different signs (x86-64
    // sets the sign bit of 0/0, arm64 does not), and no managed operation tells the two apart.
    void Add(float value)
    {
        if (value != value)
            value = std::numeric_limits<float>::quiet_NaN();
        Bytes(&value, sizeof(value));
    }
    void Add(int32_t value) { Bytes(&value, sizeof(value)); }
    void Add(bool value) { Add(int32_t(value)); }
    void Add(Vector2 v) { Add(v.x), Add(v.y); }
    void Add(Vector3 v) { Add(v.x), Add(v.y), Add(v.z); }
    void Add(Vector4 v) { Add(v.x), Add(v.y), Add(v.z), Add(v.w); }
    void Add(Quaternion q) { Add(q.x), Add(q.y), Add(q.z), Add(q.w); }
    void Add(Color c) { Add(c.r), Add(c.g), Add(c.b), Add(c.a); }
    void Add(const Matrix4x4& m)
    {
        for (int32_t i = 0; i < 16; ++i)
            Add(m.GetElement(i));
    }

private:
    void Bytes(const void* data, size_t size)
    {
        if (s_PrintAll)
        {
            uint32_t bits = 0;
            std::memcpy(&bits, data, size < 4 ? size : 4);
            std::printf("%s %u %08x\n", m_Family, m_Count, bits);
        }
        const unsigned char* bytes = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i)
            m_Hash = (m_Hash ^ bytes[i]) * 16777619u;
        ++m_Count;
    }

    const char* m_Family;
    uint32_t m_Hash = 2166136261u;
    uint32_t m_Count = 0;
};

constexpr int kRounds = 2000;

void DigestVectors()
{
    Inputs in;
    Digest digest("vectors");
    for (int i = 0; i < kRounds; ++i)
    {
        Vector3 a = in.NextVector3(), b = in.NextVector3();
        float t = in.Next(1.5f);
        digest.Add(Vector3::Normalize(a));
        digest.Add(Vector3::Cross(a, b));
        digest.Add(Vector3::Dot(a, b));
        digest.Add(Vector3::Lerp(a, b, t));
        digest.Add(Vector3::Project(a, b));
        digest.Add(Vector3::Angle(a, b));
        digest.Add(Vector3::Distance(a, b));
        digest.Add(Vector3::MoveTowards(a, b, t));
        digest.Add(a.GetMagnitude());
        digest.Add(a == b);
        digest.Add(a.GetHashCode());

        Vector2 c = in.NextVector2(), d = in.NextVector2();
        Vector2 normalised = c;
        normalised.NormalizeInPlace();
        digest.Add(normalised);
        digest.Add(Vector2::Lerp(c, d, t));
        digest.Add(Vector2::Distance(c, d));
        digest.Add(c.GetHashCode());

        Vector4 e = in.NextVector4(), f = in.NextVector4();
        digest.Add(Vector4::Dot(e, f));
        digest.Add(Vector4::DivideByScalar(e, in.Next()));
        digest.Add(e.GetHashCode());
    }
}

void DigestRotations()
{
    Inputs in;
    Digest digest("rotations");
    for (int i = 0; i < kRounds; ++i)
    {
        Quaternion p = in.NextQuaternion(), q = in.NextQuaternion();
        Vector3 v = in.NextVector3();
        digest.Add(Quaternion::Multiply(p, q));
        digest.Add(Quaternion::RotateVector(p, v));
        digest.Add(Quaternion::Dot(p, q));
        digest.Add(Quaternion::NotEqual(p, q));
        digest.Add(p.GetHashCode());

        Matrix4x4 m = Matrix4x4::Scale(in.NextVector3()), n = Matrix4x4::Identity();
        for (int32_t row = 0; row < 4; ++row)
            n.SetRow(row, in.NextVector4());
        Matrix4x4 product = Matrix4x4::Multiply(m, n);
        digest.Add(product);
        digest.Add(product.MultiplyPoint(v));
        digest.Add(product.MultiplyPoint3x4(v));
        digest.Add(product.MultiplyVector(v));
        digest.Add(Matrix4x4::MultiplyVector4(n, in.NextVector4()));
        digest.Add(n.GetColumn(i & 3));
        digest.Add(n.GetHashCode());
    }
}

void DigestShapes()
{
    Inputs in;
    Digest digest("shapes");
    for (int i = 0; i < kRounds; ++i)
    {
        // Arguments are drawn into locals first: their order of evaluation differs between compilers.
        float xMin = in.Next(), yMin = in.Next(), xMax = in.Next(), yMax = in.Next();
        Rect rect = Rect::MinMaxRect(xMin, yMin, xMax, yMax);
        digest.Add(rect.ContainsPoint(in.NextVector2()));
        digest.Add(rect.GetHashCode());

        Bounds a{in.NextVector3(), in.NextVector3()}, b{in.NextVector3(), in.NextVector3()};
        a.EncapsulatePoint(in.NextVector3());
        a.ExpandBySize(in.NextVector3());
        digest.Add(a.GetMin());
        digest.Add(a.GetMax());
        digest.Add(a.Intersects(b));

        Ray ray{in.NextVector3(), in.NextVector3()};
        float distance = 0.0f;
        digest.Add(ray.GetPoint(in.Next()));

        Plane plane{};
        Vector3 normal = in.NextVector3(), point = in.NextVector3();
        plane.Construct(normal, point);
        digest.Add(plane.Raycast(ray, distance));
        digest.Add(distance);
        digest.Add(plane.GetDistance());
    }
}

void DigestScalars()
{
    Inputs in;
    Digest digest("mathf");
    for (int i = 0; i < kRounds; ++i)
    {
        float a = in.Next(), b = in.Next(), t = in.Next(1.5f);
        digest.Add(Mathf::Sin(a * 10.0f));
        digest.Add(Mathf::Cos(a * 10.0f));
        digest.Add(Mathf::Asin(t));
        digest.Add(Mathf::Acos(t));
        digest.Add(Mathf::Atan(a));
        digest.Add(Mathf::Pow(Mathf::Abs(a), b));
        digest.Add(Mathf::Log(Mathf::Abs(a), Mathf::Abs(b)));
        digest.Add(Mathf::Sqrt(Mathf::Abs(a)));
        digest.Add(Mathf::Round(a * 3.0f));
        digest.Add(Mathf::RoundToInt(a * 3.0f));
        digest.Add(Mathf::Repeat(a, Mathf::Abs(b) + 0.5f));
        digest.Add(Mathf::Lerp(a, b, t));
        digest.Add(Mathf::Clamp(a, -1.0f, b));
        digest.Add(Mathf::FloorToInt(a * 3.0f));
        digest.Add(Mathf::CeilToInt(a * 3.0f));
        digest.Add(Mathf::InverseLerp(a, b, t));
        digest.Add(Mathf::Approximately(a, b));
        float velocity = in.Next();
        digest.Add(Mathf::SmoothDamp(a, b, velocity, Mathf::Abs(t) + 0.1f, 100.0f, 0.02f));
        digest.Add(velocity);
    }
}

void DigestColours()
{
    Inputs in;
    Digest digest("colours");
    for (int i = 0; i < kRounds; ++i)
    {
        Color a = in.NextColor(), b = in.NextColor();
        Color lerped = Color::Lerp(a, b, in.Next(1.5f));
        digest.Add(lerped);
        Color32 bytes = Color32::FromColor(lerped);
        digest.Add(Color32::ToColor(bytes));
        digest.Add(a.GetHashCode());
    }
}
} // namespace

int main(int argc, char** argv)
{
    s_PrintAll = argc > 1 && std::strcmp(argv[1], "--all") == 0;
    zm::InitializeRuntime();
    DigestVectors();
    DigestRotations();
    DigestShapes();
    DigestScalars();
    DigestColours();
    return 0;
}
