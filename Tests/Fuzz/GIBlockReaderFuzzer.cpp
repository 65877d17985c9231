// Fuzz target: the GI kit's readers of precomputed data (input workspace, visibility, albedo workspace,
// system core, probe-set core) on untrusted bytes; the first byte picks the reader and its selection.
// A system core that reads back is solved against a workspace of its own point count, so that every
// index the reader accepted is used.
#include <cstdint>
#include <vector>

#include "Platform/GlobalIllumination/EnlightenPrecompute.h"
#include "Platform/GlobalIllumination/EnlightenSystem.h"
#include "Runtime/Core/Memory/dynamic_array.h"
#include "Tests/Fuzz/FuzzSupport.h"
#include "Tests/Platform/GlobalIllumination/GIKitTestSupport.h"

namespace
{
void SolveCore(const Enlighten::RadSystemCore& core)
{
    // Inputs larger than this cannot come from a fuzz input's links anyway.
    if (core.inputPointCount > (1 << 16))
        return;
    const size_t count = static_cast<size_t>(core.inputPointCount);
    dynamic_array<Enlighten::InputPoint> points(count, kMemGI);
    for (size_t i = 0; i < count; ++i)
        points[i] = {{float(i % 7), 0.5f, float(i % 5)}, {0, 1, 0}};
    std::vector<uint8_t> visible(count, 200);
    Enlighten::InputWorkspace workspace;
    workspace.pointCount = core.inputPointCount;
    workspace.main.data = points.data();
    Enlighten::VisibilityData visibility;
    visibility.block.data = visible.data();
    visibility.block.length = core.inputPointCount;

    Enlighten::CpuSystem system;
    system.Bind(core, workspace, visibility);
    system.AllocateOutput(Enlighten::kIrradianceOutput);
    system.AllocateOutput(Enlighten::kDirectionalOutput);
    Enlighten::SceneLighting lighting;
    lighting.lights.push_back(GIKitTestScene::SpotLight());
    system.LightInputPoints(lighting);
    system.SolveOutputs(lighting);
}
} // namespace

extern "C" size_t ZentuFuzzBuiltinSeed(const uint8_t** data)
{
    static std::vector<uint8_t> seed;
    if (seed.empty())
    {
        Enlighten::PrecomputedSystem system;
        Enlighten::PrecomputeCornerSystem({1, 2}, 8, 2.0f, system);
        seed.push_back(3);
        seed.insert(seed.end(), system.radiosityCore.begin(), system.radiosityCore.end());
    }
    *data = seed.data();
    return seed.size();
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SilenceEngineLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const std::vector<uint8_t> bytes(data + 1, data + size);
    const uint32_t selection = data[0] >> 3;
    MemoryGeoStream stream(bytes);
    switch (data[0] % 5)
    {
    case 0: Enlighten::FreeData(Enlighten::ReadInputWorkspace(stream, selection)); break;
    case 1: Enlighten::FreeData(Enlighten::ReadVisibilityData(stream)); break;
    case 2: Enlighten::FreeData(Enlighten::ReadAlbedoWorkspace(stream, selection)); break;
    case 3:
        if (Enlighten::RadSystemCore* core = Enlighten::ReadRadSystemCore(stream, selection))
        {
            SolveCore(*core);
            Enlighten::FreeData(core);
        }
        break;
    default: Enlighten::FreeData(Enlighten::ReadRadProbeSetCore(stream, selection)); break;
    }
    return 0;
}
