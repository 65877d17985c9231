#pragma once
// Private to the math library: the kernels of VectorKernels.h written once over a backend of Simd.h.
// VectorKernels.cpp instantiates them with the native backend, VectorKernelsScalar.cpp with the
// scalar one. Keep every sum in the order the public header states: the two builds are compared bit
// for bit.
#include <cstring>
#include <type_traits>
#include <utility>

#include "Runtime/Core/Math/Simd.h"
#include "Runtime/Core/Math/VectorKernels.h"

namespace vector_kernels_detail
{

template <class B>
struct Kernels
{
    typedef typename B::float4 float4;

    struct Columns
    {
        float4 c0, c1, c2, c3;
    };

    ZENTU_SIMD_INLINE static Columns LoadColumns(const float* m)
    {
        return Columns{B::Load(m), B::Load(m + 4), B::Load(m + 8), B::Load(m + 12)};
    }
    ZENTU_SIMD_INLINE static void StoreColumns(float* m, const Columns& c)
    {
        B::Store(m, c.c0);
        B::Store(m + 4, c.c1);
        B::Store(m + 8, c.c2);
        B::Store(m + 12, c.c3);
    }

    // a.c0 * v.x + a.c1 * v.y + a.c2 * v.z, in that order.
    ZENTU_SIMD_INLINE static float4 Rotate(const Columns& a, float4 v)
    {
        float4 r = B::Mul(a.c0, B::template Broadcast<0>(v));
        r = B::Add(r, B::Mul(a.c1, B::template Broadcast<1>(v)));
        return B::Add(r, B::Mul(a.c2, B::template Broadcast<2>(v)));
    }
    // One column of a product: the rotation part plus a.c3 * v.w.
    ZENTU_SIMD_INLINE static float4 ProductColumn(const Columns& a, float4 v)
    {
        return B::Add(Rotate(a, v), B::Mul(a.c3, B::template Broadcast<3>(v)));
    }
    ZENTU_SIMD_INLINE static Columns Product(const Columns& a, const Columns& b)
    {
        return Columns{ProductColumn(a, b.c0), ProductColumn(a, b.c1), ProductColumn(a, b.c2), ProductColumn(a, b.c3)};
    }
    // The strided and flat transforms start from the translation: ((c3 + c0 x) + c1 y) + c2 z.
    ZENTU_SIMD_INLINE static float4 TransformPointFromTranslation(const Columns& m, float4 p)
    {
        float4 r = B::Add(m.c3, B::Mul(m.c0, B::template Broadcast<0>(p)));
        r = B::Add(r, B::Mul(m.c1, B::template Broadcast<1>(p)));
        return B::Add(r, B::Mul(m.c2, B::template Broadcast<2>(p)));
    }

    // Every vertex but the last reads and writes its three-float fields as whole vectors (Exact false):
    // the four bytes beyond a field belong to the same interleaved buffer, and on output they are the
    // start of the next field, written afterwards. The fourth lane is never used. The last vertex
    // (Exact true) touches exactly its own bytes, so no kernel reaches past its arrays.
    template <bool Exact>
    ZENTU_SIMD_INLINE static float4 LoadVector3(const float* p)
    {
        if constexpr (Exact || !B::kWholeVectorFields)
            return B::Load3(p);
        else
            return B::Load(p);
    }
    template <bool Exact>
    ZENTU_SIMD_INLINE static void StoreVector3(uint8_t* p, float4 v)
    {
        if constexpr (Exact || !B::kWholeVectorFields)
            B::Store3(reinterpret_cast<float*>(p), v);
        else
            B::Store(reinterpret_cast<float*>(p), v);
    }

    // ---- Matrices ----

    static void CopyMatrix(const Matrix4x4f* src, Matrix4x4f* dst) { StoreColumns(dst->m_Data, LoadColumns(src->m_Data)); }

    static void TransposeMatrix(const Matrix4x4f* src, Matrix4x4f* dst)
    {
        Columns c = LoadColumns(src->m_Data);
        B::Transpose(c.c0, c.c1, c.c2, c.c3);
        StoreColumns(dst->m_Data, c);
    }

    static void MultiplyMatrices(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out)
    {
        // Both operands are in registers before the first store: out may be a or b.
        StoreColumns(out->m_Data, Product(LoadColumns(a->m_Data), LoadColumns(b->m_Data)));
    }

    static void MultiplyMatrixArray(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
            StoreColumns(out[i].m_Data, Product(LoadColumns(a[i].m_Data), LoadColumns(b[i].m_Data)));
    }

    static void MultiplyMatrixArrayWithBase(const Matrix4x4f* base, const Matrix4x4f* a, const Matrix4x4f* b,
                                            Matrix4x4f* out, size_t count)
    {
        Columns baseColumns = LoadColumns(base->m_Data);
        for (size_t i = 0; i < count; ++i)
        {
            Columns left = Product(baseColumns, LoadColumns(a[i].m_Data));
            StoreColumns(out[i].m_Data, Product(left, LoadColumns(b[i].m_Data)));
        }
    }

