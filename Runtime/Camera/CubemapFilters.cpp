/*
 * Runs the blend, copy and blur passes over cube faces, one quad at a time. Both entry points
 * fetch their materials through GetFilterMaterial, and a CubeFilterDrawState carries the applied
 * pass, the pending property values and a falling depth from quad to quad. CopyCubemapWithBlur
 * first blurs back and forth between its two cubes, then either gathers the whole chain in b and
 * resamples it into a, or copies the odd mips back to a for a later call. Select must come before
 * DrawCubeFace, which draws with the pass that Select stored.
 */
#include "Runtime/Camera/CubemapFilters.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderGlobalState.h"
#include "Runtime/Shaders/ShaderPropertyBlock.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
constexpr int kCubeFilterMaterialHideFlags = 61;
constexpr int kFilterPoint = 0, kFilterTrilinear = 2;
constexpr int kLastFace = 5;
// Each face drawn lies a little nearer than the one before.
constexpr float kDepthStep = 1.0f / 65536.0f;

// The values index both kCubeFilterShaderNames and s_FilterMaterials, so a new shader needs its
// name at the matching position, ahead of kCubeFilterShaderCount.
enum CubeFilterShader
{
    kCubeBlend,
    kCubeCopy,
    kCubeBlur,
    kCubeFilterShaderCount
};
const char* const kCubeFilterShaderNames[kCubeFilterShaderCount] = {"Hidden/CubeBlend", "Hidden/CubeCopy",
                                                                    "Hidden/CubeBlur"};
PPtr<Material> s_FilterMaterials[kCubeFilterShaderCount];

// Corner directions c0..c3 of faces +X, -X, +Y, -Y, +Z, -Z.
const float kFaceCorners[6][4][3] = {
    {{1, 1, 1}, {1, 1, -1}, {1, -1, -1}, {1, -1, 1}}, {{-1, 1, -1}, {-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}},
    {{-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1}}, {{-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}},
    {{-1, 1, 1}, {1, 1, 1}, {1, -1, 1}, {-1, -1, 1}}, {{1, 1, -1}, {-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}}};

struct CubeFilterNames
{
    FastPropertyName mainTex, texel, level, scale, radius, texA, texB, value, mip;
};
// The names are initialised on the first call instead of during static initialisation; later calls
// return the same object.
const CubeFilterNames& CubeFilterPropertyNames()
{
    static const CubeFilterNames s_Names = []
    {
        CubeFilterNames names;
        names.mainTex.Init("_MainTex");
        names.texel.Init("_Texel");
        names.level.Init("_Level");
        names.scale.Init("_Scale");
        names.radius.Init("_Radius");
        names.texA.Init("_TexA");
        names.texB.Init("_TexB");
        names.value.Init("_value");
        names.mip.Init("_Mip");
        return names;
    }();
    return s_Names;
}

// Returns the kept material while its reference still resolves and otherwise makes a new one, so a
// destroyed material is replaced on the next call. Null means that the script mapper, the shader
// or the new material could not be had, and callers must test for it.
Material* GetFilterMaterial(CubeFilterShader which)
{
    if (Material* material = s_FilterMaterials[which].Dereference())
        return material;
    ScriptMapper* mapper = GetScriptMapperOrNull();
    Shader* shader = mapper != nullptr ? mapper->FindShader(kCubeFilterShaderNames[which]) : nullptr;
    if (shader == nullptr)
        return nullptr;
    Material* material = Material::CreateWithShader(shader, kCubeFilterMaterialHideFlags);
    s_FilterMaterials[which] = PPtr<Material>(material != nullptr ? material->GetInstanceID() : 0);
    return material;
}

// Counts the mips below mip 0 by halving the width until it reaches 1: a width of 128 gives 7, so
// loops over the mips run up to and including the result. A width of 1 gives 0.
int MipLevels(const RenderTexture& cube)
{
    int levels = 0;
    for (int size = cube.GetWidth(); size > 1; size >>= 1)
        ++levels;
    return levels;
}

struct CubeFilterDrawState
{
    ShaderPropertyBlock properties;
    GfxDevice& device;
    Material* material = nullptr;
    const VertexChannelBindings* appliedPass = nullptr;
    float depth = 1.0f - kDepthStep;

    explicit CubeFilterDrawState(GfxDevice& gfx) : device(gfx) {}
    // Applies pass 0 only when the material changes, so a run of faces shares one application.
    // Values put on a material after it was selected do not cause another.
    void Select(Material& selected)
    {
        if (material == &selected)
            return;
        material = &selected;
        appliedPass = selected.ApplyPass(0, GetShaderGlobalState(), selected.GetShader()->GetActiveSubShaderIndex());
    }
};

