#include "Runtime/Lighting/SkyReflection.h"

#include <cmath>

#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Core/Utilities/SpookyHash.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/ReflectionProbeRenderHooks.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Objects/ObjectDestruction.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
constexpr int kAllSkyFaces = 63;

// LDR: the sky's cube must render and filter at both OpenGL ES levels.
RenderTexture* NewSkyCube(int resolution)
{
    ReflectionProbeRecord sky;
    sky.type = kReflectionProbeCube;
    sky.resolution = resolution;
    sky.hdr = false;
    RenderTexture* cube = CreateReflectionProbeRenderTexture(sky);
    cube->SetName("Sky Reflection");
    return cube;
}

int32_t InstanceIDOrZero(const Object* object)
{
    return object != nullptr ? object->GetInstanceID() : 0;
}
} // namespace

bool WantsGeneratedSkyReflection(const RenderSettings& settings)
{
    return settings.GetDefaultReflectionMode() == 0 && settings.GetGeneratedSkyboxReflection() == nullptr &&
           settings.GetSkyboxMaterial() != nullptr;
}

Hash128 SkyReflectionKey(const RenderSettings& settings)
{
    struct
    {
        int32_t material;
        uint32_t materialHash;
        int32_t resolution;
        int32_t sun[3];
        int32_t colorSpace;
    } inputs{};
    const Material* material = settings.GetSkyboxMaterial();
    inputs.material = InstanceIDOrZero(material);
    inputs.materialHash = material != nullptr ? material->ComputeHash() : 0u;
    inputs.resolution = settings.GetDefaultReflectionResolution();
    // Where the procedural sky draws its sun; thousandths keep a sun that did not move from rendering again.
    Vector3f sun(0.0f, 0.0f, -1.0f);
    if (const Light* light = settings.GetSunOrBrightestDirectional())
        sun = light->GetLocalToWorldMatrix().MultiplyVector3(Vector3f(0.0f, 0.0f, -1.0f));
    for (int i = 0; i < 3; ++i)
        inputs.sun[i] = int32_t(std::lround(sun[i] * 1000.0f));
    inputs.colorSpace = GetActiveColorSpace();

    Hash128 key;
    SpookyHash128(&inputs, sizeof(inputs), &key.u64[0], &key.u64[1]);
    return key;
}

SkyReflection::~SkyReflection()
{
    Release();
}

RenderTexture* SkyReflection::GetCube() const
{
    return m_Cube;
}

void SkyReflection::Release()
{
    DestroyObjectImmediate(GetCube());
    m_Cube = nullptr;
}

bool SkyReflection::Update(ReflectionProbes& probes, const RenderSettings* settings)
{
    if (settings == nullptr || !WantsGeneratedSkyReflection(*settings))
    {
        if (m_HasKey)
        {
            Release();
            m_HasKey = false;
            if (settings != nullptr)
                probes.SetDefaultReflection(InstanceIDOrZero(settings->GetDefaultReflection()),
                                            settings->GetReflectionIntensity());
        }
        return false;
    }

    const Hash128 key = SkyReflectionKey(*settings);
    bool rendered = false;
    // A sky that cannot be rendered is tried again only when it changes, not every frame.
    if (!m_HasKey || !(key == m_Key))
    {
        m_Key = key;
        m_HasKey = true;
        rendered = Render(probes, settings->GetDefaultReflectionResolution());
        // The cube it replaced is gone: the settings' own reflection stands in until the sky renders.
        if (!rendered)
            probes.SetDefaultReflection(InstanceIDOrZero(settings->GetDefaultReflection()),
                                        settings->GetReflectionIntensity());
    }
    // The settings' awake publishes their own (missing) cube; the generated one takes its place again.
    const float intensity = settings->GetReflectionIntensity();
    RenderTexture* cube = GetCube();
    if (cube != nullptr &&
        (probes.GetDefaultTextureInstanceID() != cube->GetInstanceID() || probes.GetDefaultIntensity() != intensity))
        probes.SetDefaultReflection(cube->GetInstanceID(), intensity);
    return rendered;
}

bool SkyReflection::Render(ReflectionProbes& probes, int resolution)
{
    Release();
    RenderTexture::SetTemporarilyEnabled(true);
    RenderTexture* cube = NewSkyCube(resolution);
    bool rendered = probes.RenderSkyIntoCubemap(*cube);
    const ReflectionProbeRenderHooks& hooks = GetReflectionProbeRenderHooks();
    if (rendered && cube->GetMipMap() && hooks.copyCubemapWithBlur != nullptr)
    {
        // The glossy mips, with the probes' two filter steps; the work cube is needed only meanwhile.
        RenderTexture* work = NewSkyCube(resolution);
        hooks.copyCubemapWithBlur(cube, work, 1, kAllSkyFaces, 1, 1, 0);
        hooks.copyCubemapWithBlur(cube, work, 1, kAllSkyFaces, 2, -1, 1);
        DestroyObjectImmediate(work);
    }
    RenderTexture::SetTemporarilyEnabled(false);
    if (rendered)
        m_Cube = cube;
    else
        DestroyObjectImmediate(cube);
    return rendered;
}