    // ---- Strided vertex transforms ----

    template <int Group, int ExtraBytes>
    static void TransformVertices(const uint8_t* src, const uint8_t* srcEnd, const uint8_t* extra, const Matrix4x4f& matrix,
                                  uint8_t* dst, int stride, const uint8_t* tangents)
    {
        const Columns m = LoadColumns(matrix.m_Data);
        auto vertex = [&]<bool Exact>() __attribute__((always_inline)) {
            const float* position = reinterpret_cast<const float*>(src);
            StoreVector3<Exact>(dst, TransformPointFromTranslation(m, LoadVector3<Exact>(position)));
            dst += 12;
            if constexpr (Group >= kKernelPositionNormal)
            {
                StoreVector3<Exact>(dst, Rotate(m, LoadVector3<Exact>(position + 3)));
                dst += 12;
            }
            if constexpr (ExtraBytes > 0)
            {
                std::memcpy(dst, extra, ExtraBytes);
                dst += ExtraBytes;
                extra += stride;
            }
            if constexpr (Group == kKernelPositionNormalTangent)
            {
                StoreTangent(m, tangents, dst);
                dst += 16;
                tangents += stride;
            }
            src += stride;
        };
        const uint8_t* const last = srcEnd - stride;
        while (src != last)
            vertex.template operator()<false>();
        vertex.template operator()<true>();
    }

    // The tangent slot is a whole vector: its fourth float, the handedness sign, is copied over the
    // product's fourth lane bit for bit.
    ZENTU_SIMD_INLINE static void StoreTangent(const Columns& m, const uint8_t* tangent, uint8_t* dst)
    {
        B::Store(reinterpret_cast<float*>(dst), Rotate(m, B::Load(reinterpret_cast<const float*>(tangent))));
        std::memcpy(dst + 12, tangent + 12, 4);
    }

    // ---- Flat vertex transforms ----

    template <int Group>
    static void TransformFlatVertices(const uint8_t* src, const uint8_t* srcEnd, const Matrix4x4f& matrix, uint8_t* dst,
                                      uint32_t packedColor)
    {
        const Columns m = LoadColumns(matrix.m_Data);
        const float normal[3] = {-matrix.m_Data[8], -matrix.m_Data[9], -matrix.m_Data[10]};
        const float tangent[4] = {matrix.m_Data[0], matrix.m_Data[1], matrix.m_Data[2], -1.0f};
        do
        {
            // A source vertex is 20 bytes and the position is followed by more of the vertex on both
            // sides, so whole-vector loads and stores stay inside the arrays.
            B::Store(reinterpret_cast<float*>(dst), TransformPointFromTranslation(m, B::Load(reinterpret_cast<const float*>(src))));
            dst += 12;
            if constexpr (Group >= kKernelPositionNormal)
            {
                std::memcpy(dst, normal, 12);
                dst += 12;
            }
            std::memcpy(dst, &packedColor, 4);
            std::memcpy(dst + 4, src + 12, 8);
            dst += 12;
            if constexpr (Group == kKernelPositionNormalTangent)
            {
                std::memcpy(dst, tangent, 16);
                dst += 16;
            }
            src += 20;
        } while (src != srcEnd);
    }

    // ---- Skinning ----

    ZENTU_SIMD_INLINE static Columns Weighted(const Columns& bone, float4 weight)
    {
        return Columns{B::Mul(bone.c0, weight), B::Mul(bone.c1, weight), B::Mul(bone.c2, weight), B::Mul(bone.c3, weight)};
    }
    ZENTU_SIMD_INLINE static Columns Sum(const Columns& a, const Columns& b)
    {
        return Columns{B::Add(a.c0, b.c0), B::Add(a.c1, b.c1), B::Add(a.c2, b.c2), B::Add(a.c3, b.c3)};
    }

    template <int Bones>
    ZENTU_SIMD_INLINE static Columns BlendBones(const Matrix4x4f* bones, const uint8_t* influence)
    {
        if constexpr (Bones == 1)
        {
            BoneInfluence1 record;
            std::memcpy(&record, influence, sizeof(record));
            return LoadColumns(bones[record.index].m_Data);
        }
        else
        {
            typedef std::conditional_t<Bones == 2, BoneInfluence2, BoneInfluence4> Record;
            Record record;
            std::memcpy(&record, influence, sizeof(record));
            Columns s = Weighted(LoadColumns(bones[record.index[0]].m_Data), B::Splat(record.weight[0]));
            for (int i = 1; i < Bones; ++i)
                s = Sum(s, Weighted(LoadColumns(bones[record.index[i]].m_Data), B::Splat(record.weight[i])));
            return s;
        }
    }

