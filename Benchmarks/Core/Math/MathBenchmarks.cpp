// The vector kernels beside their scalar reference (the same kernel source over the one-lane backend,
// built without auto-vectorisation) and beside Eigen where it offers the same operation; and the
// frustum test of boxes against packed planes. Items are matrices, vertices or boxes, so the report's
// items per second reads directly as a rate and its inverse as the time per item.
#include <benchmark/benchmark.h>

#include <Eigen/Dense>
#include <cstring>
#include <random>
#include <vector>

#include "Runtime/Core/Math/Plane.h"
#include "Runtime/Core/Math/VectorKernels.h"

namespace
{
std::mt19937& Random()
{
    // One generator serves the whole process and moves on with each draw, so the data a benchmark
    // gets depends on which ones ran before it. The fixed seed makes the same selection of
    // benchmarks repeat the same data.
    static std::mt19937 generator(42);
    return generator;
}

float RandomFloat(float low = -2.0f, float high = 2.0f)
{
    return std::uniform_real_distribution<float>(low, high)(Random());
}

std::vector<Matrix4x4f> RandomMatrices(size_t count)
{
    std::vector<Matrix4x4f> matrices(count);
    for (Matrix4x4f& m : matrices)
        for (float& f : m.m_Data)
            f = RandomFloat();
    return matrices;
}

// Fills the buffer with floats from RandomFloat instead of raw random bits, which could form NaNs
// or denormals and distort the timing. A tail shorter than four bytes stays zero: for a size of
// 10, bytes 0 to 7 are filled and 8 and 9 are not.
std::vector<uint8_t> RandomBytes(size_t size)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i + 4 <= size; i += 4)
    {
        float f = RandomFloat();
        std::memcpy(&bytes[i], &f, 4);
    }
    return bytes;
}

// The benchmark argument picks the table: 0 gives the vector kernels, anything else the scalar
// reference. BackendLabel must use the same test, or the report would name the wrong side.
const VectorKernelTable& Kernels(int64_t scalar)
{
    return scalar ? GetScalarReferenceKernels() : GetVectorKernels();
}

const char* BackendLabel(int64_t scalar)
{
    return scalar ? "scalar reference" : GetVectorKernelsBackendName();
}

// ---- Matrix-array product: out[i] = a[i] * b[i] ----

const size_t kMatrixCount = 1024;

