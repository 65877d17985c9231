// The managed math value types beside plain structs written out by hand with the same operations in
// the same order, in one run:
// - Vector3: a cross product, a scaled sum, a normalisation and a dot product per element;
// - Quaternion: a product of two rotations and a rotated vector per element;
// - Mathf.Approximately, which tests Mathf's constructed flag before reading Epsilon, beside the same
//   comparison with the constant written in.
// Each managed benchmark reports the managed bytes it allocated (none expected).
#include <algorithm>
#include <cmath>
#include <vector>

#include <benchmark/benchmark.h>

#include "Managed/ZentuEngine/ValueTypes.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
// The timed loops handle this many elements per iteration, and SetItemsProcessed multiplies by it,
// so the reported rate is per element.
constexpr int kElements = 1024;

// An aggregate with x, y, z in that order, so Vectors can brace-initialise it just as it does the
// managed type.
struct PlainVector
{
    float x, y, z;
};
struct PlainRotation
{
    float x, y, z, w;
};

// Does nothing once the runtime is up. Each managed benchmark calls it first, so any of them can
// be run alone.
void EnsureRuntime()
{
    if (!zm::IsRuntimeInitialized())
        zm::InitializeRuntime();
}

// Fixed inputs, equal for both sides. The periods 17, 5 and 11 share no factor, so a triple first
// repeats after 935 elements. Element 20 is (-5, 0.25, 4.5). As y is at least 0.25, no vector is
// zero.
template <class V> std::vector<V> Vectors()
{
    std::vector<V> values;
    for (int i = 0; i < kElements; ++i)
        values.push_back(V{float(i % 17) - 8.0f, float(i % 5) + 0.25f, float(i % 11) * 0.5f});
    return values;
}

// Unit quaternions about the axis (0.6, 0.8, 0): 0.36 + 0.64 = 1, so the squares sum to sin² +
// cos² = 1. The angle is half the turn, and element 0 is the identity.
template <class Q> std::vector<Q> Rotations()
{
    std::vector<Q> values;
    for (int i = 0; i < kElements; ++i)
    {
        float angle = float(i) * 0.01f;
        values.push_back(Q{std::sin(angle) * 0.6f, std::sin(angle) * 0.8f, 0.0f, std::cos(angle)});
    }
    return values;
}

void BM_Vector3Operations(benchmark::State& state)
{
    EnsureRuntime();
    std::vector<ZentuEngine::Vector3> a = Vectors<ZentuEngine::Vector3>();
    std::vector<ZentuEngine::Vector3> b = Vectors<ZentuEngine::Vector3>();
    // Shifts the partners by seven elements. Without it a[i] and b[i] would be equal and each
    // cross product zero.
    std::rotate(b.begin(), b.begin() + 7, b.end());
    uint64_t bytesBefore = zm::TotalAllocatedBytes();
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int i = 0; i < kElements; ++i)
        {
            using ZentuEngine::Vector3;
            // The cross product is perpendicular to a[i], so adding half of a[i] can't cancel it:
            // the sum is at least half as long as a[i], here 0.125 or more.
            Vector3 n = Vector3::Normalize(Vector3::Cross(a[i], b[i]) + a[i] * 0.5f);
            sum += Vector3::Dot(n, b[i]);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["managed_bytes"] = double(zm::TotalAllocatedBytes() - bytesBefore);
    state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_Vector3Operations);

void BM_Vector3OperationsPlainPeer(benchmark::State& state)
{
    std::vector<PlainVector> a = Vectors<PlainVector>();
    std::vector<PlainVector> b = Vectors<PlainVector>();
    std::rotate(b.begin(), b.begin() + 7, b.end());
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int i = 0; i < kElements; ++i)
        {
            const PlainVector& p = a[i];
            const PlainVector& q = b[i];
            // For element 0, p = (-8, 0.25, 0) and q = (-1, 2.25, 3.5) give c = (0.875, 28,
            // -17.75).
            PlainVector c{p.y * q.z - p.z * q.y, p.z * q.x - p.x * q.z, p.x * q.y - p.y * q.x};
            PlainVector s{c.x + p.x * 0.5f, c.y + p.y * 0.5f, c.z + p.z * 0.5f};
            float length = std::sqrt(s.x * s.x + s.y * s.y + s.z * s.z);
            // The threshold keeps a near-zero length from being divided by. These inputs stay far
            // above it, so the loop pays for the test and takes the division.
            PlainVector n =
                length > 1e-5f ? PlainVector{s.x / length, s.y / length, s.z / length} : PlainVector{0, 0, 0};
            // Float addition is not associative, so the grouping is part of the work being
            // matched: x and y terms first, then z.
            sum += (n.x * q.x + n.y * q.y) + n.z * q.z;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_Vector3OperationsPlainPeer);

