/*
 * Lets the sound kit read a growing download as if it were a file. CreateFMODSoundFromDownload
 * passes the download's pointer as the sound's name, along with four callbacks. Open turns that
 * pointer back, estimates the final size and makes a cursor; read and seek move the cursor within
 * the bytes received so far, and close frees it. Open, read and seek hold the download's lock
 * while they look at its bytes.
 */
#include "Runtime/Audio/AudioDownloadFile.h"

#include <cmath>
#include <cstring>

#include "Runtime/Audio/AudioDownload.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Core/Memory/Memory.h"

namespace
{
// Where the kit reads in one opened download.
struct AudioDownloadCursor
{
    // Not retained here: whoever opens the sound must keep the download alive until close.
    AudioDownload* download;
    unsigned int position;
    unsigned int estimatedSize;
};

constexpr int kAudioTypeMPEG = 13;
constexpr int kAudioTypeRaw = 16;
} // namespace

FMOD_RESULT AudioDownloadFileOpen(const char* name, int, unsigned int* filesize, void** handle, void** userdata)
{
    // The kit passes the name it was given: the download itself.
    AudioDownload* download = reinterpret_cast<AudioDownload*>(const_cast<char*>(name));
    if (download == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    AudioDownloadLock lock(*download);
    const size_t downloaded = download->GetDownloadedBytes();
    if (downloaded == 0)
        return FMOD_ERR_NOTREADY;
    // The final size is only estimated from the progress; without a usable progress (none yet, a broken
    // one, or an estimate no 32-bit size can hold) the open waits instead of reporting a wrong size.
    const float progress = download->GetProgress();
    // Written as a negated comparison so that NaN fails it too.
    if (!(progress > 0.0f) || !std::isfinite(progress))
        return FMOD_ERR_NOTREADY;
    // 65536 bytes at progress 0.25 give 65536 * 4 = 262144. A progress so small that its
    // reciprocal overflows gives infinity, which the next test turns away.
    const double estimate = double(downloaded) * double(1.0f / progress);
    if (!(estimate < 4294967296.0))
        return FMOD_ERR_NOTREADY;
    // Allocated after the last check that can fail, so an open answering not ready leaves nothing
    // to free.
    AudioDownloadCursor* cursor = ZentuNew<AudioDownloadCursor>(kMemAudio);
    cursor->download = download;
    cursor->position = 0;
    cursor->estimatedSize = unsigned(estimate);
    if (filesize != nullptr)
        *filesize = cursor->estimatedSize;
    if (handle != nullptr)
        *handle = download;
    if (userdata != nullptr)
        *userdata = cursor;
    return FMOD_OK;
}

FMOD_RESULT AudioDownloadFileClose(void* handle, void* userdata)
{
    if (handle == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    // Only the cursor goes; the handle is the download itself, which the file does not own.
    ZentuDelete(static_cast<AudioDownloadCursor*>(userdata), kMemAudio);
    return FMOD_OK;
}

FMOD_RESULT AudioDownloadFileRead(void* handle, void* buffer, unsigned int sizebytes, unsigned int* bytesread,
                                  void* userdata)
{
    if (handle == nullptr || userdata == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    AudioDownloadCursor* cursor = static_cast<AudioDownloadCursor*>(userdata);
    AudioDownloadLock lock(*cursor->download);
    const size_t downloaded = cursor->download->GetDownloadedBytes();
    if (bytesread != nullptr)
        *bytesread = 0;
    // Guards the unsigned subtraction below, which would otherwise wrap to a huge count.
    if (downloaded < cursor->position)
        return FMOD_ERR_NOTREADY;
    const size_t available = downloaded - cursor->position;
    // With 10000 bytes received, the cursor at 8192 and 4096 wanted, 1808 are copied and the
    // cursor moves to 10000.
    const unsigned int count = available < sizebytes ? unsigned(available) : sizebytes;
    if (count > 0)
        std::memcpy(buffer, cursor->download->GetData() + cursor->position, count);
    cursor->position += count;
    if (bytesread != nullptr)
        *bytesread = count;
    return count < sizebytes ? FMOD_ERR_FILE_EOF : FMOD_OK;
}

FMOD_RESULT AudioDownloadFileSeek(void* handle, unsigned int pos, void* userdata)
{
    if (handle == nullptr || userdata == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    AudioDownloadCursor* cursor = static_cast<AudioDownloadCursor*>(userdata);
    AudioDownloadLock lock(*cursor->download);
    // Seeking exactly to the end of the received bytes is allowed; beyond it the seek fails and
    // the cursor stays where it was, even when the estimated size reaches further.
    if (pos > cursor->download->GetDownloadedBytes() || pos > cursor->estimatedSize)
        return FMOD_ERR_FILE_COULDNOTSEEK;
    cursor->position = pos;
    return FMOD_OK;
}

FMOD::Sound* CreateFMODSoundFromDownload(AudioDownload* download, int audioType, int soundFormat, int frequency,
                                         int channels, bool streamInRealTime, bool compressed, FMOD_RESULT* result)
{
    FMOD::System* system = GetFMODSystem();
    if (system == nullptr)
    {
        *result = FMOD_ERR_INVALID_HANDLE;
        return nullptr;
    }
    FMOD_CREATESOUNDEXINFO exinfo;
    std::memset(&exinfo, 0, sizeof(exinfo));
    exinfo.cbsize = 216;
    exinfo.decodebuffersize = 16384;
    exinfo.suggestedsoundtype = zsound::SoundType(audioType);
    exinfo.defaultfrequency = frequency;
    exinfo.format = soundFormat;
    exinfo.numchannels = channels;
    exinfo.userdata = download;
    exinfo.useropen = AudioDownloadFileOpen;
    exinfo.userclose = AudioDownloadFileClose;
    exinfo.userread = AudioDownloadFileRead;
    exinfo.userseek = AudioDownloadFileSeek;

    FMOD_MODE mode = FMOD_SOFTWARE | FMOD_3D | FMOD_LOOP_NORMAL;
    mode |= audioType == kAudioTypeMPEG ? FMOD_MPEGSEARCH : FMOD_IGNORETAGS;
    // Streaming wins over compressed: the compressed flag counts only when streamInRealTime is
    // false.
    mode |= streamInRealTime ? FMOD_CREATESTREAM : compressed ? FMOD_CREATECOMPRESSEDSAMPLE : FMOD_CREATESAMPLE;
    if (audioType == kAudioTypeRaw)
        mode |= FMOD_OPENRAW;

    FMOD::Sound* sound = nullptr;
    *result = system->createSound(reinterpret_cast<const char*>(download), mode, &exinfo, &sound);
    if (*result != FMOD_OK)
        return nullptr;
    sound->setMode(FMOD_LOOP_OFF);
    return sound;
}