void BM_MultiplyMatrixArray(benchmark::State& state)
{
    const VectorKernelTable& kernels = Kernels(state.range(0));
    std::vector<Matrix4x4f> a = RandomMatrices(kMatrixCount), b = RandomMatrices(kMatrixCount), out(kMatrixCount);
    for (auto _ : state)
    {
        kernels.multiplyMatrixArray(a.data(), b.data(), out.data(), kMatrixCount);
        // Passing the pointer out and then clobbering memory makes the compiler assume the results
        // are read, so it can't drop the stores.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kMatrixCount));
    state.SetLabel(BackendLabel(state.range(0)));
}
BENCHMARK(BM_MultiplyMatrixArray)->Arg(0)->Arg(1);

void BM_MultiplyMatrixArray_Eigen(benchmark::State& state)
{
    std::vector<Matrix4x4f> a = RandomMatrices(kMatrixCount), b = RandomMatrices(kMatrixCount), out(kMatrixCount);
    for (auto _ : state)
    {
        for (size_t i = 0; i < kMatrixCount; ++i)
        {
            // The maps work on m_Data in place, so no matrix is copied into Eigen's types. noalias
            // lets the product go straight to the destination without a temporary, which is
            // correct only because out is a separate array from a and b.
            Eigen::Map<Eigen::Matrix4f> result(out[i].m_Data);
            result.noalias() = Eigen::Map<const Eigen::Matrix4f>(a[i].m_Data) * Eigen::Map<const Eigen::Matrix4f>(b[i].m_Data);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kMatrixCount));
    state.SetLabel("Eigen 4x4 product");
}
BENCHMARK(BM_MultiplyMatrixArray_Eigen);

// ---- Strided vertex transform: position and normal plus 8 copied bytes, stride 32 (the common
// dynamic-batching layout), and positions alone at stride 12 ----

const int kVertexCount = 4096;

void BM_TransformVertices(benchmark::State& state)
{
    const VectorKernelTable& kernels = Kernels(state.range(0));
    const int group = int(state.range(1));
    // The stride is the sum of the parts: 12 bytes of position alone, or 12 of position, 12 of
    // normal and 8 copied, which makes 32.
    const int extraBytes = group == kKernelPosition ? 0 : 8;
    const int stride = group == kKernelPosition ? 12 : 32;
    std::vector<uint8_t> src = RandomBytes(size_t(kVertexCount * stride)), dst(size_t(kVertexCount * stride));
    Matrix4x4f m = RandomMatrices(1)[0];
    // The second index counts the copied bytes in four-byte words, so 8 bytes select entry 2 and
    // none selects entry 0.
    TransformVerticesKernel kernel = kernels.transformVertices[group][extraBytes / 4];
    for (auto _ : state)
    {
        // The source is given as a begin and an end pointer. The third pointer is where the copied
        // bytes of the first vertex start, just past the transformed attributes: offset 12 after a
        // position, 24 after a position and a normal.
        kernel(src.data(), src.data() + kVertexCount * stride, src.data() + (group == kKernelPosition ? 12 : 24), m, dst.data(),
               stride, nullptr);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kVertexCount);
    state.SetLabel(BackendLabel(state.range(0)));
}
// Each pair is scalar, then group, so both groups run on the vector kernels and on the reference.
BENCHMARK(BM_TransformVertices)->ArgNames({"scalar", "group"})->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1});

// Eigen has no strided batch transform: the same loop over mapped vectors with its 4x4 product.
void BM_TransformVertices_Eigen(benchmark::State& state)
{
    // The group is the first argument here, not the second as in BM_TransformVertices, since there
    // is no backend to choose.
    const int group = int(state.range(0));
    const int stride = group == kKernelPosition ? 12 : 32;
    std::vector<uint8_t> src = RandomBytes(size_t(kVertexCount * stride)), dst(size_t(kVertexCount * stride));
    Matrix4x4f m = RandomMatrices(1)[0];
    Eigen::Map<const Eigen::Matrix4f> matrix(m.m_Data);
    for (auto _ : state)
    {
        const uint8_t* in = src.data();
        uint8_t* out = dst.data();
        for (int v = 0; v < kVertexCount; ++v, in += stride)
        {
            Eigen::Vector4f point;
            // A fourth component of 1 makes the matrix's translation apply to the point. The
            // result's fourth component is dropped without a divide.
            point << Eigen::Map<const Eigen::Vector3f>(reinterpret_cast<const float*>(in)), 1.0f;
            Eigen::Map<Eigen::Vector3f>(reinterpret_cast<float*>(out)) = (matrix * point).head<3>();
            out += 12;
            if (group == kKernelPositionNormal)
            {
                // Normals go through the upper 3x3 alone, so translation leaves them unchanged;
                // they are not renormalised.
                Eigen::Map<Eigen::Vector3f>(reinterpret_cast<float*>(out)) =
                    matrix.topLeftCorner<3, 3>() * Eigen::Map<const Eigen::Vector3f>(reinterpret_cast<const float*>(in + 12));
                // out has already moved past the position, so out + 12 is byte 24 of the vertex,
                // the same offset as in the source. The step of 20 then completes the 32-byte
                // stride.
                std::memcpy(out + 12, in + 24, 8);
                out += 20;
            }
        }
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kVertexCount);
    state.SetLabel("Eigen mapped vectors");
}
BENCHMARK(BM_TransformVertices_Eigen)->ArgNames({"group"})->Arg(0)->Arg(1);

// ---- Four-bone skinning of position, normal and tangent ----

const int kBoneCount = 64;

