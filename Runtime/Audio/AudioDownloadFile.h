#pragma once
// The kit file callbacks that read a download as it arrives, and the kit sound made from a download.
//
// Open reports the download's estimated final size (bytes so far / progress) and answers
// FMOD_ERR_NOTREADY while nothing has arrived or no estimate can be made; reads past the bytes received
// answer FMOD_ERR_NOTREADY (the kit asks again), a short read at the end FMOD_ERR_FILE_EOF. The callbacks
// run on the kit's stream and loader threads and touch the download only under its lock.
#include "Platform/Sound/SoundKit.h"

class AudioDownload;

FMOD_RESULT AudioDownloadFileOpen(const char* name, int unicode, unsigned int* filesize, void** handle,
                                  void** userdata);
FMOD_RESULT AudioDownloadFileClose(void* handle, void* userdata);
FMOD_RESULT AudioDownloadFileRead(void* handle, void* buffer, unsigned int sizebytes, unsigned int* bytesread,
                                  void* userdata);
FMOD_RESULT AudioDownloadFileSeek(void* handle, unsigned int pos, void* userdata);

// A kit sound fed by download (null without a system or when the kit refused; the result and its
// description are then left in *result). Main thread.
FMOD::Sound* CreateFMODSoundFromDownload(AudioDownload* download, int audioType, int soundFormat, int frequency,
                                         int channels, bool streamInRealTime, bool compressed, FMOD_RESULT* result);
