#pragma once
// A solved system and a probe set as the update manager keeps them. A system bounces the lights off its
// input points (albedo x light x visibility, plus emission) and gathers that light into its output
// texels through the precomputed form factors, adding the environment. Output 0 is the irradiance as
// 8-bit RGBM (colour = 5 x alpha x rgb, usage mode 2's decode in gamma space), output 1 the dominant
// incoming direction (rgb = direction x 0.5 + 0.5, alpha = how directional the light is). A program
// that places outputs elsewhere (texture atlases) derives from CpuSystem and overrides the five output
// operations; the default keeps them in buffers of its own.
//
// Systems and probe sets are created on the program's thread and used only on the kit's update thread
// once added.
#include <cstdint>
#include <map>
#include <vector>

#include "Platform/GlobalIllumination/EnlightenData.h"
#include "Platform/GlobalIllumination/EnlightenInputLight.h"

namespace Enlighten
{
constexpr int kOutputCount = 5;
constexpr int kIrradianceOutput = 0;
constexpr int kDirectionalOutput = 1;
constexpr float kRgbmRange = 5.0f;

// The program's albedo and emission of a system: RGBA bytes per albedo texel. Albedo is limited to
// maxAlbedoPercent / 100 so that no surface reflects more than it receives.
struct SystemAlbedoData
{
    int32_t flags = 0;
    const uint8_t* albedo = nullptr;
    const uint8_t* emission = nullptr;
    float maxAlbedoPercent = 97.0f;
};

// First-order spherical harmonics, four coefficients per colour channel: [channel][band].
struct ProbeSH
{
    float coefficient[3][4];
};

// What one update solves with: the lights in identifier order and the environments' harmonics.
struct SceneLighting
{
    std::vector<InputLight> lights;
    std::map<Geo::GeoGuid, ProbeSH> environments;
    // Black for an unknown environment.
    ProbeSH GetEnvironment(const Geo::GeoGuid& guid) const;
};

class CpuSystem : public Geo::IGeoReleasable
{
public:
    CpuSystem() = default;
    virtual ~CpuSystem();
    CpuSystem(const CpuSystem&) = delete;
    CpuSystem& operator=(const CpuSystem&) = delete;

    void Release() override;

    // Places output index (0..4): afterwards its pointer and pitch are valid or null and 0.
    virtual void AllocateOutput(int index);
    virtual void* GetOutputPointer(int index) const;
    virtual int32_t GetOutputPitch(int index) const;
    virtual void SetOutputUpdated(int index, bool updated);
    // Called once per solve after the outputs were written.
    virtual void CommitUpdatedOutputs();

    void SetEnvironmentGuid(const Geo::GeoGuid& guid) { m_EnvironmentGuid = guid; }
    // Copies the albedo and emission now, so that the program may go on writing its buffers.
    void SetAlbedoData(const SystemAlbedoData& data);

    const Geo::GeoGuid& GetGuid() const { return m_Guid; }
    const Geo::GeoGuid& GetEnvironmentGuid() const { return m_EnvironmentGuid; }
    const RadSystemCore* GetCore() const { return m_Core; }
    int32_t GetOutputWidth() const { return m_Core->outputWidth; }
    int32_t GetOutputHeight() const { return m_Core->outputHeight; }
    // Linear RGB light leaving input point index after the last solve; false outside the workspace.
    bool GetLitDebugPoint(int32_t index, float rgb[3]) const;

    // Set up by the update manager.
    void Bind(const RadSystemCore& core, const InputWorkspace& workspace, const VisibilityData& visibility);
    // The solve, in two passes over the system.
    void LightInputPoints(const SceneLighting& lighting);
    void SolveOutputs(const SceneLighting& lighting);

protected:
    bool m_OutputUpdated[kOutputCount] = {};

private:
    Geo::GeoGuid m_Guid;
    Geo::GeoGuid m_EnvironmentGuid;
    const RadSystemCore* m_Core = nullptr;
    const InputWorkspace* m_Workspace = nullptr;
    const VisibilityData* m_Visibility = nullptr;
    std::vector<float> m_Albedo;       // linear RGB per input point
    std::vector<float> m_Emission;     // linear RGB per input point
    std::vector<float> m_PointRadiance; // linear RGB per input point, the bounce source
    std::vector<uint8_t> m_OwnOutputs[kOutputCount];
};

class ProbeSet : public Geo::IGeoReleasable
{
public:
    // output holds the core's probe count of ProbeSH records and belongs to the program.
    ProbeSet(const RadProbeSetCore& core, ProbeSH* output) : m_Core(core), m_Output(output) {}
    void Release() override;

    const Geo::GeoGuid& GetGuid() const { return m_Core.guid; }
    const RadProbeSetCore& GetCore() const { return m_Core; }
    void Interpolate(const SceneLighting& lighting);
    // True when the last update changed any coefficient.
    bool HasChanged() const { return m_Changed; }

private:
    const RadProbeSetCore& m_Core;
    ProbeSH* m_Output;
    bool m_Changed = false;
};

bool IsProbeSetOutputChanged(const ProbeSet& set);

// First-order light arriving at position from the scene's one environment and the lights; a null
// position stands at each light itself.
ProbeSH GatherLightingAt(const SceneLighting& lighting, const float* position);
// Radiance of the harmonics toward direction (any length but 0), at least 0 per channel.
void EvaluateRadiance(const ProbeSH& sh, const float direction[3], float rgb[3]);

// Encodes linear RGB as RGBM bytes with the kit's range.
void EncodeRgbm(const float rgb[3], uint8_t out[4]);
} // namespace Enlighten