// Input for both skinning benchmarks. A vertex is 40 bytes: three floats of position, three of
// normal and four of tangent. The member initialisers draw the bones and then the vertices before
// the constructor body draws the influences; influences[v] belongs to vertex v.
struct SkinningData
{
    std::vector<Matrix4x4f> bones = RandomMatrices(kBoneCount);
    std::vector<uint8_t> vertices = RandomBytes(size_t(kVertexCount) * 40);
    std::vector<BoneInfluence4> influences;
    std::vector<uint8_t> out = std::vector<uint8_t>(size_t(kVertexCount) * 40);

    SkinningData()
    {
        influences.resize(kVertexCount);
        for (BoneInfluence4& influence : influences)
            for (int i = 0; i < 4; ++i)
            {
                // The four weights are drawn independently and need not add up to 1: 0.4, 0.3, 0.1
                // and 0.4 give 1.2. The blend does the same arithmetic either way, but the output
                // is no real pose.
                influence.weight[i] = RandomFloat(0.0f, 0.5f);
                // The remainder keeps each index from 0 to 63, inside the bones array.
                influence.index[i] = int32_t(Random()() % kBoneCount);
            }
    }
};

void BM_SkinVertices4Bones(benchmark::State& state)
{
    SkinningData data;
    SkinVerticesKernel kernel = Kernels(state.range(0)).skinVertices[2][kKernelPositionNormalTangent];
    for (auto _ : state)
    {
        // The end pointer bounds the vertices, and the influences are passed without a length, so
        // there must be one for each vertex.
        kernel(data.bones.data(), data.vertices.data(), data.vertices.data() + data.vertices.size(), data.influences.data(),
               data.out.data());
        benchmark::DoNotOptimize(data.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kVertexCount);
    state.SetLabel(BackendLabel(state.range(0)));
}
BENCHMARK(BM_SkinVertices4Bones)->Arg(0)->Arg(1);

// Eigen offers the pieces, not the kernel: a weighted sum of four matrices, then the products.
void BM_SkinVertices4Bones_Eigen(benchmark::State& state)
{
    SkinningData data;
    for (auto _ : state)
    {
        const float* in = reinterpret_cast<const float*>(data.vertices.data());
        float* out = reinterpret_cast<float*>(data.out.data());
        // Ten floats are the 40 bytes of one vertex, for input and output alike.
        for (int v = 0; v < kVertexCount; ++v, in += 10, out += 10)
        {
            const BoneInfluence4& influence = data.influences[size_t(v)];
            // Declaring s as a Matrix4f and not as auto evaluates the weighted sum once. With auto
            // it would remain an expression, worked out again in each of the three products below.
            Eigen::Matrix4f s = Eigen::Map<const Eigen::Matrix4f>(data.bones[size_t(influence.index[0])].m_Data) * influence.weight[0] +
                                Eigen::Map<const Eigen::Matrix4f>(data.bones[size_t(influence.index[1])].m_Data) * influence.weight[1] +
                                Eigen::Map<const Eigen::Matrix4f>(data.bones[size_t(influence.index[2])].m_Data) * influence.weight[2] +
                                Eigen::Map<const Eigen::Matrix4f>(data.bones[size_t(influence.index[3])].m_Data) * influence.weight[3];
            Eigen::Vector4f point;
            point << Eigen::Map<const Eigen::Vector3f>(in), 1.0f;
            Eigen::Vector3f::Map(out) = (s * point).head<3>();
            Eigen::Vector3f::Map(out + 3) = s.topLeftCorner<3, 3>() * Eigen::Map<const Eigen::Vector3f>(in + 3);
            Eigen::Vector3f::Map(out + 6) = s.topLeftCorner<3, 3>() * Eigen::Map<const Eigen::Vector3f>(in + 6);
            // The tangent's fourth float is no part of the direction, so it is copied and not
            // transformed.
            out[9] = in[9];
        }
        benchmark::DoNotOptimize(data.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kVertexCount);
    state.SetLabel("Eigen blend and products");
}
BENCHMARK(BM_SkinVertices4Bones_Eigen);

// ---- Frustum culling: 100,000 boxes against six planes ----

const int kBoxCount = 100000;

// The same frustum in two forms, plain planes for IntersectAABBFrustum and packed ones for the
// kernels, with the boxes tested against both. packed has room for eight planes of four floats,
// and padded, the count returned by the packing, is what the kernel is given instead of 6.
struct CullingData
{
    Plane planes[6];
    float packed[32];
    int padded;
    std::vector<AABB> boxes;

    CullingData()
    {
        Random().seed(11); // the same boxes for every variant
        // A camera frustum: 60 degrees, aspect 16:9, near 0.3, far 500, looking down -z.
        Matrix4x4f projection;
        projection.SetPerspective(60.0f, 16.0f / 9.0f, 0.3f, 500.0f);
        for (int i = 0; i < 6; ++i)
        {
            // Rows 3 +- row (i / 2) of the projection give the clip planes.
            int row = i / 2;
            // Even planes add the row and odd ones subtract it: i = 0 and 1 give left and right
            // from row 0, 2 and 3 bottom and top from row 1, 4 and 5 near and far from row 2. For
            // example, i = 5 takes row 2 with sign -1, the far plane.
            float sign = (i % 2) ? -1.0f : 1.0f;
            Vector3f n(projection.Get(3, 0) + sign * projection.Get(row, 0), projection.Get(3, 1) + sign * projection.Get(row, 1),
                       projection.Get(3, 2) + sign * projection.Get(row, 2));
            float d = projection.Get(3, 3) + sign * projection.Get(row, 3);
            float length = Magnitude(n);
            // Normal and distance are divided by the same length, so the plane stays where it is
            // and its normal becomes a unit vector.
            planes[i] = Plane(n / length, d / length);
        }
        padded = PackPlanesForSIMD(planes, 6, packed);
        boxes.resize(kBoxCount);
        // The centres reach beyond the frustum on purpose of the test: z runs from -600, past the
        // far plane at 500, to 100, behind the camera, so the planes have boxes to reject as well
        // as to keep.
        for (AABB& box : boxes)
            box = AABB(Vector3f(RandomFloat(-300, 300), RandomFloat(-300, 300), RandomFloat(-600, 100)),
                       Vector3f(RandomFloat(0.5f, 5), RandomFloat(0.5f, 5), RandomFloat(0.5f, 5)));
    }
};

void BM_CullBoxesPackedPlanes(benchmark::State& state)
{
    CullingData data;
    const VectorKernelTable& kernels = Kernels(state.range(0));
    int visible = 0;
    for (auto _ : state)
    {
        // Reset for each pass, so the counter reports the boxes of one pass and not a sum that
        // grows with the iterations.
        visible = 0;
        for (const AABB& box : data.boxes)
        {
            // The kernel takes a box as six floats, centre first and then extent. Building that
            // array is part of the measured time.
            const float centerExtents[6] = {box.m_Center.x, box.m_Center.y, box.m_Center.z, box.m_Extent.x, box.m_Extent.y, box.m_Extent.z};
            visible += kernels.intersectAABBPackedPlanes(centerExtents, data.packed, data.padded);
        }
        benchmark::DoNotOptimize(visible);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBoxCount);
    state.counters["visible"] = visible;
    state.SetLabel(BackendLabel(state.range(0)));
}
BENCHMARK(BM_CullBoxesPackedPlanes)->Arg(0)->Arg(1);

void BM_CullBoxesPlaneAtATime(benchmark::State& state)
{
    CullingData data;
    int visible = 0;
    for (auto _ : state)
    {
        visible = 0;
        for (const AABB& box : data.boxes)
            visible += IntersectAABBFrustum(box, data.planes);
        benchmark::DoNotOptimize(visible);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBoxCount);
    // Every variant reseeds before drawing its boxes, so this count can be compared directly with
    // the one from BM_CullBoxesPackedPlanes.
    state.counters["visible"] = visible;
    state.SetLabel("IntersectAABBFrustum");
}
BENCHMARK(BM_CullBoxesPlaneAtATime);
} // namespace