void DrawCubeFace(CubeFilterDrawState& state, RenderTexture& target, int mip, int face, float depth)
{
    GfxDevice& device = state.device;
    RenderTexture::SetActive(&target, mip, face);
    // Both devices of this system want a texture cleared before it is rendered into.
    device.Clear(kGfxClearColor, ColorRGBA(1, 0, 0, 0), 1.0f, 0);
    SetFullScreenOrthoMatrices(0, device, -1.0f, 100.0f);
    // The shaders read their source level relative to the mip they draw into.
    state.properties.SetFloat(CubeFilterPropertyNames().mip, float(mip));
    device.SetShaderPropertyBlock(&state.properties);
    // The block is emptied once the device has it, so the texture, level and other values must be
    // set again for every face, as DrawSelectedFaces does through setValues.
    state.properties.Clear();
    const float(&corners)[4][3] = kFaceCorners[face];
    const float positions[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    // Vertices (0, 0), (0, 1), (1, 1), (1, 0) take corners c0, c3, c2, c1: x runs from c0 to c1
    // and y from c0 to c3. On face +X the vertex (0, 1) thus gets the direction (1, -1, 1).
    const int cornerOrder[4] = {0, 3, 2, 1};
    device.ImmediateBegin(kPrimitiveQuads, state.appliedPass);
    for (int i = 0; i < 4; ++i)
    {
        const float* c = corners[cornerOrder[i]];
        device.ImmediateTexCoordAll(c[0], c[1], c[2]);
        device.ImmediateVertex(positions[i][0], positions[i][1], depth);
    }
    device.ImmediateEnd();
}

bool FaceSelected(int faceMask, int face)
{
    return (faceMask & (1 << face)) != 0;
}

// Draws every selected face of target's mip with the state's material and the values set for it.
template <class SetValues>
void DrawSelectedFaces(CubeFilterDrawState& state, Material& material, RenderTexture& target, int mip, int faceMask,
                       SetValues setValues)
{
    state.Select(material);
    for (int face = 0; face <= kLastFace; ++face)
    {
        if (!FaceSelected(faceMask, face))
            continue;
        setValues(state.properties);
        DrawCubeFace(state, target, mip, face, state.depth);
        state.depth -= kDepthStep;
    }
}

void CopyFaces(CubeFilterDrawState& state, Material& copy, RenderTexture& source, RenderTexture& target, int mip,
               float level, int faceMask)
{
    DrawSelectedFaces(state, copy, target, mip, faceMask,
                      [&](ShaderPropertyBlock& block)
                      {
                          block.SetTexture(CubeFilterPropertyNames().mainTex, source.GetDimension(),
                                           source.GetMainTextureID());
                          block.SetFloat(CubeFilterPropertyNames().level, level);
                      });
}
// The mip of the blurred chain that glossy mip t samples: rougher mips reach further down the chain.
float GlossyMipSampleLevel(int t, int levels, int size)
{
    if (t >= levels)
        return 7.0f;
    const float r = float(t) / float(levels);
    const float x = std::pow(r, 1.5f) * 2.0f * float(size);
    // k - 1 plus the fraction follows log2(x) - 1 by straight lines between powers of two. For
    // size 16 with 4 levels, t = 1 gives x = 4 and level 1.0, while t = 2 gives x = 11.31, k = 3
    // and level 2 + 3.31 / 8 = 2.41.
    const int k = std::min(8, int(std::floor(std::log2(x))));
    const float low = std::ldexp(1.0f, k);
    return float(k - 1) + (x - low) / (2.0f * low - low);
}
} // namespace

int BlendCubemaps(Texture* a, Texture* b, RenderTexture* destination, float factor)
{
    Material* blend = GetFilterMaterial(kCubeBlend);
    if (blend == nullptr || destination == nullptr)
        return 0;
    // The textures and the factor go onto the material before Select applies its pass; only the
    // level changes from quad to quad, through the property block.
    blend->SetTexture(CubeFilterPropertyNames().texA, a);
    blend->SetTexture(CubeFilterPropertyNames().texB, b);
    blend->SetFloat(CubeFilterPropertyNames().value, std::clamp(factor, 0.0f, 1.0f));
    CubeFilterDrawState state(*GetGfxDevice());
    state.Select(*blend);
    const int levels = MipLevels(*destination);
    for (int mip = 0; mip <= levels; ++mip)
        for (int face = 0; face <= kLastFace; ++face)
        {
            state.properties.SetFloat(CubeFilterPropertyNames().level, float(mip));
            DrawCubeFace(state, *destination, mip, face, 0.0f);
        }
    RenderTexture::SetActive(nullptr);
    return 1;
}