void BM_QuaternionOperations(benchmark::State& state)
{
    EnsureRuntime();
    std::vector<ZentuEngine::Quaternion> rotations = Rotations<ZentuEngine::Quaternion>();
    std::vector<ZentuEngine::Vector3> points = Vectors<ZentuEngine::Vector3>();
    uint64_t bytesBefore = zm::TotalAllocatedBytes();
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int i = 0; i < kElements; ++i)
        {
            // The partner index wraps, so elements 1021 to 1023 pair with 0 to 2.
            ZentuEngine::Quaternion both = rotations[i] * rotations[(i + 3) % kElements];
            ZentuEngine::Vector3 turned = both * points[i];
            sum += turned.x + turned.y + turned.z;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["managed_bytes"] = double(zm::TotalAllocatedBytes() - bytesBefore);
    state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_QuaternionOperations);

void BM_QuaternionOperationsPlainPeer(benchmark::State& state)
{
    std::vector<PlainRotation> rotations = Rotations<PlainRotation>();
    std::vector<PlainVector> points = Vectors<PlainVector>();
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int i = 0; i < kElements; ++i)
        {
            const PlainRotation& l = rotations[i];
            const PlainRotation& r = rotations[(i + 3) % kElements];
            // The product l * r, which applies r first and then l. With l the identity (0, 0, 0,
            // 1) it reduces to r.
            PlainRotation q{
                ((l.w * r.x + l.x * r.w) + l.y * r.z) - l.z * r.y, ((l.w * r.y + l.y * r.w) + l.z * r.x) - l.x * r.z,
                ((l.w * r.z + l.z * r.w) + l.x * r.y) - l.y * r.x, ((l.w * r.w - l.x * r.x) - l.y * r.y) - l.z * r.z};
            const PlainVector& v = points[i];
            // Doubling the components once leaves one multiplication for each matrix term below.
            float x2 = q.x + q.x, y2 = q.y + q.y, z2 = q.z + q.z;
            float xx = x2 * q.x, yy = y2 * q.y, zz = z2 * q.z;
            float xy = y2 * q.x, xz = z2 * q.x, yz = z2 * q.y;
            float wx = x2 * q.w, wy = y2 * q.w, wz = z2 * q.w;
            // Rows of the rotation matrix, valid only for a unit q. A quarter turn about z has zz
            // = wz = 1 and the other terms 0, so (1, 0, 0) becomes (0, 1, 0).
            float tx = ((1.0f - (yy + zz)) * v.x + (xy - wz) * v.y) + (xz + wy) * v.z;
            float ty = ((xy + wz) * v.x + (1.0f - (xx + zz)) * v.y) + (yz - wx) * v.z;
            float tz = ((xz - wy) * v.x + (yz + wx) * v.y) + (1.0f - (xx + yy)) * v.z;
            sum += tx + ty + tz;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_QuaternionOperationsPlainPeer);

void BM_MathfApproximately(benchmark::State& state)
{
    EnsureRuntime();
    std::vector<ZentuEngine::Vector3> values = Vectors<ZentuEngine::Vector3>();
    for (auto _ : state)
    {
        int close = 0;
        for (int i = 0; i < kElements; ++i)
            close += ZentuEngine::Mathf::Approximately(values[i].x, values[i].y) ? 1 : 0;
        benchmark::DoNotOptimize(close);
    }
    state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_MathfApproximately);

void BM_ApproximatelyConstantPeer(benchmark::State& state)
{
    std::vector<PlainVector> values = Vectors<PlainVector>();
    const float epsilon = 1.17549435e-38f;
    benchmark::DoNotOptimize(epsilon);
    for (auto _ : state)
    {
        int close = 0;
        for (int i = 0; i < kElements; ++i)
        {
            // x is whole and y ends in .25, so the two differ by at least 0.25 and the comparison
            // below is false for each element.
            float a = values[i].x, b = values[i].y;
            float larger = std::fabs(a) > std::fabs(b) ? std::fabs(a) : std::fabs(b);
            float scaled = 1e-6f * larger;
            // The tolerance grows with the larger magnitude, 8e-6 for a value of 8. The floor of
            // eight epsilons matters near zero: for two zeros the scaled part is 0, and the strict
            // test 0 < 0 would fail.
            close += std::fabs(b - a) < (scaled > epsilon * 8.0f ? scaled : epsilon * 8.0f) ? 1 : 0;
        }
        benchmark::DoNotOptimize(close);
    }
    state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_ApproximatelyConstantPeer);
} // namespace
