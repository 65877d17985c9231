// Application.internetReachability reads the kernel's routing table on every call; a script may ask
// every frame, so the read must stay far below a frame (goal: under 50 us). Beside it, the bare read
// of the same file, the floor of any answer that is not cached.
#include <cstdio>

#include <benchmark/benchmark.h>

#include "Runtime/Platform/SystemInformation.h"

namespace
{
void BM_GetInternetReachability(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(GetInternetReachability());
}
BENCHMARK(BM_GetInternetReachability);

void BM_ReadRouteTableOnly(benchmark::State& state)
{
    char buffer[4096];
    for (auto _ : state)
    {
        FILE* file = std::fopen("/proc/net/route", "r");
        size_t read = file != nullptr ? std::fread(buffer, 1, sizeof(buffer), file) : 0;
        if (file != nullptr)
            std::fclose(file);
        benchmark::DoNotOptimize(read);
        benchmark::DoNotOptimize(buffer);
    }
}
BENCHMARK(BM_ReadRouteTableOnly);
} // namespace
