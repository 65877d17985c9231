// Sinks: where mixed blocks go. The device sink (KitDeviceSink.cpp) plays through SDL2 audio; the null sink mixes in real time on the kit's mixer thread and throws the
// blocks away, so clocks run and sounds end as they would on a device; the manual sink mixes only when a
// test asks; the WAV sink (KitWavSink.cpp) mixes inside System::update at the pace of its virtual clock.
#include <chrono>
#include <cstring>
#include <pthread.h>

#include "Platform/Sound/KitInternal.h"

namespace zsound
{
void RenderBlock(SystemImpl* system, float* out)
{
    {
        std::lock_guard<std::mutex> lock(system->graphMutex);
        MixBlock(system, out);
    }
    if (system->capturing.load(std::memory_order_relaxed) && out != nullptr)
    {
        std::lock_guard<std::mutex> lock(system->captureMutex);
        system->capture.insert(system->capture.end(), out, out + system->BlockFloats());
    }
}

namespace
{
// One block every block period, on an absolute schedule; after a stall of more than a few blocks the
// schedule restarts from now instead of mixing the backlog in a burst.
void RunMixerThread(SystemImpl* system)
{
    pthread_setname_np(pthread_self(), "ZentuSoundMixer");
    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::nanoseconds(int64_t(1e9 * double(system->blockLength) / system->sampleRate));
    auto next = Clock::now();
    while (!system->stopMixer.load(std::memory_order_acquire))
    {
        RenderBlock(system, system->sinkBlock);
        next += period;
        auto now = Clock::now();
        if (now - next > 4 * period)
            next = now;
        std::this_thread::sleep_until(next);
    }
}
} // namespace

FMOD_RESULT OpenSink(SystemImpl* system)
{
    system->sinkBlock = AllocateFloats(system->BlockFloats(), kMemoryDspBuffer);
    if (system->sinkBlock == nullptr)
        return FMOD_ERR_MEMORY;
    if (system->output == kOutputManual)
    {
        system->sink = SinkKind::Manual;
        return FMOD_OK;
    }
    if (system->output == kOutputWav)
    {
        system->sink = SinkKind::Wav;
        return OpenWav(system);
    }
    if (system->output == kOutputDefault && DeviceCount(system) > 0)
    {
        system->sink = SinkKind::Device;
        return OpenDevice(system);
    }
    system->sink = SinkKind::Null;
    system->stopMixer.store(false);
    try
    {
        system->mixerThread = std::thread(RunMixerThread, system);
    }
    catch (const std::system_error&)
    {
        return kErrOutputInit;
    }
    return FMOD_OK;
}

void CloseSink(SystemImpl* system)
{
    if (system->mixerThread.joinable())
    {
        system->stopMixer.store(true, std::memory_order_release);
        system->mixerThread.join();
    }
    if (system->sink == SinkKind::Wav)
        CloseWav(system);
    if (system->sink == SinkKind::Device)
        CloseDevice(system);
    Free(system->sinkBlock, kMemoryDspBuffer);
    system->sinkBlock = nullptr;
}
} // namespace zsound
