// The native kernels (SSE2 or NEON) against the scalar reference, bit for bit, on buffers that end at
// an unmapped page so that any read or write past an array faults; plus the products checked against
// plain arithmetic so that the reference itself is right.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <vector>

#include "Runtime/Core/Math/Plane.h"
#include "Runtime/Core/Math/VectorKernels.h"

namespace
{
// size bytes whose last byte sits right before a PROT_NONE page.
class GuardedBuffer
{
public:
    explicit GuardedBuffer(size_t size) : m_Size(size)
    {
        size_t page = size_t(sysconf(_SC_PAGESIZE));
        // Rounds the size up to whole pages and adds one for the guard. With 4096-byte pages, 448
        // bytes need 8192: the guard starts at 4096 and the data at 3648. Only overruns at the end
        // are sure to fault, since bytes before the data may belong to the same mapped page.
        m_MappedSize = (size + page - 1) / page * page + page;
        m_Mapping = static_cast<uint8_t*>(mmap(nullptr, m_MappedSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        EXPECT_NE(m_Mapping, MAP_FAILED);
        uint8_t* guard = m_Mapping + m_MappedSize - page;
        EXPECT_EQ(mprotect(guard, page, PROT_NONE), 0);
        // The end is what gets aligned, not the start. A 60-byte buffer begins 4 bytes past a
        // 16-byte boundary, so kernels must cope with unaligned pointers here.
        m_Data = guard - size;
    }
    ~GuardedBuffer() { munmap(m_Mapping, m_MappedSize); }
    // Each object owns its mapping. A copy would unmap the same pages a second time.
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;

    uint8_t* data() { return m_Data; }
    uint8_t* end() { return m_Data + m_Size; }
    size_t size() const { return m_Size; }

private:
    // Start of the whole mapping, kept because unmapping needs this address and not the shifted
    // m_Data.
    uint8_t* m_Mapping;
    uint8_t* m_Data;
    size_t m_MappedSize;
    size_t m_Size;
};

std::mt19937& Random()
{
    // The fixed seed makes runs repeatable. The generator is shared by all tests here, so the
    // values a test gets depend on which tests ran before it in the same process.
    static std::mt19937 generator(1234);
    return generator;
}

float RandomFloat(float low = -4.0f, float high = 4.0f)
{
    return std::uniform_real_distribution<float>(low, high)(Random());
}

void FillRandomFloats(uint8_t* bytes, size_t size)
{
    // Writes whole floats only: if the size is not a multiple of 4, the last one to three bytes
    // keep their old contents.
    for (size_t i = 0; i + 4 <= size; i += 4)
    {
        float f = RandomFloat();
        std::memcpy(bytes + i, &f, 4);
    }
}

Matrix4x4f RandomMatrix()
{
    Matrix4x4f m;
    for (float& f : m.m_Data)
        f = RandomFloat();
    return m;
}

// Element (row, column) is the sum over k of a(row, k) * b(k, column), accumulated in double. It
// deliberately shares no code with the kernels, so a mistake common to both of them still shows.
Matrix4x4f NaiveProduct(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f out;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
        {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k)
                sum += double(a.Get(row, k)) * double(b.Get(k, column));
            out.Get(row, column) = float(sum);
        }
    return out;
}

void ExpectSameBits(const void* a, const void* b, size_t size)
{
    // Stricter than comparing floats: 0.0 and -0.0 count as different, while identical NaN
    // patterns count as equal.
    EXPECT_EQ(std::memcmp(a, b, size), 0);
}

const VectorKernelTable& Native()
{
    return GetVectorKernels();
}
const VectorKernelTable& Scalar()
{
    return GetScalarReferenceKernels();
}
} // namespace

TEST(VectorKernels, BackendIsNamed)
{
#if defined(__x86_64__)
    EXPECT_STREQ(GetVectorKernelsBackendName(), "SSE2");
#elif defined(__aarch64__)
    EXPECT_STREQ(GetVectorKernelsBackendName(), "NEON");
#endif
}

TEST(VectorKernels, MatrixProductMatchesPlainArithmeticAndTheScalarReference)
{
    for (int trial = 0; trial < 50; ++trial)
    {
        Matrix4x4f a = RandomMatrix(), b = RandomMatrix();
        Matrix4x4f native, scalar;
        Native().multiplyMatrices(&a, &b, &native);
        Scalar().multiplyMatrices(&a, &b, &scalar);
        ExpectSameBits(&native, &scalar, sizeof(Matrix4x4f));
        // Bit equality only proves that the two kernels agree with each other. This comparison
        // proves that what they agree on is a matrix product.
        EXPECT_TRUE(CompareApproximately(native, NaiveProduct(a, b), 1e-4f));
    }
}

TEST(VectorKernels, MatrixProductMayWriteOverEitherOperand)
{
    Matrix4x4f a = RandomMatrix(), b = RandomMatrix();
    Matrix4x4f expected;
    MultiplyMatrices4x4(&a, &b, &expected);

    Matrix4x4f left = a;
    // The output is also an input, so a kernel that stored part of the result before it had
    // finished reading the operands would spoil the remaining elements.
    MultiplyMatrices4x4(&left, &b, &left);
    ExpectSameBits(&left, &expected, sizeof(Matrix4x4f));
    Matrix4x4f right = b;
    MultiplyMatrices4x4(&a, &right, &right);
    ExpectSameBits(&right, &expected, sizeof(Matrix4x4f));

    // MultiplyInPlace runs the same kernel, also with itself as the right operand.
    Matrix4x4f square = a;
    square.MultiplyInPlace(square);
    Matrix4x4f expectedSquare;
    MultiplyMatrices4x4(&a, &a, &expectedSquare);
    ExpectSameBits(&square, &expectedSquare, sizeof(Matrix4x4f));
}

TEST(VectorKernels, CopyAndTransposeInPlaceAndApart)
{
    // Pointers are used because an initializer list cannot hold references. Both tables have to
    // pass the same checks.
    for (const VectorKernelTable* kernels : {&Native(), &Scalar()})
    {
        Matrix4x4f m = RandomMatrix();
        Matrix4x4f copy;
        kernels->copyMatrix(&m, &copy);
        ExpectSameBits(&copy, &m, sizeof(Matrix4x4f));

        Matrix4x4f transposed;
        kernels->transposeMatrix(&m, &transposed);
        Matrix4x4f inPlace = m;
        kernels->transposeMatrix(&inPlace, &inPlace);
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
            {
                EXPECT_EQ(transposed.Get(row, column), m.Get(column, row));
                EXPECT_EQ(inPlace.Get(row, column), m.Get(column, row));
            }
    }
}

TEST(VectorKernels, MatrixArraysOnGuardedBuffers)
{
    const size_t count = 7;
    const size_t bytes = count * sizeof(Matrix4x4f);
    GuardedBuffer a(bytes), b(bytes), native(bytes), scalar(bytes);
    FillRandomFloats(a.data(), bytes);
    FillRandomFloats(b.data(), bytes);
    auto* ma = reinterpret_cast<Matrix4x4f*>(a.data());
    auto* mb = reinterpret_cast<Matrix4x4f*>(b.data());
    auto* outNative = reinterpret_cast<Matrix4x4f*>(native.data());
    auto* outScalar = reinterpret_cast<Matrix4x4f*>(scalar.data());

    Native().multiplyMatrixArray(ma, mb, outNative, count);
    Scalar().multiplyMatrixArray(ma, mb, outScalar, count);
    // No rounding difference is allowed, so both kernels must carry out equivalent floating-point
    // steps. The loop that follows verifies the values themselves.
    ExpectSameBits(outNative, outScalar, bytes);
    for (size_t i = 0; i < count; ++i)
        EXPECT_TRUE(CompareApproximately(outNative[i], NaiveProduct(ma[i], mb[i]), 1e-4f));

    Matrix4x4f base = RandomMatrix();
    Native().multiplyMatrixArrayWithBase(&base, ma, mb, outNative, count);
    Scalar().multiplyMatrixArrayWithBase(&base, ma, mb, outScalar, count);
    ExpectSameBits(outNative, outScalar, bytes);
}

TEST(VectorKernels, SkinningMatricesInPlaceEqualSeparateProducts)
{
    Matrix4x4f base = RandomMatrix();
    Matrix4x4f bones[3] = {RandomMatrix(), RandomMatrix(), RandomMatrix()};
    Matrix4x4f bindPoses[3] = {RandomMatrix(), RandomMatrix(), RandomMatrix()};
    Matrix4x4f expected[3];
    // The expected products must be computed before the kernel call, because that call overwrites
    // bones with its output.
    for (int i = 0; i < 3; ++i)
    {
        Matrix4x4f left;
        MultiplyMatrices4x4(&base, &bones[i], &left);
        // The grouping is (base * bone) * bindPose. Float products are not associative, so the
        // other grouping could differ in the last bits and fail the bit comparison.
        MultiplyMatrices4x4(&left, &bindPoses[i], &expected[i]);
    }
    MultiplyMatrixArrayWithBase4x4(&base, bones, bindPoses, bones, 3);
    ExpectSameBits(bones, expected, sizeof(expected));
}

namespace
{
struct StridedLayout
{
    // 0 is position only, 1 adds a normal, 2 adds a normal and a tangent.
    int group;
    int extraBytes;
    // Position 12, normal 12, extra bytes, tangent 16. Group 2 with 8 extra bytes gives 12 + 12 +
    // 8 + 16 = 48, with the extra bytes at offset 24 and the tangent at 32. Nothing pads the end
    // of a vertex.
    int stride() const { return 12 + (group >= 1 ? 12 : 0) + extraBytes + (group == 2 ? 16 : 0); }
    int extraOffset() const { return group >= 1 ? 24 : 12; }
    int tangentOffset() const { return extraOffset() + extraBytes; }
    int outputStride() const { return stride(); }
};

void RunStridedKernel(TransformVerticesKernel kernel, const StridedLayout& layout, uint8_t* src, int count,
                      const Matrix4x4f& m, uint8_t* dst)
{
    int stride = layout.stride();
    // The kernel receives an end pointer instead of a count, plus pointers to the first vertex's
    // extra bytes and tangent. In groups 0 and 1 the tangent offset equals the stride, so that
    // pointer does not refer to a tangent.
    kernel(src, src + count * stride, src + layout.extraOffset(), m, dst, stride, src + layout.tangentOffset());
}
} // namespace

// Every one of the eighteen strided kernels, with the vertex fields packed so that the last field of
// the last vertex touches the guard page (a 16-byte load of a 12-byte position would fault).
TEST(VectorKernels, StridedTransformsMatchTheReferenceWithoutOverreach)
{
    const int count = 5;
    for (int group = 0; group < 3; ++group)
    {
        // k counts copied 4-byte units, so the extra bytes run from 0 to 20. Three groups times
        // six sizes make the eighteen kernels.
        for (int k = 0; k < 6; ++k)
        {
            StridedLayout layout{group, 4 * k};
            SCOPED_TRACE(testing::Message() << "group " << group << ", extra bytes " << 4 * k);
            const size_t bytes = size_t(count * layout.stride());
            GuardedBuffer src(bytes), native(bytes), scalar(bytes);
            FillRandomFloats(src.data(), bytes);
            Matrix4x4f m = RandomMatrix();

            TransformVerticesKernel nativeKernel = GetTransformVerticesKernel(group, 4 * k);
            // The public lookup takes bytes while the table is indexed by 4-byte units, so 8 bytes
            // must select entry 2.
            ASSERT_EQ(nativeKernel, Native().transformVertices[group][k]);
            RunStridedKernel(nativeKernel, layout, src.data(), count, m, native.data());
            RunStridedKernel(Scalar().transformVertices[group][k], layout, src.data(), count, m, scalar.data());
            ExpectSameBits(native.data(), scalar.data(), bytes);

            for (int v = 0; v < count; ++v)
            {
                const uint8_t* in = src.data() + v * layout.stride();
                const uint8_t* out = native.data() + v * layout.outputStride();
                Vector3f position, result;
                std::memcpy(&position, in, 12);
                std::memcpy(&result, out, 12);
                // Positions go through MultiplyPoint3 and so include translation. Normals and
                // tangents go through MultiplyVector3, which leaves it out.
                EXPECT_NEAR(Magnitude(result - m.MultiplyPoint3(position)), 0.0f, 1e-4f);
                if (group >= 1)
                {
                    Vector3f normal, normalOut;
                    std::memcpy(&normal, in + 12, 12);
                    std::memcpy(&normalOut, out + 12, 12);
                    EXPECT_NEAR(Magnitude(normalOut - m.MultiplyVector3(normal)), 0.0f, 1e-4f);
                }
                // Extra bytes must come through unchanged, even though they sit between fields
                // that are transformed.
                ExpectSameBits(out + layout.extraOffset(), in + layout.extraOffset(), size_t(layout.extraBytes));
                if (group == 2)
                {
                    Vector4f tangent, tangentOut;
                    std::memcpy(&tangent, in + layout.tangentOffset(), 16);
                    std::memcpy(&tangentOut, out + layout.tangentOffset(), 16);
                    Vector3f expected = m.MultiplyVector3(Vector3f(tangent.x, tangent.y, tangent.z));
                    EXPECT_NEAR(Magnitude(Vector3f(tangentOut.x, tangentOut.y, tangentOut.z) - expected), 0.0f, 1e-4f);
                    // Only x, y and z of the tangent are transformed. The fourth component has to
                    // be copied bit for bit.
                    ExpectSameBits(&tangentOut.w, &tangent.w, 4);
                }
            }
        }
    }
}

TEST(VectorKernels, StridedTransformWithPaddingWritesPackedOutput)
{
    // Stride 32 with normals and 8 copied bytes: position, normal, 8 bytes, 0 of padding; output 32 too.
    const int count = 3, stride = 32;
    std::vector<uint8_t> src(count * stride);
    FillRandomFloats(src.data(), src.size());
    GuardedBuffer dst(count * 32);
    Matrix4x4f m = RandomMatrix();
    // The tangent pointer may be null here because this group has no tangents. Only the
    // destination is guarded, so the test catches writes past the output but not reads past the
    // source.
    GetTransformVerticesKernel(kKernelPositionNormal, 8)(src.data(), src.data() + count * stride, src.data() + 24, m,
                                                         dst.data(), stride, nullptr);
    for (int v = 0; v < count; ++v)
        ExpectSameBits(dst.data() + v * 32 + 24, src.data() + v * stride + 24, 8);

    // No kernel exists for 24 bytes (the largest is 20), for 6 bytes (not a multiple of 4) or for
    // group 3, and each lookup answers with null.
    EXPECT_EQ(GetTransformVerticesKernel(kKernelPosition, 24), nullptr);
    EXPECT_EQ(GetTransformVerticesKernel(kKernelPosition, 6), nullptr);
    EXPECT_EQ(GetTransformVerticesKernel(3, 0), nullptr);
}

TEST(VectorKernels, FlatTransformsTakeNormalAndTangentFromTheMatrix)
{
    const int count = 4;
    // 24 is position 12, colour 4 and 8 copied bytes. Group 1 adds a 12-byte normal, giving 36,
    // and group 2 a 16-byte tangent, giving 52. An input vertex takes 20 bytes: the position and
    // the 8 copied ones.
    const int outputSizes[3] = {24, 36, 52};
    const uint32_t color = 0x80FF4020u;
    for (int group = 0; group < 3; ++group)
    {
        SCOPED_TRACE(group);
        GuardedBuffer src(count * 20), native(size_t(count * outputSizes[group])), scalar(size_t(count * outputSizes[group]));
        FillRandomFloats(src.data(), src.size());
        Matrix4x4f identity;
        identity.SetIdentity();
        // With the identity matrix, positions must come out bit for bit as they went in, and the
        // normal and tangent have values that can be written down.
        GetTransformFlatVerticesKernel(group)(src.data(), src.end(), identity, native.data(), color);
        for (int v = 0; v < count; ++v)
        {
            const uint8_t* in = src.data() + v * 20;
            const uint8_t* out = native.data() + v * outputSizes[group];
            ExpectSameBits(out, in, 12);
            int offset = 12;
            if (group >= 1)
            {
                // The signs of the zeros matter because the bytes are compared: negating the axis
                // (0, 0, 1) yields -0, -0, -1.
                const float normal[3] = {-0.0f, -0.0f, -1.0f};
                ExpectSameBits(out + offset, normal, 12);
                offset += 12;
            }
            ExpectSameBits(out + offset, &color, 4);
            ExpectSameBits(out + offset + 4, in + 12, 8);
            // Steps over the colour (4 bytes) and the copied data (8 bytes) to reach the tangent.
            offset += 12;
            if (group == 2)
            {
                const float tangent[4] = {1.0f, 0.0f, 0.0f, -1.0f};
                ExpectSameBits(out + offset, tangent, 16);
            }
        }

        // The second pass overwrites the native output using a general matrix. The identity alone
        // would hide swapped rows and columns.
        Matrix4x4f m = RandomMatrix();
        Native().transformFlatVertices[group](src.data(), src.end(), m, native.data(), color);
        Scalar().transformFlatVertices[group](src.data(), src.end(), m, scalar.data(), color);
        ExpectSameBits(native.data(), scalar.data(), native.size());
    }
    EXPECT_EQ(GetTransformFlatVerticesKernel(3), nullptr);
}

namespace
{
size_t InfluenceSize(int bones)
{
    return bones == 1 ? sizeof(BoneInfluence1) : bones == 2 ? sizeof(BoneInfluence2) : sizeof(BoneInfluence4);
}

void FillInfluences(uint8_t* data, int bones, int count, int boneCount)
{
    for (int v = 0; v < count; ++v)
    {
        uint8_t* record = data + v * InfluenceSize(bones);
        if (bones == 1)
        {
            // The remainder keeps the index within 0 to boneCount - 1. A larger index would make
            // the kernel read beyond the bone array.
            BoneInfluence1 influence{int32_t(Random()() % boneCount)};
            std::memcpy(record, &influence, sizeof(influence));
            continue;
        }
        float weights[4];
        int32_t indices[4];
        for (int i = 0; i < bones; ++i)
        {
            weights[i] = RandomFloat(0.0f, 1.0f);
            indices[i] = int32_t(Random()() % boneCount);
        }
        // Each record stores all its weights first and then all its indices: for four bones, bytes
        // 0 to 15 and 16 to 31. The weights are not scaled to sum to 1, which is enough for
        // comparing two kernels on equal input.
        std::memcpy(record, weights, 4 * size_t(bones));
        std::memcpy(record + 4 * bones, indices, 4 * size_t(bones));
    }
}
} // namespace

TEST(VectorKernels, SkinningKernelsMatchTheReferenceWithoutOverreach)
{
    const int count = 6, boneCount = 5;
    const int boneCounts[3] = {1, 2, 4};
    // Position 12, with normal 24, with normal and tangent 12 + 12 + 16 = 40.
    const int strides[3] = {12, 24, 40};
    std::vector<Matrix4x4f> bones(boneCount);
    for (Matrix4x4f& bone : bones)
        bone = RandomMatrix();

    for (int b = 0; b < 3; ++b)
    {
        for (int group = 0; group < 3; ++group)
        {
            SCOPED_TRACE(testing::Message() << boneCounts[b] << " bones, group " << group);
            const size_t bytes = size_t(count * strides[group]);
            // The influences are guarded as well, so reading beyond the last record faults just
            // like reading beyond the last vertex.
            GuardedBuffer src(bytes), influences(count * InfluenceSize(boneCounts[b])), native(bytes), scalar(bytes);
            FillRandomFloats(src.data(), bytes);
            FillInfluences(influences.data(), boneCounts[b], count, boneCount);

            SkinVerticesKernel kernel = GetSkinVerticesKernel(boneCounts[b], group >= 1, group == 2);
            // The table's first index is the position in boneCounts, so 1, 2 and 4 bones map to 0,
            // 1 and 2.
            ASSERT_EQ(kernel, Native().skinVertices[b][group]);
            kernel(bones.data(), src.data(), src.end(), influences.data(), native.data());
            Scalar().skinVertices[b][group](bones.data(), src.data(), src.end(), influences.data(), scalar.data());
            ExpectSameBits(native.data(), scalar.data(), bytes);
            if (group == 2)
                for (int v = 0; v < count; ++v)
                    ExpectSameBits(native.data() + v * 40 + 36, src.data() + v * 40 + 36, 4);
        }
    }
    // Tangents without normals, and three bones per vertex, are combinations that have no kernel.
    EXPECT_EQ(GetSkinVerticesKernel(2, false, true), nullptr);
    EXPECT_EQ(GetSkinVerticesKernel(3, true, true), nullptr);
}

TEST(VectorKernels, TwoBoneBlendOfTranslations)
{
    Matrix4x4f bones[2];
    bones[0].SetTranslate(Vector3f(1, 0, 0));
    bones[1].SetTranslate(Vector3f(0, 1, 0));
    BoneInfluence2 influence{{0.25f, 0.75f}, {0, 1}};
    const float vertex[6] = {2, 3, 4, 0, 0, 1};
    float out[6];
    // vertex + 6 points just past the single vertex and serves as the end of the source.
    GetSkinVerticesKernel(2, true, false)(bones, reinterpret_cast<const uint8_t*>(vertex),
                                          reinterpret_cast<const uint8_t*>(vertex + 6), &influence,
                                          reinterpret_cast<uint8_t*>(out));
    // The x position is 0.25 * (2 + 1) + 0.75 * 2 = 2.25, and y is 0.25 * 3 + 0.75 * (4) - 0 =
    // 3.75, as only the second bone moves y. The normal's z stays 1 because translation does not
    // affect directions.
    EXPECT_FLOAT_EQ(out[0], 2.25f);
    EXPECT_FLOAT_EQ(out[1], 3.75f);
    EXPECT_FLOAT_EQ(out[2], 4.0f);
    EXPECT_FLOAT_EQ(out[5], 1.0f);
}

TEST(VectorKernels, PackedPlaneTestsAgreeWithPlaneAtATime)
{
    Plane planes[7];
    for (Plane& plane : planes)
        plane = Plane(Normalize(Vector3f(RandomFloat(), RandomFloat(), RandomFloat())), RandomFloat(-2.0f, 2.0f));
    // These counts are padded to 4, 4, 8 and 8, which covers a lone plane, a full group and partly
    // filled second groups.
    for (int count : {1, 4, 6, 7})
    {
        GuardedBuffer packed(size_t(PackedPlanesFloatCount(count)) * 4);
        float* packedPlanes = reinterpret_cast<float*>(packed.data());
        int padded = PackPlanesForSIMD(planes, count, packedPlanes);
        // Rounds up to a multiple of four: 6 + 3 = 9, and clearing the low two bits leaves 8.
        EXPECT_EQ(padded, (count + 3) & ~3);
        int outside = 0;
        for (int trial = 0; trial < 500; ++trial)
        {
            AABB box(Vector3f(RandomFloat(-6, 6), RandomFloat(-6, 6), RandomFloat(-6, 6)),
                     Vector3f(RandomFloat(0, 1), RandomFloat(0, 1), RandomFloat(0, 1)));
            bool expected = IntersectAABBPlanes(box, planes, count);
            outside += !expected;
            EXPECT_EQ(IntersectAABBPackedPlanes(box, packedPlanes, padded), expected);
            // The raw kernel takes six floats, the centre followed by the extents.
            const float centerExtents[6] = {box.m_Center.x, box.m_Center.y, box.m_Center.z,
                                            box.m_Extent.x, box.m_Extent.y, box.m_Extent.z};
            EXPECT_EQ(Scalar().intersectAABBPackedPlanes(centerExtents, packedPlanes, padded), expected);

            const float sphere[4] = {box.m_Center.x, box.m_Center.y, box.m_Center.z, box.m_Extent.x};
            bool sphereInside = true;
            for (int i = 0; i < count; ++i)
                sphereInside &= !(planes[i].GetDistanceToPoint(box.m_Center) < -sphere[3]);
            EXPECT_EQ(IntersectSpherePackedPlanes(sphere, packedPlanes, padded), sphereInside);
            EXPECT_EQ(Scalar().intersectSpherePackedPlanes(sphere, packedPlanes, padded), sphereInside);
        }
        // Without at least one rejected box, a test that always answered true would pass
        // unnoticed.
        EXPECT_GT(outside, 0);
    }
}

TEST(VectorKernels, PackingSixPlanesRepeatsTheLast)
{
    Plane planes[6];
    for (int i = 0; i < 6; ++i)
        planes[i] = Plane(float(i), float(10 + i), float(20 + i), float(30 + i));
    // Two groups of four planes, 16 floats each.
    float packed[32];
    ASSERT_EQ(PackPlanesForSIMD(planes, 6, packed), 8);
    // A group holds four x, four y, four z and then four d values. The second group starts at 16
    // and its d values at 16 + 12 = 28. Planes 4 and 5 come first, then plane 5 fills the two
    // spare slots; repeating a plane cannot change the outcome of a test against all of them.
    const float secondGroupX[4] = {4, 5, 5, 5};
    const float secondGroupD[4] = {34, 35, 35, 35};
    ExpectSameBits(packed + 16, secondGroupX, 16);
    ExpectSameBits(packed + 28, secondGroupD, 16);
}
