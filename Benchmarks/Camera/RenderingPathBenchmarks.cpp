// The lit cubes under eight important point lights at 320 x 240 on llvmpipe, drawn by the forward loop
// (one additive pass per light and object, the peer) and by deferred shading (one geometry pass, one
// light volume per light). Each iteration runs the player on the data builder's build of the scene for
// 60 frames and reports its mean frame time, so both sides include the same start-up-free frame loop
// and the same swap. Skips when the player cannot run.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
std::string Run(const std::string& command, int& status)
{
    std::string output;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
    {
        status = -1;
        return output;
    }
    char buffer[4096];
    while (fgets(buffer, sizeof(buffer), pipe) != nullptr)
        output += buffer;
    status = pclose(pipe);
    return output;
}

// The bundle of that scene option, built once per process.
std::filesystem::path BuildBundle(const char* option)
{
    const std::filesystem::path bundle =
        std::filesystem::temp_directory_path() / ("zentu-path-bench-" + std::to_string(getpid()) + option);
    std::filesystem::remove_all(bundle);
    std::filesystem::create_directories(bundle / "Data");
    int status = 0;
    Run(std::string(ZENTU_DATA_BUILDER_PROGRAM) + " " + option + " " + (bundle / "Data").string(), status);
    return status == 0 ? bundle : std::filesystem::path();
}

void RenderScene(benchmark::State& state, const char* option)
{
    const std::filesystem::path bundle = BuildBundle(option);
    if (bundle.empty())
    {
        state.SkipWithError("the data builder failed");
        return;
    }
    for (auto _ : state)
    {
        int status = 0;
        const std::string output = Run("XDG_DATA_HOME='" + (bundle / "home").string() + "' " + ZENTU_PLAYER_PROGRAM +
                                           " --bundle " + bundle.string() +
                                           " --frame-time 0.02 --frames 60 --device ScreenWidth=320"
                                           " --device ScreenHeight=240 --device Scale=1 --device Metal=0",
                                       status);
        const size_t at = output.find("Time per frame: ");
        if (status != 0 || at == std::string::npos)
        {
            state.SkipWithError("the player did not run");
            break;
        }
        const double microseconds = std::strtod(output.c_str() + at + 16, nullptr);
        state.SetIterationTime(microseconds * 1e-6);
    }
    std::filesystem::remove_all(bundle);
}

void BM_ForwardEightPointLights(benchmark::State& state)
{
    RenderScene(state, "--eight-lights-forward");
}
BENCHMARK(BM_ForwardEightPointLights)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_DeferredShadingEightPointLights(benchmark::State& state)
{
    RenderScene(state, "--eight-lights-deferred");
}
BENCHMARK(BM_DeferredShadingEightPointLights)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
} // namespace
