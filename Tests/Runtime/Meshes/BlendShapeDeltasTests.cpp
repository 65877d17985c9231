#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Meshes/BlendShapeData.h"
#include "Runtime/Meshes/BlendShapeDeltas.h"
#include "Runtime/Meshes/SkinningJob.h"

namespace
{
// One vertex (position, normal, tangent) and one channel whose frames each move the position by
// (1, 0, 0) x frame number, so the blended x reads back as the sum of frame weights x frame number.
struct OneVertexShapes
{
    explicit OneVertexShapes(std::vector<float> fullWeights)
    {
        const uint32_t frames = uint32_t(fullWeights.size());
        for (uint32_t f = 0; f < frames; ++f)
        {
            const float n = float(f + 1);
            data.vertices.push_back(BlendShapeVertex{Vector3f(n, 0, 0), Vector3f(0, n, 0), Vector3f(0, 0, n), 0});
            data.shapes.push_back(MeshBlendShape{f, 1, true, true});
            data.fullWeights.push_back(fullWeights[f]);
        }
        data.channels.push_back(MeshBlendShapeChannel{EngineString("smile"), 7, 0, int32_t(frames)});
    }

    // Position x after applying weight.
    float BlendedX(float weight)
    {
        float out[10];
        SkinningJob record{};
        record.source = reinterpret_cast<const uint8_t*>(source);
        record.sourceStride = record.destinationStride = 40;
        record.normalOffset = 12;
        record.tangentOffset = 24;
        record.hasNormals = record.hasTangents = true;
        record.vertexCount = 1;
        record.weights = &weight;
        record.blendShapeCount = 1;
        record.blendShapes = &data;
        ApplyBlendShapeDeltas(record, reinterpret_cast<uint8_t*>(out));
        last.assign(out, out + 10);
        return out[0];
    }

    BlendShapeData data;
    float source[10] = {0, 0, 0, 0, 0, 1, 1, 0, 0, -1};
    std::vector<float> last;
};
} // namespace

TEST(BlendShapeDeltas, WeightsPickAndBlendFrames)
{
    struct Case
    {
        std::vector<float> fullWeights;
        float weight;
        float expectedX; // frame 1 moves x by 1, frame 2 by 2
    };
    const Case cases[] = {
        {{100}, 50, 0.5f},      // one frame: weight / full weight
        {{100}, 150, 1.0f},     // clamped to the full frame
        {{50, 100}, 75, 0.5f * 1 + 0.5f * 2},
        {{50, 100}, 25, 0.5f},  // below the first frame: the first alone
        {{50, 100}, 120, 2.0f}, // above the last: the last at 1
        {{100}, 0.0001f, 0.0f}, // at the threshold nothing moves
        {{0.00005f}, 0.00005f, 0.0f},
    };
    for (const Case& c : cases)
    {
        OneVertexShapes shapes(c.fullWeights);
        EXPECT_FLOAT_EQ(shapes.BlendedX(c.weight), c.expectedX) << "weight " << c.weight;
    }
}

TEST(BlendShapeDeltas, NormalAndTangentMoveButTangentWStays)
{
    OneVertexShapes shapes({100});
    shapes.BlendedX(50);
    EXPECT_FLOAT_EQ(shapes.last[4], 0.5f);  // normal y
    EXPECT_FLOAT_EQ(shapes.last[8], 0.5f);  // tangent z
    EXPECT_FLOAT_EQ(shapes.last[9], -1.0f); // tangent w
}

TEST(BlendShapeDeltas, TangentsOnlyMoveWithNormals)
{
    OneVertexShapes shapes({100});
    shapes.data.shapes[0].hasNormals = false;
    shapes.BlendedX(100);
    EXPECT_FLOAT_EQ(shapes.last[0], 1.0f);
    EXPECT_FLOAT_EQ(shapes.last[4], 0.0f);
    EXPECT_FLOAT_EQ(shapes.last[8], 0.0f);
}

TEST(BlendShapeDeltas, ZeroOrEqualFullWeightsAreSkippedNotDividedBy)
{
    OneVertexShapes zero({0});
    EXPECT_FLOAT_EQ(zero.BlendedX(50), 0.0f);
    OneVertexShapes equal({50, 50});
    EXPECT_FLOAT_EQ(equal.BlendedX(70), 0.0f);
    for (float value : equal.last)
        EXPECT_TRUE(std::isfinite(value));
}

TEST(BlendShapeDeltas, OffsetsPastTheVerticesAndBrokenChannelsAreIgnored)
{
    OneVertexShapes shapes({100});
    shapes.data.vertices[0].index = 5;
    EXPECT_FLOAT_EQ(shapes.BlendedX(100), 0.0f);
    OneVertexShapes broken({100});
    broken.data.channels[0].frameCount = 3;
    EXPECT_FLOAT_EQ(broken.BlendedX(100), 0.0f);
}

TEST(BlendShapeDeltas, ActiveCountIsOnePastTheHighestWeightAboveTheThreshold)
{
    const float someActive[] = {0, 0.5f, 0};
    const float noneActive[] = {0, 0.00005f, 0};
    EXPECT_EQ(CountActiveBlendShapes(someActive, 3, 3), 2);
    EXPECT_EQ(CountActiveBlendShapes(noneActive, 3, 3), 0);
    // Only weights that have a channel, and only stored weights, count.
    const float late[] = {0, 0, 0, 1};
    EXPECT_EQ(CountActiveBlendShapes(late, 4, 3), 0);
    EXPECT_EQ(CountActiveBlendShapes(someActive, 1, 3), 0);
}
