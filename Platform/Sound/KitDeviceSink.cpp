// The device sink: SDL2 audio. SDL's audio thread is the kit's mixer thread for this sink: each of its
// callbacks takes whole mixed blocks, keeping the rest of a block for the next callback, so the mix keeps
// its fixed block length whatever buffer size the device chose.
#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "Platform/Sound/KitInternal.h"

namespace zsound
{
namespace
{
bool InitAudio(SystemImpl* s)
{
    if (!s->deviceAudioInitialised)
        s->deviceAudioInitialised = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    return s->deviceAudioInitialised;
}

void Fill(void* user, Uint8* stream, int bytes)
{
    auto* s = static_cast<SystemImpl*>(user);
    auto* out = reinterpret_cast<float*>(stream);
    size_t wanted = size_t(bytes) / sizeof(float);
    const size_t block = s->BlockFloats();
    while (wanted > 0)
    {
        if (s->deviceBlockUsed == block)
        {
            RenderBlock(s, s->sinkBlock);
            s->deviceBlockUsed = 0;
        }
        size_t take = std::min(wanted, block - s->deviceBlockUsed);
        std::memcpy(out, s->sinkBlock + s->deviceBlockUsed, take * sizeof(float));
        s->deviceBlockUsed += take;
        out += take;
        wanted -= take;
    }
}

zsound::SpeakerMode ModeForChannels(int channels)
{
    switch (channels)
    {
    case 1: return kSpeakerModeMono;
    case 4: return kSpeakerModeQuad;
    case 5: return kSpeakerModeSurround;
    case 6: return kSpeakerMode5Point1;
    case 8: return kSpeakerMode7Point1;
    default: return FMOD_SPEAKERMODE_STEREO;
    }
}
} // namespace

int DeviceCount(SystemImpl* s)
{
    return InitAudio(s) ? std::max(SDL_GetNumAudioDevices(0), 0) : 0;
}

void DeviceCaps(SystemImpl* s, int id, int* rate, zsound::SpeakerMode* mode)
{
    SDL_AudioSpec deviceFormat{};
    bool known = InitAudio(s) && SDL_GetAudioDeviceSpec(id, 0, &deviceFormat) == 0 && deviceFormat.freq > 0;
    *rate = known ? deviceFormat.freq : 48000;
    *mode = known ? ModeForChannels(deviceFormat.channels) : FMOD_SPEAKERMODE_STEREO;
}

FMOD_RESULT OpenDevice(SystemImpl* s)
{
    if (!InitAudio(s))
        return kErrOutputInit;
    SDL_AudioSpec want{}, have{};
    want.freq = s->sampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = Uint8(s->outputChannels);
    want.samples = Uint16(std::min(s->blockLength, 8192u));
    want.callback = Fill;
    want.userdata = s;
    // SDL converts to whatever the device takes: the mix keeps the software format.
    const char* name = SDL_GetNumAudioDevices(0) > s->driver ? SDL_GetAudioDeviceName(s->driver, 0) : nullptr;
    s->device = SDL_OpenAudioDevice(name, 0, &want, &have, 0);
    if (s->device == 0)
        return kErrOutputInit;
    s->deviceBlockUsed = s->BlockFloats();
    SDL_PauseAudioDevice(s->device, 0);
    return FMOD_OK;
}

void CloseDevice(SystemImpl* s)
{
    if (s->device != 0)
        SDL_CloseAudioDevice(s->device);
    s->device = 0;
}

void ReleaseDeviceAudio(SystemImpl* s)
{
    if (s->deviceAudioInitialised)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    s->deviceAudioInitialised = false;
}
} // namespace zsound