int CopyCubemapWithBlur(RenderTexture* a, RenderTexture* b, bool skipCopy, int faceMask, int firstMip, int lastMip,
                        bool finish)
{
    Material* copy = GetFilterMaterial(kCubeCopy);
    Material* blur = GetFilterMaterial(kCubeBlur);
    if (a == nullptr || b == nullptr || copy == nullptr || blur == nullptr)
        return -1;
    GfxDevice& device = *GetGfxDevice();
    a->SetFilterMode(kFilterPoint);
    b->SetFilterMode(kFilterPoint);
    // Each quad replaces the view and projection. The destructor puts the caller's matrices back
    // when the function returns, after EndFrame.
    SavedDeviceMatrices savedMatrices(device);
    const bool beganFrame = !device.IsInsideFrame();
    if (beganFrame)
        device.BeginFrame();

    const int size = a->GetWidth();
    const int levels = MipLevels(*a);
    auto aboveLast = [&](int mip) { return lastMip != -1 && mip > lastMip; };
    auto inRange = [&](int mip) { return mip >= firstMip && !aboveLast(mip); };
    CubeFilterDrawState state(device);

    bool reachedSmallest = false;
    for (int i = 1; i <= levels; ++i)
    {
        if (aboveLast(i))
            continue;
        if (i < firstMip)
        {
            // The mip the first blurred one reads must hold A's image in B.
            if (a != b && i == firstMip - 1 && i % 2 == 1 && !skipCopy)
                CopyFaces(state, *copy, *a, *b, i, float(i), faceMask);
            continue;
        }
        // Mip i is blurred from mip i - 1 of the other cube: mip 1 goes from a to b, mip 2 from b
        // to a, mip 3 from a to b. With two different cubes a draw therefore never reads the
        // texture it writes.
        const bool even = i % 2 == 0;
        RenderTexture& source = even ? *b : *a;
        // The width of one texel of the mip being drawn, as a fraction of the face: size 128 and i
        // = 3 give 8 / 128 = 1 / 16, and mip 3 is 16 texels wide.
        const float texel = std::ldexp(1.0f, i) / float(size);
        DrawSelectedFaces(state, *blur, even ? *a : *b, i, faceMask,
                          [&](ShaderPropertyBlock& block)
                          {
                              block.SetTexture(CubeFilterPropertyNames().mainTex, source.GetDimension(),
                                               source.GetMainTextureID());
                              block.SetFloat(CubeFilterPropertyNames().texel, texel);
                              block.SetFloat(CubeFilterPropertyNames().scale, 1.0f);
                              block.SetFloat(CubeFilterPropertyNames().radius, 3.0f);
                              block.SetFloat(CubeFilterPropertyNames().level, float(i - 1));
                          });
        if (i == levels)
            reachedSmallest = true;
    }

    bool complete = false;
    if (reachedSmallest && finish)
    {
        // The blur left the odd mips of the range in b and the even ones in a, and calls over
        // lower ranges have copied their odd mips back to a. Taking the even mips and everything
        // below firstMip from a completes the chain in b.
        for (int j = 0; j <= levels; ++j)
            if (j < firstMip || j % 2 == 0)
                CopyFaces(state, *copy, *a, *b, j, float(j), faceMask);
        // Fractional levels such as 2.41 need blending between two mips. The copies into b must be
        // done by now, because the loop below overwrites a from mip 1 up.
        b->SetFilterMode(kFilterTrilinear);
        for (int t = 1; t <= levels; ++t)
            CopyFaces(state, *copy, *b, *a, t, GlossyMipSampleLevel(t, levels, size), faceMask);
        // Only a call that includes face 5 reports the end, so work spread over faces must leave
        // that face for last.
        complete = FaceSelected(faceMask, kLastFace);
    }
    else if (a != b)
    {
        // Hands the odd mips of this range back to a, so that a holds the chain as far as it has
        // got and a later call can continue from it.
        for (int t = 1; t <= levels; t += 2)
        {
            if (!inRange(t))
                continue;
            CopyFaces(state, *copy, *b, *a, t, float(t), faceMask);
            if (t == levels && FaceSelected(faceMask, kLastFace))
                complete = true;
        }
    }

    RenderTexture::SetActive(nullptr);
    if (complete)
        a->SetFilterMode(kFilterTrilinear);
    if (beganFrame)
        device.EndFrame();
    return complete ? 1 : 0;
}
