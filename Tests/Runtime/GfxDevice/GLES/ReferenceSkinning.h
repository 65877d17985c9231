#pragma once
// A plain CPU skinning of the records the OpenGL ES device skins on the GPU, for comparing the two:
// the source stream holds the position (3 floats), then the normal (3 floats) and the tangent
// (4 floats) when the channel mask names them; the bone-influence stream holds the weights (floats)
// followed by the bone indices (32-bit integers), or one index alone for one bone per vertex. Weights
// after the first count only when positive, as in the device's program. The output records are
// interleaved like the GPU's: position, normal, tangent.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/VertexChannelLayout.h"

struct ReferenceSkinningInput
{
    const uint8_t* source;
    uint32_t sourceStride;
    const uint8_t* influences;
    int bonesPerVertex; // 1, 2 or 4
    uint32_t channelMask;
    const Matrix4x4f* bones;
    int vertexCount;
};

inline void ReferenceSkinVertices(const ReferenceSkinningInput& in, float* out)
{
    const bool normal = (in.channelMask & kShaderChannelNormalMask) != 0;
    const bool tangent = (in.channelMask & kShaderChannelTangentMask) != 0;
    const uint32_t influenceStride = in.bonesPerVertex == 1 ? 4u : uint32_t(in.bonesPerVertex) * 8u;
    for (int v = 0; v < in.vertexCount; ++v)
    {
        const uint8_t* vertex = in.source + size_t(v) * in.sourceStride;
        const uint8_t* influence = in.influences + size_t(v) * influenceStride;
        float blend[12] = {}; // rows 0..2 of the blended matrix
        for (int i = 0; i < in.bonesPerVertex; ++i)
        {
            float weight = 1.0f;
            int32_t index = 0;
            if (in.bonesPerVertex == 1)
                std::memcpy(&index, influence, 4);
            else
            {
                std::memcpy(&weight, influence + i * 4, 4);
                std::memcpy(&index, influence + in.bonesPerVertex * 4 + i * 4, 4);
                if (i > 0 && !(weight > 0.0f))
                    continue;
            }
            const Matrix4x4f& m = in.bones[index];
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 4; ++c)
                    blend[r * 4 + c] += m.Get(r, c) * weight;
        }
        auto transform = [&blend](const float* value, float w, float* result)
        {
            for (int r = 0; r < 3; ++r)
                result[r] = blend[r * 4] * value[0] + blend[r * 4 + 1] * value[1] + blend[r * 4 + 2] * value[2] +
                            blend[r * 4 + 3] * w;
        };
        auto normalize = [](float* value)
        {
            const float length = std::sqrt(value[0] * value[0] + value[1] * value[1] + value[2] * value[2]);
            for (int i = 0; i < 3; ++i)
                value[i] /= length;
        };
        float values[10];
        std::memcpy(values, vertex, (3 + (normal ? 3 : 0) + (tangent ? 4 : 0)) * sizeof(float));
        transform(values, 1.0f, out);
        out += 3;
        const float* next = values + 3;
        if (normal)
        {
            transform(next, 0.0f, out);
            normalize(out);
            out += 3;
            next += 3;
        }
        if (tangent)
        {
            transform(next, 0.0f, out);
            normalize(out);
            out[3] = next[3];
            out += 4;
        }
    }
}

// A deterministic skinning workload: vertexCount vertices with every channel the mask names, bone
// influences over boneCount bones (some later weights zero), and boneCount affine bone matrices.
struct SkinningWorkload
{
    std::vector<uint8_t> source;
    uint32_t sourceStride = 0;
    std::vector<uint8_t> influences;
    std::vector<Matrix4x4f> bones;
};

inline SkinningWorkload MakeSkinningWorkload(int vertexCount, int bonesPerVertex, uint32_t channelMask, int boneCount)
{
    SkinningWorkload work;
    const bool normal = (channelMask & kShaderChannelNormalMask) != 0;
    const bool tangent = (channelMask & kShaderChannelTangentMask) != 0;
    work.sourceStride = 12 + (normal ? 12 : 0) + (tangent ? 16 : 0);
    work.source.resize(size_t(vertexCount) * work.sourceStride);
    const uint32_t influenceStride = bonesPerVertex == 1 ? 4u : uint32_t(bonesPerVertex) * 8u;
    work.influences.resize(size_t(vertexCount) * influenceStride);
    uint32_t seed = 12345;
    auto next = [&seed]()
    {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24); // 0..1
    };
    for (int v = 0; v < vertexCount; ++v)
    {
        float values[10] = {next() * 4 - 2, next() * 4 - 2, next() * 4 - 2};
        int count = 3;
        if (normal)
        {
            values[count++] = next() - 0.5f;
            values[count++] = next() - 0.5f;
            values[count++] = 0.75f;
        }
        if (tangent)
        {
            values[count++] = 0.6f;
            values[count++] = next() - 0.5f;
            values[count++] = next() - 0.5f;
            values[count++] = v % 2 ? 1.0f : -1.0f;
        }
        std::memcpy(work.source.data() + size_t(v) * work.sourceStride, values, size_t(count) * 4);
        uint8_t* influence = work.influences.data() + size_t(v) * influenceStride;
        float weights[4] = {1, 0, 0, 0};
        if (bonesPerVertex > 1)
        {
            float total = 0;
            for (int i = 0; i < bonesPerVertex; ++i)
                total += weights[i] = (v % 3 == 0 && i == bonesPerVertex - 1) ? 0.0f : next() + 0.1f;
            for (int i = 0; i < bonesPerVertex; ++i)
                weights[i] /= total;
            std::memcpy(influence, weights, size_t(bonesPerVertex) * 4);
        }
        for (int i = 0; i < bonesPerVertex; ++i)
        {
            const int32_t index = int32_t((v * 7 + i * 5) % boneCount);
            std::memcpy(influence + (bonesPerVertex == 1 ? 0 : bonesPerVertex * 4) + i * 4, &index, 4);
        }
    }
    for (int b = 0; b < boneCount; ++b)
    {
        const float angle = 0.3f * float(b);
        const float c = std::cos(angle), s = std::sin(angle), scale = 1.0f + 0.05f * float(b % 4);
        Matrix4x4f m;
        const float values[16] = {c * scale, s * scale, 0,     0, -s * scale,      c * scale,         0,    0,
                                  0,         0,         scale, 0, 0.5f * float(b), -0.25f * float(b), 1.0f, 1};
        std::memcpy(m.GetPtr(), values, sizeof(values));
        work.bones.push_back(m);
    }
    return work;
}
