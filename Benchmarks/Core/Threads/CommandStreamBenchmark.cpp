// Command stream throughput between two threads through a 1 MB ring, values of a given size each
// published on its own, as a writer of commands does. Goal: at least 2 GB/s.
#include <benchmark/benchmark.h>

#include <cstring>
#include <thread>
#include <vector>

#include "Runtime/Core/Threads/CommandStream.h"

namespace
{
void BM_CommandStream_Throughput(benchmark::State& state)
{
    const uint32_t valueSize = uint32_t(state.range(0));
    const uint64_t kBytesPerIteration = 64ull << 20;
    const uint64_t values = kBytesPerIteration / valueSize;
    std::vector<char> source(valueSize, 'x');
    std::vector<char> sink(valueSize);
    for (auto _ : state)
    {
        CommandStream stream(CommandStream::kModeThreaded, 1 << 20);
        std::thread writer([&] {
            for (uint64_t i = 0; i < values; ++i)
            {
                std::memcpy(stream.ReserveWrite(valueSize, 16), source.data(), valueSize);
                stream.PublishWrites();
            }
        });
        for (uint64_t i = 0; i < values; ++i)
        {
            std::memcpy(sink.data(), stream.ReserveRead(valueSize, 16), valueSize);
            stream.PublishReads();
        }
        writer.join();
        benchmark::DoNotOptimize(sink.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * values * valueSize));
}
BENCHMARK(BM_CommandStream_Throughput)->Arg(16)->Arg(64)->Arg(256)->Arg(4096)->UseRealTime()->Unit(benchmark::kMillisecond);
} // namespace
