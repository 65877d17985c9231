#pragma once
// The game's generated sounds, stored as audio clips with the shared assets and their encoded data in one
// resource file beside them ("sharedassets0.resource", each clip's "m_Resource" naming its byte range):
//
//   "Harpoon Shot"   0.35 s mono 16-bit WAV: a thump under a burst of hiss; decompressed on load
//   "Bubble Trail"   0.8 s mono 16-bit WAV: rising chirps; held compressed in memory
//   "Reef Ambience"  4 s stereo Ogg Vorbis: a slow swell of filtered noise; streamed, the stream path
//
// Every range is opened with the sound kit before the clips are written: it must decode to the clip's
// channel count, rate and about its length, so what the player opens is what the builder described.
// Main thread only.
#include <string>
#include <vector>

class AudioClip;

inline constexpr int kSampleSoundCount = 3;
inline constexpr const char* kSampleSoundResourceFile = "sharedassets0.resource";

// Encodes the sounds into dataFolder's resource file and describes them in clips (kSampleSoundCount new
// clips, in the order above). False with the reason in error.
bool WriteSampleSounds(const std::string& dataFolder, const std::vector<AudioClip*>& clips, std::string& error);
