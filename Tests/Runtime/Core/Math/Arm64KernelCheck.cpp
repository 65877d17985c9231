// Built for arm64 and run under user-mode emulation (see CMakeLists.txt): every kernel of the NEON
// build against the scalar reference, bit for bit, so the arm64 backend is tested on an x86-64 CI
// machine too. A plain program (no test framework: that would need an arm64 build of it); the exit
// status is the number of mismatching kernels.
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "Runtime/Core/Math/Plane.h"
#include "Runtime/Core/Math/VectorKernels.h"

namespace
{
// The fixed seed makes each run draw the same inputs, so a reported mismatch can be reproduced.
// All helpers draw from this one generator, so an added draw shifts the data of every check after
// it.
std::mt19937 s_Random(5);

float RandomFloat()
{
    return std::uniform_real_distribution<float>(-3.0f, 3.0f)(s_Random);
}

// Fills the buffer with floats from -3 to 3 instead of raw random bits, which keeps NaNs and
// infinities out of the comparison. Only whole groups of four bytes are written; a remainder of
// one to three bytes would stay zero.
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

int s_Failures = 0;

// A mismatch is printed and counted without ending the run, so one run lists every failing
// combination. The two numbers only label the variant in the output.
void Check(bool same, const char* kernel, int a = 0, int b = 0)
{
    if (!same)
    {
        std::printf("mismatch: %s %d %d\n", kernel, a, b);
        ++s_Failures;
    }
}
} // namespace

