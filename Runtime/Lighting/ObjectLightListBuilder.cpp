/*
 * Sorts the lights that reach one renderer into main, per-pixel, per-vertex and
 * spherical-harmonics lights and appends the outcome to a byte buffer. The block starts with an
 * ObjectLightList header, followed by pointers to the pixel lights and then to the vertex lights.
 * The header goes in first to hold its place and is copied again at the end, once counts, fades
 * and harmonics are known. Entries must arrive with the highest importance first, as both the
 * pixel budget and the fades depend on neighbouring positions. The buffer keeps pointers into the
 * culled light set, so that set must stay in place while the buffer is in use.
 */
#include "Runtime/Lighting/ObjectLightListBuilder.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/LightmapSettings.h"

namespace
{
constexpr float kLightRenderModeBiases[3] = {0.0f, 1000.0f, -1000.0f};
constexpr int kMaxForwardVertexLights = 4;
constexpr int32_t kBakeStateBaked = 1;

const Light& LightOf(const CulledLight& record)
{
    return *static_cast<const Light*>(record.light);
}

// Returns an offset and not a pointer, because a later append can move the buffer's storage.
size_t AppendBytes(dynamic_array<uint8_t>& buffer, const void* data, size_t size)
{
    const size_t offset = buffer.size();
    buffer.resize_uninitialized(offset + size, true);
    std::memcpy(buffer.data() + offset, data, size);
    return offset;
}

// The fade of the light at index k against its neighbours' importances; -1 when none applies.
float FadeBetweenNeighbours(const ObjectLightPair* entries, size_t count, int k)
{
    // A fade needs a neighbour on both sides, so the first and last entries give -1, as does an
    // index of -1 from a caller that found no light.
    if (k < 1 || size_t(k) + 1 >= count)
        return -1.0f;
    const float span = entries[k - 1].importance - entries[k + 1].importance;
    // An important light beside an automatic one differs by the 1000 bias, which would swamp the
    // real importances; such a span gives no fade.
    if (!(span < LightRenderModeBias(kLightRenderImportant)))
        return -1.0f;
    // Importances 5, 3 and 1 give (3 - 1) / 4.001, about 0.5. The 0.001 keeps three equal
    // importances from dividing by zero; they give 0.
    const float fade = (entries[k].importance - entries[k + 1].importance) / (span + 0.001f);
    return std::clamp(fade, 0.0f, 1.0f);
}

// The renderer's probe lighting, added to sh when there is some.
void AddRendererProbeLighting(const VisibleNode& node, SphericalHarmonicsL2& sh)
{
    const LightmapSettings* settings = GetLightmapSettingsOrNull();
    if (settings == nullptr)
        return;
    BaseRenderer& renderer = *node.renderer;
    SphericalHarmonicsL2 probe;
    probe.SetZero();
    bool found = false;
    if (renderer.GetLightProbeUsage() == 2)
        found = settings->GetLightProbeCoefficients(renderer.GetLightProbeIndex(), probe.sh);
    else
    {
        Vector3f position = node.transformInfo.worldAABB.m_Center;
        if (const Transform* anchor = renderer.GetProbeAnchor().Dereference())
            position = anchor->GetPosition();
        // The renderer's stored index goes in as the search hint and the hint is stored back
        // afterwards, even when no probe lighting was found.
        int hint = renderer.GetLightProbeIndex();
        found = settings->InterpolateLightProbes(position, hint, probe.sh);
        renderer.SetLightProbeIndex(hint);
    }
    if (found)
        sh.Add(probe);
}
} // namespace

float LightRenderModeBias(int mode)
{
    return mode >= 0 && mode < 3 ? kLightRenderModeBiases[mode] : 0.0f;
}