    template <int Bones, int Group>
    static void SkinVertices(const Matrix4x4f* bones, const uint8_t* src, const uint8_t* srcEnd, const void* influences,
                             uint8_t* dst)
    {
        constexpr size_t kRecordSize = Bones == 1 ? sizeof(BoneInfluence1) : Bones == 2 ? sizeof(BoneInfluence2) : sizeof(BoneInfluence4);
        constexpr int kStride = 12 + (Group >= kKernelPositionNormal ? 12 : 0) + (Group == kKernelPositionNormalTangent ? 16 : 0);
        const uint8_t* influence = static_cast<const uint8_t*>(influences);
        auto vertex = [&]<bool Exact>() __attribute__((always_inline)) {
            const Columns s = BlendBones<Bones>(bones, influence);
            const float* position = reinterpret_cast<const float*>(src);
            // Skinning sums in column order with the translation last: ((c0 x + c1 y) + c2 z) + c3.
            StoreVector3<Exact>(dst, B::Add(Rotate(s, LoadVector3<Exact>(position)), s.c3));
            if constexpr (Group >= kKernelPositionNormal)
                StoreVector3<Exact>(dst + 12, Rotate(s, LoadVector3<Exact>(position + 3)));
            if constexpr (Group == kKernelPositionNormalTangent)
                StoreTangent(s, src + 24, dst + 24);
            src += kStride;
            dst += kStride;
            influence += kRecordSize;
        };
        const uint8_t* const last = srcEnd - kStride;
        while (src != last)
            vertex.template operator()<false>();
        vertex.template operator()<true>();
    }

    // ---- Packed plane tests ----

    // centerExtents: centre x, y, z, extents x, y, z. Outside a plane when n.c + d + |n|.e < 0.
    static bool IntersectAABBPackedPlanes(const float* centerExtents, const float* packedPlanes, int paddedCount)
    {
        const float4 cx = B::Splat(centerExtents[0]), cy = B::Splat(centerExtents[1]), cz = B::Splat(centerExtents[2]);
        const float4 ex = B::Splat(centerExtents[3]), ey = B::Splat(centerExtents[4]), ez = B::Splat(centerExtents[5]);
        const float4 zero = B::Splat(0.0f);
        for (int i = 0; i < paddedCount; i += 4, packedPlanes += 16)
        {
            float4 nx = B::Load(packedPlanes), ny = B::Load(packedPlanes + 4), nz = B::Load(packedPlanes + 8);
            float4 d = B::Load(packedPlanes + 12);
            float4 distance = B::Add(B::Add(B::Add(B::Mul(nx, cx), B::Mul(ny, cy)), B::Mul(nz, cz)), d);
            float4 radius = B::Add(B::Add(B::Mul(B::Abs(nx), ex), B::Mul(B::Abs(ny), ey)), B::Mul(B::Abs(nz), ez));
            if (B::LessMask(B::Add(distance, radius), zero))
                return false;
        }
        return true;
    }

    // sphere: centre x, y, z and radius. Outside a plane when n.c + d < -radius.
    static bool IntersectSpherePackedPlanes(const float* sphere, const float* packedPlanes, int paddedCount)
    {
        const float4 cx = B::Splat(sphere[0]), cy = B::Splat(sphere[1]), cz = B::Splat(sphere[2]);
        const float4 negativeRadius = B::Splat(-sphere[3]);
        for (int i = 0; i < paddedCount; i += 4, packedPlanes += 16)
        {
            float4 nx = B::Load(packedPlanes), ny = B::Load(packedPlanes + 4), nz = B::Load(packedPlanes + 8);
            float4 d = B::Load(packedPlanes + 12);
            float4 distance = B::Add(B::Add(B::Add(B::Mul(nx, cx), B::Mul(ny, cy)), B::Mul(nz, cz)), d);
            if (B::LessMask(distance, negativeRadius))
                return false;
        }
        return true;
    }

    // ---- The table ----

    template <int Group, size_t... K>
    static constexpr std::array<TransformVerticesKernel, 6> TransformGroup(std::index_sequence<K...>)
    {
        return {&TransformVertices<Group, int(K) * 4>...};
    }
    template <int Bones>
    static constexpr std::array<SkinVerticesKernel, 3> SkinGroup()
    {
        return {&SkinVertices<Bones, kKernelPosition>, &SkinVertices<Bones, kKernelPositionNormal>,
                &SkinVertices<Bones, kKernelPositionNormalTangent>};
    }

    static constexpr VectorKernelTable MakeTable()
    {
        return VectorKernelTable{
            &CopyMatrix,
            &TransposeMatrix,
            &MultiplyMatrices,
            &MultiplyMatrixArray,
            &MultiplyMatrixArrayWithBase,
            {TransformGroup<kKernelPosition>(std::make_index_sequence<6>()),
             TransformGroup<kKernelPositionNormal>(std::make_index_sequence<6>()),
             TransformGroup<kKernelPositionNormalTangent>(std::make_index_sequence<6>())},
            {&TransformFlatVertices<kKernelPosition>, &TransformFlatVertices<kKernelPositionNormal>,
             &TransformFlatVertices<kKernelPositionNormalTangent>},
            {SkinGroup<1>(), SkinGroup<2>(), SkinGroup<4>()},
            &IntersectAABBPackedPlanes,
            &IntersectSpherePackedPlanes,
        };
    }
};

} // namespace vector_kernels_detail