int main()
{
    const VectorKernelTable& native = GetVectorKernels();
    const VectorKernelTable& scalar = GetScalarReferenceKernels();
    std::printf("backend %s\n", GetVectorKernelsBackendName());

    // Nine matrices of 64 bytes make 576 bytes per input. Later sections reuse them: ma[2] and
    // ma[3] as vertex transforms, and all nine as the bones for skinning.
    const size_t count = 9;
    std::vector<uint8_t> a = RandomBytes(count * 64), b = RandomBytes(count * 64);
    const auto* ma = reinterpret_cast<const Matrix4x4f*>(a.data());
    const auto* mb = reinterpret_cast<const Matrix4x4f*>(b.data());
    std::vector<Matrix4x4f> out1(count), out2(count);
    native.multiplyMatrixArray(ma, mb, out1.data(), count);
    scalar.multiplyMatrixArray(ma, mb, out2.data(), count);
    // Comparing bytes is stricter than comparing floats: 0.0 and -0.0 count as different here.
    Check(std::memcmp(out1.data(), out2.data(), count * 64) == 0, "multiplyMatrixArray");
    native.multiplyMatrixArrayWithBase(ma, ma, mb, out1.data(), count);
    scalar.multiplyMatrixArrayWithBase(ma, ma, mb, out2.data(), count);
    Check(std::memcmp(out1.data(), out2.data(), count * 64) == 0, "multiplyMatrixArrayWithBase");
    native.transposeMatrix(ma, out1.data());
    scalar.transposeMatrix(ma, out2.data());
    Check(std::memcmp(out1.data(), out2.data(), 64) == 0, "transposeMatrix");

    const int vertices = 7;
    for (int group = 0; group < 3; ++group)
        for (int k = 0; k < 6; ++k)
        {
            int extraOffset = group ? 24 : 12;
            // Group 0 has 12 bytes before the extra data, groups 1 and 2 have 24, and k adds 4
            // bytes each. Group 2 ends with 16 more, so group 2 with k = 5 gives 24 + 20 + 16 = 60
            // bytes per vertex.
            int stride = extraOffset + 4 * k + (group == 2 ? 16 : 0);
            std::vector<uint8_t> src = RandomBytes(size_t(stride * vertices)), d1(src.size()), d2(src.size());
            const uint8_t* end = src.data() + src.size();
            // In groups 0 and 1 this offset equals the stride, so the pointer lands on the second
            // vertex; only group 2 has 16 bytes of its own there.
            const uint8_t* tangents = src.data() + extraOffset + 4 * k;
            native.transformVertices[group][k](src.data(), end, src.data() + extraOffset, ma[2], d1.data(), stride, tangents);
            scalar.transformVertices[group][k](src.data(), end, src.data() + extraOffset, ma[2], d2.data(), stride, tangents);
            // Both outputs start zeroed and are compared whole, so a byte written by only one
            // backend shows up unless it is zero.
            Check(d1 == d2, "transformVertices", group, k);
        }

    // Bytes written per vertex by each group. The input is 20 bytes per vertex, so the five
    // vertices read 100 bytes and write 120, 180 or 260.
    const int flatSizes[3] = {24, 36, 52};
    for (int group = 0; group < 3; ++group)
    {
        std::vector<uint8_t> src = RandomBytes(20 * 5), d1(size_t(flatSizes[group] * 5)), d2(d1.size());
        // The four bytes of the last argument all differ, so a backend that stored them in another
        // order would be caught.
        native.transformFlatVertices[group](src.data(), src.data() + src.size(), ma[3], d1.data(), 0x12345678u);
        scalar.transformFlatVertices[group](src.data(), src.data() + src.size(), ma[3], d2.data(), 0x12345678u);
        Check(d1 == d2, "transformFlatVertices", group);
    }

    const int bonesPerVertex[3] = {1, 2, 4};
    const int skinStrides[3] = {12, 24, 40};
    for (int bones = 0; bones < 3; ++bones)
        for (int group = 0; group < 3; ++group)
        {
            const int skinned = 6;
            std::vector<uint8_t> src = RandomBytes(size_t(skinStrides[group] * skinned)), d1(src.size()), d2(src.size());
            // Weights then indices, bonesPerVertex of each (indices only for one bone).
            const int n = bonesPerVertex[bones];
            // One bone needs only a 4-byte index; otherwise each bone takes 4 bytes of weight and
            // 4 of index. Two bones give 16 bytes per vertex, four give 32.
            std::vector<uint8_t> influences(size_t(skinned) * (n == 1 ? 4 : 8 * n));
            uint8_t* record = influences.data();
            for (int v = 0; v < skinned; ++v)
            {
                if (n > 1)
                    for (int i = 0; i < n; ++i, record += 4)
                    {
                        // The weights may be negative and do not add up to one. That is enough
                        // here, since only equality between the two backends is checked.
                        float weight = RandomFloat();
                        std::memcpy(record, &weight, 4);
                    }
                for (int i = 0; i < n; ++i, record += 4)
                {
                    // The remainder keeps each index within the nine matrices at ma; a larger one
                    // would read past the array.
                    int32_t index = int32_t(s_Random() % count);
                    std::memcpy(record, &index, 4);
                }
            }
            native.skinVertices[bones][group](ma, src.data(), src.data() + src.size(), influences.data(), d1.data());
            scalar.skinVertices[bones][group](ma, src.data(), src.data() + src.size(), influences.data(), d2.data());
            Check(d1 == d2, "skinVertices", n, group);
        }

    Plane planes[6];
    for (Plane& plane : planes)
        plane = Plane(Normalize(Vector3f(RandomFloat(), RandomFloat(), RandomFloat())), RandomFloat());
    // Room for eight planes of four floats, so the six leave space for two of padding. The kernels
    // get the returned count, not 6.
    float packed[32];
    int padded = PackPlanesForSIMD(planes, 6, packed);
    for (int trial = 0; trial < 2000; ++trial)
    {
        // The first three values run from -3 to 3, the last three from 0 to 6, so the half-sizes
        // are never negative.
        const float box[6] = {RandomFloat(), RandomFloat(), RandomFloat(), RandomFloat() + 3, RandomFloat() + 3, RandomFloat() + 3};
        Check(native.intersectAABBPackedPlanes(box, packed, padded) == scalar.intersectAABBPackedPlanes(box, packed, padded),
              "intersectAABBPackedPlanes", trial);
        Check(native.intersectSpherePackedPlanes(box, packed, padded) == scalar.intersectSpherePackedPlanes(box, packed, padded),
              "intersectSpherePackedPlanes", trial);
    }

    std::printf("%d failed\n", s_Failures);
    return s_Failures;
}
