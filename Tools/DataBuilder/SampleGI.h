#pragma once
// The GI precompute of the sample bundle's second scene (level0, the reef): two corner systems (the
// rocks) and a probe set over the reef, written as all seven GI file kinds into GI/level0 beside the
// scene, named after their keys as the GI runtime looks them up. Every file is read back from disk
// with the runtime's reader and written again; the build fails unless the bytes agree.
#include <string>

struct Hash128;

// The keys of the sample systems and of the probe set; their system and probe GUIDs are the same
// 128 bits.
extern const Hash128 kSampleGISystemKeys[2];
extern const Hash128 kSampleGIProbeSetKey;

bool AddSampleGI(const std::string& dataFolder, std::string& error);