// Turns the light into a directional one as seen from the renderer: a directional light uses its
// own reversed z axis, others the line from the box centre to the light, with the falloff folded
// into the colour.
void AddLightToObjectSH(const VisibleNode& node, const CulledLight& record, ObjectLightList& list, float weight)
{
    const Light& light = LightOf(record);
    const ColorRGBA& final = light.GetFinalColor();
    Vector3f direction;
    float scale = weight;
    if (record.type == kCulledLightDirectional)
        direction = NormalizeSafe(light.GetLocalToWorldMatrix().MultiplyVector3(Vector3f(0, 0, -1)));
    else
    {
        const Vector3f toLight = light.GetWorldPosition() - node.transformInfo.worldAABB.m_Center;
        const float distance = Magnitude(toLight);
        // A light at the box centre has no usable direction; the zero vector avoids dividing by a
        // near-zero distance.
        direction = distance > 1e-5f ? toLight / distance : Vector3f(0, 0, 0);
        // Squared half diagonal of the local box. The falloff below is taken no nearer than this,
        // so a light inside the object counts as if it stood at that distance.
        const float extents = SqrMagnitude(node.transformInfo.localAABB.m_Extent);
        const float squaredRange = light.GetRange() * light.GetRange();
        float attenuation = light.AttenuationAtSquaredDistance(std::max(distance * distance, extents));
        // A renderer larger than the light's reach gets the part of it the light covers.
        if (extents > squaredRange)
            attenuation *= squaredRange / extents;
        // With a squared range of 4 and a squared half diagonal of 16, the attenuation has been
        // cut to a quarter by now.
        scale *= attenuation;
    }
    list.sh.AddDirectionalLight(direction, ColorRGBA(final.r * scale, final.g * scale, final.b * scale, final.a * scale));
}

