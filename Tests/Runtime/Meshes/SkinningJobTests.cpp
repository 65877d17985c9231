/*
 * Checks the skinning kernels and the job built on them against hand-computed or cross-computed
 * results. The fixture builds a deterministic vertex stream, four bone matrices and influence
 * tables, then hands out records that point into its own vectors. Kernel tests run such records
 * through the vector or the portable path and compare the output floats. The later tests allocate
 * a job record instead, fill it by hand and pass it to the blend-and-skin step or to the job entry
 * point. Those records must be released once: by Free, or by Execute, which takes them over.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Core/Math/VectorKernels.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/Meshes/BlendShapeData.h"
#include "Runtime/Meshes/SkinningJob.h"

namespace
{
// Fills the matrix with repeatable values from -0.4 to 0.6 that differ per bone, so picking the
// wrong bone changes the result. For bone 0, element 1 is 0.1 * (7 % 11) - 0.4 = 0.3.
Matrix4x4f BoneMatrix(int i)
{
    Matrix4x4f m;
    for (int k = 0; k < 16; ++k)
        m.m_Data[k] = 0.1f * float((k * 7 + i * 3) % 11) - 0.4f;
    // Overrides the pattern so the corner element is 1 in each bone matrix, and therefore also in
    // a blend whose weights sum to 1.
    m.m_Data[15] = 1.0f;
    return m;
}

// A packed skin stream (position, [normal], [tangent]) of count vertices with influences on four
// bones, and records that skin it.
struct SkinFixture
{
    SkinFixture(int count, int bones, bool normals, bool tangents)
        : count(count), bones(bones), normals(normals), tangents(tangents)
    {
        // Bytes per vertex: 12 for the position, 12 for a normal, 16 for a four-float tangent. All
        // three give 40, a position with a tangent gives 28.
        stride = 12 + (normals ? 12 : 0) + (tangents ? 16 : 0);
        source.resize(size_t(count) * size_t(stride) / 4);
        // Cycles through 13 multiples of 0.25 from -1.5 to 1.5, which floats hold exactly. The
        // cycle length shares no factor with the stride in floats (3, 6, 7 or 10), so neighbouring
        // vertices get different data.
        for (size_t i = 0; i < source.size(); ++i)
            source[i] = 0.25f * float(int(i % 13) - 6);
        for (int b = 0; b < 4; ++b)
            matrices.push_back(BoneMatrix(b));
        for (int v = 0; v < count; ++v)
        {
            // Bones rotate with the vertex index and the weights are unequal, so swapped bones or
            // weights show up. Vertex 2 takes bones 2, 3, 0, 1 with weights 0.4, 0.3, 0.2, 0.1.
            influences4.push_back(BoneInfluence4{{0.4f, 0.3f, 0.2f, 0.1f}, {v % 4, (v + 1) % 4, (v + 2) % 4, (v + 3) % 4}});
            influences2.push_back(BoneInfluence2{{0.75f, 0.25f}, {(v + 1) % 4, v % 4}});
            influences1.push_back(BoneInfluence1{(v + 3) % 4});
        }
    }

    // Skins the whole stream into a fresh buffer and returns it without the guard floats. If the
    // vector kernel declines the record by returning false, the portable one does the work, so the
    // caller gets a result either way.
    std::vector<float> Skin(bool vector)
    {
        // Four extra floats follow the last vertex; the final one must still be 777 after
        // skinning.
        std::vector<float> destination(source.size() + 4, 777.0f);
        SkinningJob record = Record(destination.data());
        if (!vector || !SkinVerticesNEON(record))
            SkinVerticesGeneric(record);
        EXPECT_EQ(destination.back(), 777.0f) << "write past the last vertex";
        destination.resize(source.size());
        return destination;
    }

    // The record borrows the fixture's vectors and the given destination, so both must outlive its
    // use. It reads the fields at call time, which lets a test change the source, count or
    // influences between runs.
    SkinningJob Record(float* destination)
    {
        SkinningJob record{};
        record.bonesPerVertex = bones;
        // The pointer is untyped, so the table chosen here has to agree with bonesPerVertex; a
        // mismatch would make the kernel read entries of the wrong size.
        record.influences = bones == 1 ? static_cast<const void*>(influences1.data())
                            : bones == 2 ? static_cast<const void*>(influences2.data())
                                         : static_cast<const void*>(influences4.data());
        record.boneCount = 4;
        record.source = reinterpret_cast<const uint8_t*>(source.data());
        record.destination = reinterpret_cast<uint8_t*>(destination);
        record.sourceStride = record.destinationStride = stride;
        record.normalOffset = 12;
        // Tangents follow the normal when there is one (12 + 12 = 24), otherwise they directly
        // follow the position at 12.
        record.tangentOffset = normals ? 24 : 12;
        record.hasNormals = normals;
        record.hasTangents = tangents;
        record.vertexCount = count;
        record.matrices = matrices.data();
        return record;
    }

    int count, bones;
    bool normals, tangents;
    int stride;
    std::vector<float> source;
    std::vector<Matrix4x4f> matrices;
    std::vector<BoneInfluence4> influences4;
    std::vector<BoneInfluence2> influences2;
    std::vector<BoneInfluence1> influences1;
};
} // namespace

TEST(SkinningJob, VectorKernelsMatchThePortableOnesBitForBit)
{
    for (int bones : {1, 2, 4})
        for (int count : {1, 2, 7})
            for (int group = 0; group < 3; ++group)
            {
                // Group 0 is positions, 1 adds normals, 2 adds tangents as well. Tangents without
                // normals are left out because the vector kernel refuses that layout.
                SkinFixture fixture(count, bones, group >= 1, group == 2);
                const std::vector<float> vector = fixture.Skin(true);
                const std::vector<float> portable = fixture.Skin(false);
                // Compares bytes rather than values, so even a last-bit rounding difference or a
                // zero of the other sign fails.
                ASSERT_EQ(0, std::memcmp(vector.data(), portable.data(), vector.size() * 4))
                    << bones << " bones, " << count << " vertices, group " << group;
            }
}

TEST(SkinningJob, PortableKernelBlendsWeightedBoneMatrices)
{
    SkinFixture fixture(1, 2, true, false);
    const std::vector<float> out = fixture.Skin(false);
    Matrix4x4f blended;
    // Vertex 0 in the two-bone table has bone 1 at 0.75 and bone 0 at 0.25. Normals go through the
    // same blend without translation, and the expected value is not renormalized.
    for (int k = 0; k < 16; ++k)
        blended.m_Data[k] = 0.75f * fixture.matrices[1].m_Data[k] + 0.25f * fixture.matrices[0].m_Data[k];
    const Vector3f p = blended.MultiplyPoint3(Vector3f(fixture.source[0], fixture.source[1], fixture.source[2]));
    const Vector3f n = blended.MultiplyVector3(Vector3f(fixture.source[3], fixture.source[4], fixture.source[5]));
    EXPECT_NEAR(out[0], p.x, 1e-5f);
    EXPECT_NEAR(out[1], p.y, 1e-5f);
    EXPECT_NEAR(out[2], p.z, 1e-5f);
    EXPECT_NEAR(out[3], n.x, 1e-5f);
    EXPECT_NEAR(out[5], n.z, 1e-5f);
}

TEST(SkinningJob, TangentsWithoutNormalsKeepTheSourceTangent)
{
    for (int count : {1, 3})
    {
        SkinFixture fixture(count, 4, false, true);
        std::vector<float> destination(fixture.source.size(), 777.0f);
        SkinningJob record = fixture.Record(destination.data());
        EXPECT_FALSE(SkinVerticesNEON(record));
        SkinVerticesGeneric(record);
        // Serves as the reference for positions: the loop below reloads it with one vertex at a
        // time, since its stride is 12 while the tested stream has 28.
        SkinFixture positionsOnly(count, 4, false, false);
        for (int v = 0; v < count; ++v)
        {
            const float* vertex = destination.data() + v * 7;
            const float* from = fixture.source.data() + v * 7;
            positionsOnly.source.assign(from, from + 3);
            positionsOnly.count = 1;
            // The influence has to move along with the vertex, as the one-vertex run reads entry
            // 0, which would otherwise always be vertex 0's bones.
            positionsOnly.influences4.assign(fixture.influences4.begin() + v, fixture.influences4.begin() + v + 1);
            const std::vector<float> position = positionsOnly.Skin(false);
            EXPECT_EQ(0, std::memcmp(vertex, position.data(), 12)) << "vertex " << v;
            EXPECT_EQ(0, std::memcmp(vertex + 3, from + 3, 16)) << "vertex " << v;
        }
    }
}

TEST(SkinningJob, RecordWithoutBonesOrShapesCopiesOrOrientsPositions)
{
    const float source[6] = {1, 2, 3, 0, 1, 0}; // position, normal
    // Even with no bones and no shapes, the allocation provides one matrix for orienting the
    // positions.
    SkinningJob* record = SkinningJob::Allocate(0, 0);
    ASSERT_NE(record->matrices, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(record) % 64, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(record->matrices) % 16, 0u);
    float destination[6];
    record->source = reinterpret_cast<const uint8_t*>(source);
    record->destination = reinterpret_cast<uint8_t*>(destination);
    record->sourceStride = record->destinationStride = 24;
    record->hasNormals = true;
    record->normalOffset = 12;
    record->vertexCount = 1;
    // A shallow copy lets the null-matrix case, a plain copy of the vertex, run while the original
    // keeps its matrix for the second half. Only the original is freed.
    SkinningJob copy = *record;
    copy.matrices = nullptr;
    ApplyBlendShapesAndSkin(copy);
    EXPECT_EQ(0, std::memcmp(destination, source, sizeof(source)));

    // Scale 2 and a translation that must not apply.
    record->matrices->SetIdentity();
    record->matrices->m_Data[0] = record->matrices->m_Data[5] = record->matrices->m_Data[10] = 2.0f;
    // Element 12 is the x translation. With it applied x would be 1 * 2 + 100 = 102 instead of the
    // expected 2; the normal must stay at unit length despite the scale.
    record->matrices->m_Data[12] = 100.0f;
    ApplyBlendShapesAndSkin(*record);
    const float expected[6] = {2, 4, 6, 0, 1, 0};
    EXPECT_EQ(0, std::memcmp(destination, expected, sizeof(expected)));
    SkinningJob::Free(record);
}

TEST(SkinningJob, BlendShapesWithoutBonesAreCopiedUnskinned)
{
    BlendShapeData shapes;
    shapes.vertices.push_back(BlendShapeVertex{Vector3f(1, 0, 0), Vector3f(), Vector3f(), 0});
    shapes.shapes.push_back(MeshBlendShape{0, 1, false, false});
    shapes.fullWeights.push_back(100);
    shapes.channels.push_back(MeshBlendShapeChannel{EngineString("a"), 1, 0, 1});
    const float source[3] = {1, 2, 3};
    float destination[3] = {};
    SkinningJob* record = SkinningJob::Allocate(0, 1);
    // Unlike the record with neither bones nor shapes, one with shapes alone gets no matrix, so
    // the blended vertices are written out as they are.
    EXPECT_EQ(record->matrices, nullptr);
    // Half of the full weight 100 applies half of the x offset: 1 + 0.5 * 1 = 1.5.
    record->weights[0] = 50;
    record->blendShapes = &shapes;
    record->source = reinterpret_cast<const uint8_t*>(source);
    record->destination = reinterpret_cast<uint8_t*>(destination);
    record->sourceStride = record->destinationStride = 12;
    record->vertexCount = 1;
    ApplyBlendShapesAndSkin(*record);
    EXPECT_FLOAT_EQ(destination[0], 1.5f);
    EXPECT_FLOAT_EQ(destination[1], 2.0f);
    SkinningJob::Free(record);
}

TEST(SkinningJob, BlendShapesThenBonesSkinTheBlendedVertices)
{
    BlendShapeData shapes;
    shapes.vertices.push_back(BlendShapeVertex{Vector3f(2, 0, 0), Vector3f(), Vector3f(), 0});
    shapes.shapes.push_back(MeshBlendShape{0, 1, false, false});
    shapes.fullWeights.push_back(100);
    shapes.channels.push_back(MeshBlendShapeChannel{EngineString("a"), 1, 0, 1});
    const float source[3] = {1, 0, 0};
    const BoneInfluence1 influence{0};
    float destination[3] = {};
    SkinningJob* record = SkinningJob::Allocate(1, 1);
    record->matrices->SetIdentity();
    // Here the translation does count, unlike in the boneless case: the shape moves x to 1 + 2 = 3
    // and the bone moves y to 0 + 5 = 5.
    record->matrices->m_Data[13] = 5.0f; // translate y
    record->weights[0] = 100;
    record->blendShapes = &shapes;
    record->bonesPerVertex = 1;
    record->influences = &influence;
    record->source = reinterpret_cast<const uint8_t*>(source);
    record->destination = reinterpret_cast<uint8_t*>(destination);
    record->sourceStride = record->destinationStride = 12;
    record->vertexCount = 1;
    ApplyBlendShapesAndSkin(*record);
    EXPECT_FLOAT_EQ(destination[0], 3.0f);
    EXPECT_FLOAT_EQ(destination[1], 5.0f);
    SkinningJob::Free(record);
}

TEST(SkinningJob, ExecuteWritesIntoTheMappedBufferOrNowhere)
{
    const float source[3] = {1, 2, 3};
    float mapped[3] = {};
    // The failed mapping has to come first: both passes share the mapped array, and its zeros
    // prove that nothing was written. After the successful pass it would already hold 3.
    for (bool mappingFailed : {true, false})
    {
        SkinningJob* record = SkinningJob::Allocate(0, 0);
        record->matrices = nullptr;
        record->source = reinterpret_cast<const uint8_t*>(source);
        record->sourceStride = record->destinationStride = 12;
        record->vertexCount = 1;
        GeometryJobData job{};
        job.jobData = record;
        // The record's own destination stays unset, because Execute takes the output address from
        // the job; null there means the mapping failed and the vertices are skipped.
        job.output.vertices = mappingFailed ? nullptr : mapped;
        job.output.vertexBytes = 12;
        SkinningJob::Execute(&job); // frees the record
        EXPECT_FLOAT_EQ(mapped[2], mappingFailed ? 0.0f : 3.0f);
    }
}
