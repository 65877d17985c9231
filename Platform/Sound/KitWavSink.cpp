// The WAV sink: 32-bit float WAV at the software format's rate and channel count, written with libsndfile.
// Mixing follows a virtual clock that the caller advances, so the file depends only on the sequence of clock
// steps and kit calls, never on wall time.
#include <cmath>
#include <sndfile.h>

#include "Platform/Sound/KitInternal.h"

namespace zsound
{
struct WavWriter
{
    SNDFILE* file = nullptr;
};

FMOD_RESULT OpenWav(SystemImpl* system)
{
    if (system->wavPath.empty())
        return kErrOutputInit;
    SF_INFO info{};
    info.samplerate = system->sampleRate;
    info.channels = system->outputChannels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(system->wavPath.data(), SFM_WRITE, &info);
    if (file == nullptr)
        return kErrOutputInit;
    // The peak chunk stamps the time of writing: without it the same render gives the same file.
    sf_command(file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    system->wav = NewRecord<WavWriter>();
    if (system->wav == nullptr)
    {
        sf_close(file);
        return FMOD_ERR_MEMORY;
    }
    system->wav->file = file;
    system->virtualSeconds = 0.0;
    system->virtualBlocksMixed = 0;
    return FMOD_OK;
}

FMOD_RESULT WriteWav(SystemImpl* system, const float* block)
{
    sf_count_t frames = sf_count_t(system->blockLength);
    return sf_writef_float(system->wav->file, block, frames) == frames ? FMOD_OK : kErrFileWrite;
}

void CloseWav(SystemImpl* system)
{
    if (system->wav == nullptr)
        return;
    sf_close(system->wav->file);
    DeleteRecord(system->wav);
    system->wav = nullptr;
}

FMOD_RESULT CatchUpWav(SystemImpl* system)
{
    if (system->sink != SinkKind::Wav || system->wav == nullptr)
        return FMOD_OK;
    const double frames = system->virtualSeconds * double(system->sampleRate);
    const uint64_t due = uint64_t(std::floor(frames / double(system->blockLength)));
    while (system->virtualBlocksMixed < due)
    {
        RenderBlock(system, system->sinkBlock);
        FMOD_RESULT result = WriteWav(system, system->sinkBlock);
        if (result != FMOD_OK)
            return result;
        ++system->virtualBlocksMixed;
    }
    return FMOD_OK;
}
} // namespace zsound
