#pragma once
// The legacy animation clips of the sample bundle's test scenes, stored with the shared assets:
//
//   "Kelp Sway"      the anemone's stem sways (rotation), its tip bobs (position), its glow pulses
//                    (a light's intensity); events at the turn and at the end; stored plain
//   "Harpoon Recoil" the harpoon kicks back and settles (position and rotation) with an event when
//                    it is ready again; stored with compressed rotation curves
//
// Each clip is checked before it is written: written, read back and written again it must give the
// same bytes, so what the player loads is exactly what the builder described. Main thread only.
#include <string>
#include <vector>

class AnimationClip;

inline constexpr int kSampleClipCount = 2;

// Fills a new clip with sample clip index (below kSampleClipCount).
void FillSampleClip(AnimationClip& clip, int index);

// Writes the clip, reads the bytes into scratch (a new clip) and writes that again; true when the two
// writes agree. The first write is returned in bytes.
bool ClipRoundTrips(AnimationClip& clip, AnimationClip& scratch, std::vector<uint8_t>& bytes);
