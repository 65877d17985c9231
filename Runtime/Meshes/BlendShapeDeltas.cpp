/*
 * Deforms vertices by copying the source stream and adding weighted offsets onto the copy in
 * place. Each active channel picks one frame or two neighbouring ones from its full weights, and
 * each frame then adds its sparse offsets to the vertices it names. Contributions of several
 * channels simply add up, so the copy has to come first.
 */
#include "Runtime/Meshes/BlendShapeDeltas.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Meshes/BlendShapeData.h"
#include "Runtime/Meshes/SkinningJob.h"

namespace
{
void AddScaled(uint8_t* at, const Vector3f& offset, float weight)
{
    // The floats go through memcpy because a byte position inside a vertex need not be a valid
    // float pointer.
    float value[3];
    std::memcpy(value, at, sizeof(value));
    value[0] += offset.x * weight;
    value[1] += offset.y * weight;
    value[2] += offset.z * weight;
    std::memcpy(at, value, sizeof(value));
}

void ApplyFrame(const SkinningJob& context, const MeshBlendShape& frame, float weight, uint8_t* destination)
{
    if (weight <= kBlendShapeWeightEpsilon)
        return;
    // Caps a weight beyond the full one: 150 on a single frame with full weight 100 arrives as 1.5
    // and applies as 1.
    weight = std::min(weight, 1.0f);
    const dynamic_array<BlendShapeVertex>& vertices = context.blendShapes->vertices;
    // The sum is widened to size_t first, so a large firstVertex cannot wrap past the clamp to the
    // stored offsets.
    const size_t end = std::min<size_t>(size_t(frame.firstVertex) + frame.vertexCount, vertices.size());
    const bool normals = context.hasNormals && frame.hasNormals;
    const bool tangents = normals && context.hasTangents && frame.hasTangents;
    for (size_t i = frame.firstVertex; i < end; ++i)
    {
        const BlendShapeVertex& offset = vertices[i];
        // Indices come from the file: one past the mesh's vertices is skipped, not written.
        if (offset.index >= uint32_t(context.vertexCount))
            continue;
        uint8_t* vertex = destination + size_t(offset.index) * size_t(context.sourceStride);
        AddScaled(vertex, offset.vertex, weight);
        if (normals)
            AddScaled(vertex + context.normalOffset, offset.normal, weight);
        if (tangents)
            AddScaled(vertex + context.tangentOffset, offset.tangent, weight);
    }
}

void ApplyChannel(const SkinningJob& context, const MeshBlendShapeChannel& channel, float weight, uint8_t* destination)
{
    const BlendShapeData& data = *context.blendShapes;
    const size_t first = size_t(channel.frameIndex);
    const size_t count = size_t(channel.frameCount);
    if (channel.frameIndex < 0 || channel.frameCount <= 0 || first + count > data.shapes.size() ||
        first + count > data.fullWeights.size())
        return;
    const float* full = data.fullWeights.data() + first;
    const MeshBlendShape* frames = data.shapes.data() + first;
    // With full weights 50 and 100, weight 25 applies frame 0 at 25 / 50 = 0.5.
    if (weight < full[0] || count == 1)
    {
        // A zero full weight has no scale to apply.
        if (full[0] != 0.0f)
            ApplyFrame(context, frames[0], weight / full[0], destination);
        return;
    }
    size_t j = 0;
    // Stops at count - 2 at the latest, so j + 1 is a valid frame. With full weights 20, 60, 100,
    // weight 70 ends at j = 1.
    while (j + 2 < count && full[j + 1] < weight)
        ++j;
    const float span = full[j + 1] - full[j];
    // Two frames at the same full weight have no blend between them.
    if (span == 0.0f)
        return;
    // Weight 70 between 60 and 100 gives t = 0.25, so the frames get 0.75 and 0.25. Weight 120
    // gives t = 1.5: the first frame's -0.5 is skipped by ApplyFrame and the second is capped at
    // 1.
    const float t = (weight - full[j]) / span;
    ApplyFrame(context, frames[j], 1.0f - t, destination);
    ApplyFrame(context, frames[j + 1], t, destination);
}
} // namespace

void ApplyBlendShapeDeltas(const SkinningJob& context, uint8_t* destination)
{
    std::memcpy(destination, context.source, size_t(context.vertexCount) * size_t(context.sourceStride));
    const BlendShapeData& data = *context.blendShapes;
    const size_t channels = std::min(size_t(context.blendShapeCount), data.channels.size());
    for (size_t c = 0; c < channels; ++c)
    {
        const float weight = context.weights[c];
        if (weight > kBlendShapeWeightEpsilon)
            ApplyChannel(context, data.channels[c], weight, destination);
    }
}

int CountActiveBlendShapes(const float* weights, size_t weightCount, size_t channelCount)
{
    // Scans from the top, so inactive channels below the highest active one are counted: weights
    // 0, 30, 0 give 2.
    for (size_t i = std::min(weightCount, channelCount); i > 0; --i)
    {
        if (weights[i - 1] > kBlendShapeWeightEpsilon)
            return int(i);
    }
    return 0;
}
