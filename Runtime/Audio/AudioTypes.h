#pragma once
// The kit's sound type for a download URL's file extension, and which of them a download may stream.
// Any thread; no allocation.

// "ogg" 14, "mp2" and "mp3" 13, "wav" 20, "it" 10, "xm" 21, "s3m" 17, "mod" 12, anything else 0; the
// extension is compared without regard to case.
int GetAudioTypeFromExtension(const char* extension);
// True for a known type other than Ogg Vorbis, which downloads cannot stream.
bool IsSupportedAudioExtension(const char* extension);
// The extension of a URL's path (after its last '.' that follows the last '/', before any '?' or '#'),
// empty when there is none.
void GetURLExtension(const char* url, char* extension, int capacity);