void BuildObjectLightList(dynamic_array<uint8_t>& buffer, const ObjectLightPair* entries, size_t count,
                          const CulledLightSet& set, const VisibleNode& node, const ObjectLightListParams& params)
{
    const BaseRenderer& renderer = *node.renderer;
    const uint32_t layerBit = 1u << renderer.GetLayer();
    const bool lightmapped = (params.flags & kLightListLightmapped) != 0;
    const bool vertexLit = (params.flags & kLightListVertexLitSubshader) != 0;
    const bool noForwardAdd = (params.flags & kLightListNoForwardAdd) != 0;
    const bool usesProbes = RendererUsesLightProbes(renderer, (params.flags & kLightListProbeTetrahedra) != 0,
                                                    (params.flags & kLightListProbePositions) != 0);

    // Declared outside the branch because entries points into it for the rest of the function. The
    // fades then also compare on-screen neighbours only.
    dynamic_array<ObjectLightPair> onScreen(kMemTempAlloc);
    if (!vertexLit && node.litByOffScreenLights)
    {
        onScreen.Reserve(count);
        for (size_t i = 0; i < count; ++i)
            if (!set.lights[entries[i].culledLightIndex].offScreen)
                onScreen.push_back(entries[i]);
        entries = onScreen.data();
        count = onScreen.size();
    }

    ObjectLightList header;
    header.sh.SetZero();
    header.mainLight = nullptr;
    header.pixelLightCount = 0;
    header.vertexLightCount = 0;
    header.pixelFade = 1.0f;
    header.vertexFade = 1.0f;
    // Reserves the header's place. Changes to the local header after this reach the buffer only
    // through the copy at the end of each path.
    const size_t headerOffset = AppendBytes(buffer, &header, sizeof(header));

    // Vertex-lit subshaders take the first lights as they come: no main light, no ambient or probe
    // term, and both fades stay at 1.
    if (vertexLit)
    {
        header.vertexLightCount = int32_t(std::min<size_t>(count, kMaxVertexLitLights));
        for (int32_t i = 0; i < header.vertexLightCount; ++i)
        {
            const CulledLight* light = &set.lights[entries[i].culledLightIndex];
            AppendBytes(buffer, &light, sizeof(light));
        }
        std::memcpy(buffer.data() + headerOffset, &header, sizeof(header));
        return;
    }

    // The set's main light is taken only if its mask includes the renderer's layer, it has no
    // cookie, and it is not a baked light on a renderer that uses probes.
    if (set.hasMainLight && !set.lights.empty())
    {
        const CulledLight& first = set.lights[0];
        if ((first.cullingMask & layerBit) != 0 && !first.hasCookie && !(usesProbes && first.bakeState == kBakeStateBaked))
            header.mainLight = &first;
    }
    // Ambient and probe lighting exclude each other: a renderer with probes starts from zero here
    // and gets its probe term at the end.
    if (!usesProbes)
        header.sh = params.ambient;

    // Pixel lights go straight into the buffer; the few vertex lights wait, as they follow them.
    const CulledLight* vertexLights[kMaxForwardVertexLights];
    // Position in entries, not among the pixel lights, since the fade compares neighbouring
    // entries.
    int lastAutomaticPixel = -1;
    for (size_t j = 0; j < count; ++j)
    {
        const CulledLight& light = set.lights[entries[j].culledLightIndex];
        const bool realtimeOnLightmapped = lightmapped && light.bakeState == 0;
        if (!realtimeOnLightmapped && entries[j].culledLightIndex == 0 && header.mainLight != nullptr)
            continue;
        // Without a main light so far, the first directional light that has no cookie and is not
        // marked unimportant takes the role, and so does not also become a pixel light.
        if (header.mainLight == nullptr && light.renderMode != kLightRenderNotImportant &&
            light.type == kCulledLightDirectional && !light.hasCookie && !realtimeOnLightmapped)
        {
            header.mainLight = &light;
            continue;
        }
        // Important lights go per pixel even beyond the budget, yet they use it up: with a budget
        // of 2 and two important lights first, a following automatic light is no longer per pixel.
        bool perPixel = false;
        if (light.renderMode == kLightRenderImportant)
            perPixel = !noForwardAdd;
        else if (light.renderMode == kLightRenderAuto)
            perPixel = header.pixelLightCount < params.pixelLightCount && !noForwardAdd;
        if (perPixel)
        {
            const CulledLight* reference = &light;
            AppendBytes(buffer, &reference, sizeof(reference));
            ++header.pixelLightCount;
            // The automatic light that fills the budget is the one to fade, so that it does not
            // pop when the order changes.
            if (header.pixelLightCount == params.pixelLightCount && light.renderMode != kLightRenderImportant)
                lastAutomaticPixel = int(j);
            continue;
        }
        // A lightmapped renderer takes no vertex or harmonics lights.
        if (lightmapped)
            continue;
        // The count test also keeps the four-element array from overflowing; further lights go to
        // the harmonics.
        if (light.type == kCulledLightDirectional || header.vertexLightCount >= kMaxForwardVertexLights)
            AddLightToObjectSH(node, light, header, 1.0f);
        else
            vertexLights[header.vertexLightCount++] = &light;
    }

    int lastVertexIndex = header.pixelLightCount + header.vertexLightCount - 1;
    const float pixelFade = FadeBetweenNeighbours(entries, count, lastAutomaticPixel);
    if (pixelFade >= 0.0f)
    {
        header.pixelFade = pixelFade;
        // What the pixel pass loses is made up elsewhere: at a fade of 0.75, a directional light
        // puts the other 0.25 into the harmonics.
        if (!lightmapped)
        {
            const CulledLight& light = set.lights[entries[lastAutomaticPixel].culledLightIndex];
            if (light.type == kCulledLightDirectional)
                AddLightToObjectSH(node, light, header, 1.0f - pixelFade);
            else
            {
                // The fading pixel light also lights the object per vertex, as the first vertex light.
                if (header.vertexLightCount >= kMaxForwardVertexLights)
                    --lastVertexIndex;
                // The others move up one place to free the first. Two vertex lights become three;
                // of four, the last drops out, which is why the last position was stepped back
                // above.
                const int kept = std::min(header.vertexLightCount, kMaxForwardVertexLights - 1);
                std::memmove(vertexLights + 1, vertexLights, sizeof(vertexLights[0]) * size_t(kept));
                vertexLights[0] = &light;
                header.vertexLightCount = kept + 1;
            }
        }
    }
    if (header.vertexLightCount >= 1)
    {
        header.vertexFade = 1.0f;
        const float vertexFade = FadeBetweenNeighbours(entries, count, lastVertexIndex);
        if (vertexFade >= 0.0f)
            header.vertexFade = vertexFade;
    }
    // Appended only now, so that the vertex pointers follow the last pixel pointer.
    if (header.vertexLightCount > 0)
        AppendBytes(buffer, vertexLights, sizeof(vertexLights[0]) * size_t(header.vertexLightCount));

    if (usesProbes)
        AddRendererProbeLighting(node, header.sh);
    std::memcpy(buffer.data() + headerOffset, &header, sizeof(header));
}

// Writes a bare 32-bit count followed by that many light pointers, without the ObjectLightList
// header.
void BuildVertexLitLightList(dynamic_array<uint8_t>& buffer, const CulledLightSet& set, size_t count,
                             const ObjectLightPair* entries)
{
    const int32_t used = int32_t(std::min<size_t>(count, kMaxVertexLitLights));
    AppendBytes(buffer, &used, sizeof(used));
    for (int32_t i = 0; i < used; ++i)
    {
        const CulledLight* light = &set.lights[entries[i].culledLightIndex];
        AppendBytes(buffer, &light, sizeof(light));
    }
}
