#pragma once
// The casters of one shadow map and how they are drawn. Scheduling records every caster with its
// (material, shader) pairs; the set-up job turns them into parts (one per caster with at least one
// shadow-caster pass, with the cascades it is drawn into) and passes. Drawing one split (a cascade, a
// cube face, the spot map) orders the passes by a 64-bit key (two-sided last, then material state,
// mesh and depth) so that passes of equal state are applied once and their casters batched, with the
// depth bias, culling and normal-bias state shadow casting needs.
//
// Records are built on the main thread (casters) and in the set-up job (parts, passes); drawing runs
// on the main thread after the job's fence.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Memory/dynamic_array.h"

class BaseRenderer;
class Material;
class Shader;
struct ShaderGlobalState;

struct ShadowCasterRenderer
{
    BaseRenderer* renderer;
    int32_t nodeListIndex; // which renderer source holds the node
    int32_t nodeIndex;
    int32_t materialCount;
    uint64_t materialOffset; // bytes into the material table
};

// One entry of the material table: the slot's material and its shader, both null when the slot's
// material does not resolve.
struct ShadowCasterMaterial
{
    Material* material;
    Shader* shader;
};
static_assert(sizeof(ShadowCasterMaterial) == 16, "material table entries are 16-byte pairs");

struct ShadowCasterPart
{
    const AABB* bounds;
    float lodFade;
    int32_t casterIndex;
    uint32_t cascadeMask; // bit k: drawn into split k
    uint64_t firstPass, endPass;
};

struct ShadowCasterPass
{
    uint32_t subsetIndex;
    int32_t subShaderIndex;
    Shader* shader;
    Material* material;
};

struct ShadowCasterSortKey
{
    uint64_t key;
    int32_t partIndex;
    int64_t passIndex;
};
static_assert(sizeof(ShadowCasterSortKey) == 24, "sort keys are 24-byte records");

// Appends the renderer and one material pair per slot; answers the caster's index.
int AddShadowCasterRenderer(dynamic_array<ShadowCasterRenderer>& casters,
                            dynamic_array<ShadowCasterMaterial>& materials, BaseRenderer& renderer, int nodeListIndex,
                            int nodeIndex);

// Bit 63 two-sided, 62..32 the material's state key, 31..16 the mesh, 13..0 the depth (clamped 0..1).
uint64_t MakeShadowCasterSortKey(bool twoSided, uint32_t materialStateKey, uint32_t meshIndex, float depth);
// Ascending as unsigned 64-bit numbers: two-sided casters after all others.
void SortShadowCasterKeys(ShadowCasterSortKey* keys, size_t count);
// May a pass with fade b share a batch with one of fade a? Same sign (zero its own); negative fades
// within 1e-6, others in the same sixteenth.
bool ShadowCasterFadesMatch(float a, float b);

// What drawing a split reads besides the records.
struct ShadowCasterDrawContext
{
    const Matrix4x4f* worldToClip; // the camera's shadow view: depth of the parts
    ShaderGlobalState* global;
    const ShadowCasterPart* parts;
    size_t partCount;
    const ShadowCasterPass* passes;
    size_t passCount;
    const ShadowCasterRenderer* casters;
};
// Draws the parts whose cascade mask has the split's bit; nothing (and no device state) without one.
// Answers the number of passes drawn.
size_t RenderShadowCasters(int split, const ShadowCasterDrawContext& context);
