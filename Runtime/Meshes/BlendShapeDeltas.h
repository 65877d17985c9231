#pragma once
// Weighted blend shapes applied to a copy of a mesh's skin stream, and the count of active channels
// a skinned renderer hands to its skinning record. Pure functions; any thread.
#include <cstddef>
#include <cstdint>

struct SkinningJob;

// A weight at or below this changes nothing.
inline constexpr float kBlendShapeWeightEpsilon = 0.0001f;

// Copies the record's vertexCount vertices from its source to destination, then adds the offsets of
// the first blendShapeCount channels at their weights: a weight below the first frame's full weight
// (or of a one-frame channel) scales that frame, one between two frames blends them, one above the
// last applies the last fully. Normals (and then tangents) move only when the destination and the
// frame have them.
void ApplyBlendShapeDeltas(const SkinningJob& context, uint8_t* destination);

// 1 + the highest channel below min(weightCount, channelCount) whose weight exceeds the epsilon; 0
// when none does.
int CountActiveBlendShapes(const float* weights, size_t weightCount, size_t channelCount);
