/*
 * Solves indirect light on the CPU. For a system, LightInputPoints turns lights, albedo,
 * visibility and emission into radiance per input point, and SolveOutputs gathers that radiance
 * through the links of the output texels, so the first must finish before the second starts.
 * Nothing flows back from the outputs to the points, so a solve holds a single bounce. Bind has to
 * come before either pass, because sizes and tables are read through the bound records. Probe sets
 * skip the points and sum the environment and the lights straight into harmonics at their
 * positions.
 */
#include "Platform/GlobalIllumination/EnlightenSystem.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Enlighten
{
namespace
{
constexpr float kPi = 3.14159265f;
// Normalisation of the first two harmonic bands, sqrt(1 / 4pi) and sqrt(3 / 4pi). The coefficients
// are stored as constant, y, z, x, which is why slot 3 pairs with n[0] below.
constexpr float kShBand0 = 0.282095f;
constexpr float kShBand1 = 0.488603f;

float Dot3(const float* a, const float* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

float Luminance(const float* rgb)
{
    return 0.2126f * rgb[0] + 0.7152f * rgb[1] + 0.0722f * rgb[2];
}

// Without a table the curve is still 1/26 at full range, where AddLight cuts it off. With a table,
// a distance of 0.5 lands at 15.5, halfway between entries 15 and 16. Capping the index at 30
// keeps index + 1 inside the 32 entries.
float Falloff(const InputLight& light, float normalisedDistance)
{
    if (light.falloffTable == nullptr)
        return 1.0f / (1.0f + 25.0f * normalisedDistance * normalisedDistance);
    const float position = normalisedDistance * float(kFalloffTableSize - 1);
    const int index = std::min(int(position), kFalloffTableSize - 2);
    const float t = position - float(index);
    const float* table = light.falloffTable->attenuation;
    return table[index] + (table[index + 1] - table[index]) * t;
}

// Gives 1 inside the core, 0 outside the cone and a ramp that is linear in the cosine between
// them: with outer 0.7 and inner 0.9, a cosine of 0.8 gives 0.5. Both vectors must have unit
// length for the comparison to hold.
float SpotFactor(const InputLight& light, const float* towardLight)
{
    const float cosine = -Dot3(towardLight, light.direction);
    const float outer = std::cos(light.spotAngle * 0.5f);
    const float inner = std::cos(std::min(light.spotInnerAngle, light.spotAngle) * 0.5f);
    // A core as wide as the cone leaves no ramp, and the hard edge avoids dividing by 0.
    if (inner <= outer)
        return cosine >= outer ? 1.0f : 0.0f;
    return std::clamp((cosine - outer) / (inner - outer), 0.0f, 1.0f);
}

// The light's contribution at a surface point: adds colour x cosine x attenuation to rgb.
void AddLight(const InputLight& light, const float* position, const float* normal, float* rgb)
{
    float toward[3];
    float attenuation = 1.0f;
    if (light.type == kInputLightDirectional)
    {
        toward[0] = -light.direction[0], toward[1] = -light.direction[1], toward[2] = -light.direction[2];
    }
    else
    {
        for (int i = 0; i < 3; ++i)
            toward[i] = light.position[i] - position[i];
        const float distance = std::sqrt(Dot3(toward, toward));
        // At distance 0 there is no direction to normalise, so the light adds nothing.
        if (distance <= 0.0f || distance >= light.range)
            return;
        for (float& c : toward)
            c /= distance;
        attenuation = Falloff(light, distance / light.range);
        if (light.type == kInputLightSpot)
            attenuation *= SpotFactor(light, toward);
    }
    // A null normal, as GatherLightingAt passes, means there is no surface, so light from any side
    // counts in full.
    const float cosine = normal != nullptr ? Dot3(normal, toward) : 1.0f;
    if (cosine <= 0.0f || attenuation <= 0.0f)
        return;
    for (int c = 0; c < 3; ++c)
        rgb[c] += light.color[c] * cosine * attenuation;
}

// Irradiance over pi that the environment gives a surface facing n.
void EnvironmentIrradiance(const ProbeSH& sh, const float* n, float* rgb)
{
    for (int c = 0; c < 3; ++c)
    {
        const float* l = sh.coefficient[c];
        // The cosine lobe scales the constant band by pi and the linear band by 2pi / 3. Uniform
        // radiance 1 has l[0] = 3.545 and comes back as 1 after the division by pi.
        const float e = kPi * kShBand0 * l[0] +
                        (2.0f * kPi / 3.0f) * kShBand1 * (l[1] * n[1] + l[2] * n[2] + l[3] * n[0]);
        rgb[c] = std::max(0.0f, e / kPi);
    }
}

uint8_t ToByte(float value)
{
    return uint8_t(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f);
}
} // namespace

ProbeSH SceneLighting::GetEnvironment(const Geo::GeoGuid& guid) const
{
    const auto found = environments.find(guid);
    return found != environments.end() ? found->second : ProbeSH{};
}

// For (2.5, 1, 0) largest is 0.5 and 127.5 rounds up to 128, so m is 128 / 255 and the bytes are
// 254, 102, 0, 128. Channels above 5 clip. The floor of 1e-6 gives black an alpha byte of 1, since
// a multiplier of 0 would be divided by.
void EncodeRgbm(const float rgb[3], uint8_t out[4])
{
    const float largest = std::max({rgb[0], rgb[1], rgb[2], 1e-6f}) / kRgbmRange;
    // The multiplier is rounded up so that the colour bytes stay within range.
    const float m = std::min(std::ceil(std::min(largest, 1.0f) * 255.0f) / 255.0f, 1.0f);
    for (int c = 0; c < 3; ++c)
        out[c] = ToByte(rgb[c] / (m * kRgbmRange));
    out[3] = uint8_t(m * 255.0f + 0.5f);
}

CpuSystem::~CpuSystem() = default;

void CpuSystem::Release()
{
    Geo::GeoDelete(this, "CpuSystem");
}

// Needs a bound core for the size. Other indices stay empty and are reported as a null pointer
// with pitch 0. Calling it again sets the output back to zero bytes.
void CpuSystem::AllocateOutput(int index)
{
    if (index != kIrradianceOutput && index != kDirectionalOutput)
        return;
    m_OwnOutputs[index].assign(size_t(GetOutputWidth()) * size_t(GetOutputHeight()) * 4, 0);
}

void* CpuSystem::GetOutputPointer(int index) const
{
    const std::vector<uint8_t>& output = m_OwnOutputs[index];
    return output.empty() ? nullptr : const_cast<uint8_t*>(output.data());
}

int32_t CpuSystem::GetOutputPitch(int index) const
{
    return m_OwnOutputs[index].empty() ? 0 : GetOutputWidth() * 4;
}

void CpuSystem::SetOutputUpdated(int index, bool updated)
{
    m_OutputUpdated[index] = updated;
}

void CpuSystem::CommitUpdatedOutputs()
{
    std::fill(std::begin(m_OutputUpdated), std::end(m_OutputUpdated), false);
}

void CpuSystem::Bind(const RadSystemCore& core, const InputWorkspace& workspace, const VisibilityData& visibility)
{
    // Only the addresses of the three records are kept, so they must outlive the system. Albedo
    // and emission start at 0, so the points send out no light until SetAlbedoData has run.
    m_Guid = core.guid;
    m_Core = &core;
    m_Workspace = &workspace;
    m_Visibility = &visibility;
    const size_t values = size_t(workspace.pointCount) * 3;
    m_Albedo.assign(values, 0.0f);
    m_Emission.assign(values, 0.0f);
    m_PointRadiance.assign(values, 0.0f);
}

void CpuSystem::SetAlbedoData(const SystemAlbedoData& data)
{
    // With the default 97 percent, an albedo byte of 255 becomes 0.97 while 128 stays 0.502.
    // Emission is not limited, the fourth byte of a texel is skipped, and a null buffer counts as
    // black.
    const float limit = std::clamp(data.maxAlbedoPercent / 100.0f, 0.0f, 1.0f);
    const int32_t points = m_Workspace->pointCount;
    for (int32_t p = 0; p < points; ++p)
        for (int c = 0; c < 3; ++c)
        {
            m_Albedo[p * 3 + c] = data.albedo != nullptr ? std::min(data.albedo[p * 4 + c] / 255.0f, limit) : 0.0f;
            m_Emission[p * 3 + c] = data.emission != nullptr ? data.emission[p * 4 + c] / 255.0f : 0.0f;
        }
}

bool CpuSystem::GetLitDebugPoint(int32_t index, float rgb[3]) const
{
    if (index < 0 || index >= m_Workspace->pointCount)
        return false;
    std::memcpy(rgb, &m_PointRadiance[size_t(index) * 3], sizeof(float) * 3);
    return true;
}

void CpuSystem::LightInputPoints(const SceneLighting& lighting)
{
    const InputPoint* points = m_Workspace->GetPoints();
    const uint8_t* visible = static_cast<const uint8_t*>(m_Visibility->block.data);
    for (int32_t p = 0; p < m_Workspace->pointCount; ++p)
    {
        float direct[3] = {};
        for (const InputLight& light : lighting.lights)
            AddLight(light, points[p].position, points[p].normal, direct);
        // Visibility scales only the reflected light; emission is added afterwards, so a hidden
        // point still glows.
        const float visibility = visible[p] / 255.0f;
        for (int c = 0; c < 3; ++c)
            m_PointRadiance[p * 3 + c] = m_Albedo[p * 3 + c] * direct[c] * visibility + m_Emission[p * 3 + c];
    }
}

void CpuSystem::SolveOutputs(const SceneLighting& lighting)
{
    const ProbeSH environment = lighting.GetEnvironment(m_EnvironmentGuid);
    const OutputTexel* texels = m_Core->GetTexels();
    const FormFactorLink* links = m_Core->GetLinks();
    const InputPoint* points = m_Workspace->GetPoints();
    uint8_t* irradianceOut = static_cast<uint8_t*>(GetOutputPointer(kIrradianceOutput));
    uint8_t* directionOut = static_cast<uint8_t*>(GetOutputPointer(kDirectionalOutput));
    const int32_t irradiancePitch = GetOutputPitch(kIrradianceOutput);
    const int32_t directionPitch = GetOutputPitch(kDirectionalOutput);
    const int32_t width = GetOutputWidth();
    for (int32_t t = 0; t < width * GetOutputHeight(); ++t)
    {
        const OutputTexel& texel = texels[t];
        float irradiance[3] = {};
        float direction[3] = {};
        float weight = 0.0f;
        float coverage = 0.0f;
        for (int32_t l = texel.firstLink; l < texel.firstLink + texel.linkCount; ++l)
        {
            const float* radiance = &m_PointRadiance[size_t(links[l].inputPoint) * 3];
            const float ff = links[l].formFactor;
            for (int c = 0; c < 3; ++c)
                irradiance[c] += radiance[c] * ff;
            float toward[3];
            for (int i = 0; i < 3; ++i)
                toward[i] = points[links[l].inputPoint].position[i] - texel.position[i];
            const float length = std::sqrt(Dot3(toward, toward));
            // Each direction counts by the luminance it delivers, so a bright point turns the
            // result more than a dim one.
            const float strength = Luminance(radiance) * ff;
            for (int i = 0; length > 0.0f && i < 3; ++i)
                direction[i] += toward[i] / length * strength;
            weight += strength;
            coverage += ff;
        }
        // What the links do not cover sees the environment.
        const float sky = std::max(0.0f, 1.0f - coverage);
        float fromSky[3];
        EnvironmentIrradiance(environment, texel.normal, fromSky);
        for (int c = 0; c < 3; ++c)
            irradiance[c] += fromSky[c] * sky;
        const float skyStrength = Luminance(fromSky) * sky;
        // The environment's axis comes from the green channel's linear band, reordered from y, z,
        // x to x, y, z.
        const float skyAxis[3] = {environment.coefficient[1][3], environment.coefficient[1][1],
                                  environment.coefficient[1][2]};
        const float axisLength = std::sqrt(Dot3(skyAxis, skyAxis));
        for (int i = 0; axisLength > 0.0f && i < 3; ++i)
            direction[i] += skyAxis[i] / axisLength * skyStrength;
        weight += skyStrength;

        const int32_t x = t % width, y = t / width;
        if (irradianceOut != nullptr)
            EncodeRgbm(irradiance, irradianceOut + size_t(y) * irradiancePitch + size_t(x) * 4);
        if (directionOut != nullptr)
        {
            // Rows advance by the pitch rather than width x 4, because an override may place the
            // output inside a wider texture.
            uint8_t* out = directionOut + size_t(y) * directionPitch + size_t(x) * 4;
            const float length = std::sqrt(Dot3(direction, direction));
            for (int i = 0; i < 3; ++i)
                out[i] = ToByte(length > 0.0f ? direction[i] / length * 0.5f + 0.5f : 0.5f);
            // The ratio shows how far the directions agree. Strengths of 3 toward +x and 1 toward
            // -x leave a vector of length 2 over a weight of 4, so 0.5; light from one direction
            // alone gives 1.
            out[3] = ToByte(weight > 0.0f ? length / weight : 0.0f);
        }
    }
    for (int index : {kIrradianceOutput, kDirectionalOutput})
        SetOutputUpdated(index, GetOutputPointer(index) != nullptr);
}

void ProbeSet::Release()
{
    Geo::GeoDelete(this, "ProbeSet");
}

ProbeSH GatherLightingAt(const SceneLighting& lighting, const float* position)
{
    // The scene's one environment, then each light as a delta in the direction it arrives from.
    ProbeSH sh = lighting.environments.empty() ? ProbeSH{} : lighting.environments.begin()->second;
    for (const InputLight& light : lighting.lights)
    {
        float rgb[3] = {};
        // Without a position the distance to a spot or point light is 0, so AddLight adds nothing
        // for it; directional lights still count.
        const float* at = position != nullptr ? position : light.position;
        AddLight(light, at, nullptr, rgb);
        float toward[3];
        if (light.type == kInputLightDirectional)
            toward[0] = -light.direction[0], toward[1] = -light.direction[1], toward[2] = -light.direction[2];
        else
            for (int i = 0; i < 3; ++i)
                toward[i] = light.position[i] - at[i];
        const float length = std::sqrt(Dot3(toward, toward));
        // The basis is evaluated in the direction of the light, in the same y, z, x order as the
        // stored coefficients. A zero length keeps only the constant band.
        const float basis[4] = {kShBand0, length > 0.0f ? kShBand1 * toward[1] / length : 0.0f,
                                length > 0.0f ? kShBand1 * toward[2] / length : 0.0f,
                                length > 0.0f ? kShBand1 * toward[0] / length : 0.0f};
        for (int c = 0; c < 3; ++c)
            for (int b = 0; b < 4; ++b)
                sh.coefficient[c][b] += rgb[c] * basis[b];
    }
    return sh;
}

void EvaluateRadiance(const ProbeSH& sh, const float direction[3], float rgb[3])
{
    // A zero direction would divide by 0. The clamp below matters because first-order harmonics
    // dip below 0: a light of strength 1 from +x, seen toward -x, gives 0.080 - 0.239.
    const float length = std::sqrt(Dot3(direction, direction));
    const float n[3] = {direction[0] / length, direction[1] / length, direction[2] / length};
    for (int c = 0; c < 3; ++c)
    {
        const float* l = sh.coefficient[c];
        rgb[c] = std::max(0.0f, kShBand0 * l[0] + kShBand1 * (l[1] * n[1] + l[2] * n[2] + l[3] * n[0]));
    }
}

void ProbeSet::Interpolate(const SceneLighting& lighting)
{
    const float* positions = m_Core.GetPositions();
    bool changed = false;
    for (int32_t p = 0; p < m_Core.probeCount; ++p)
    {
        const ProbeSH sh = GatherLightingAt(lighting, positions != nullptr ? positions + p * 3 : nullptr);
        // The comparison must come before the store, as the output array itself holds the previous
        // result. Once a difference is found the remaining comparisons are skipped, but every
        // probe is still written.
        changed = changed || std::memcmp(&sh, &m_Output[p], sizeof(sh)) != 0;
        m_Output[p] = sh;
    }
    m_Changed = changed;
}

bool IsProbeSetOutputChanged(const ProbeSet& set)
{
    return set.HasChanged();
}
} // namespace Enlighten
