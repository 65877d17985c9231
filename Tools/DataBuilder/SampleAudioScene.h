#pragma once
// The audio check build's scene 0 (zentu-data-builder --audio-check), for a headless run of the player
// with --audio-wav: a camera with the audio listener at the origin looking along +z; a "Sound Board" at
// the origin whose 2D source (volume 0.8, not playing on awake) plays the "Check Tone" clip once with
// volume scale 0.5 from its Samples.SoundCheck behaviour's Start (SampleScripts/SoundCheck.h); and its
// inactive child "Distant Source" 2 units ahead, a 3D source of the same clip with logarithmic roll-off
// from 1, playing on awake, which the behaviour activates once the game time reaches 0.6 s.
//
// "Check Tone" is 0.5 s of a constant 0.5 (16-bit mono at 48 kHz, the output rate), stored with the
// scene's own resource file, so every mixed sample is the tone's level times the source's gain: 0.4
// while the one-shot plays, 0.5 once the distant source does, silence around them.
#include <string>

#include "Tools/DataBuilder/BuiltinTextAndGUI.h"

inline constexpr const char* kAudioCheckResourceFile = "audiocheck.resource";
inline constexpr int kAudioCheckToneRate = 48000;
inline constexpr float kAudioCheckToneLength = 0.5f;
inline constexpr float kAudioCheckToneLevel = 0.5f;
inline constexpr float kAudioCheckDistantStart = 0.6f;

bool AddAudioCheckScene(const ProduceBuiltinObject& produce, AssetFileWriter& writer, const std::string& dataFolder,
                        std::string& error);
