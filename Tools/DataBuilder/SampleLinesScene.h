#pragma once
// The lines build's scene 0 (zentu-data-builder --lines): the game's trace line, harpoon trail and
// framed panels in one picture. A camera at (0, 0, -10) with a GUI layer clears to a dark sea blue and
// sees
//   "Trace Line"     a world-space LineRenderer through kLinesSceneTracePoints, 0.3 wide at the start
//                    narrowing to 0.08, warm yellow fading to a half-transparent red
//   "Harpoon"        kLinesSceneHarpoonRadius from "Harpoon Pivot" (at kLinesScenePivot, whose
//                    Samples.Turner turns it kLinesSceneDegreesPerSecond about the view axis), with a
//                    TrailRenderer of kLinesSceneTrailTime seconds, 0.5 wide at the harpoon to 0,
//                    white-cyan fading out; it records a point every frame at 0.02 s frames
//   "Wide Panel", "Tall Panel"  GUITextures of the 16 x 16 frame texture (a dark outline, a 3-pixel
//                    gold border, a teal middle) in their own colours with 4-pixel borders, point filtered, so the
//                    corners keep their pixels while the middles stretch (the nine-slice)
//   "Shell Sprite", "Tilted Shell Sprite"  SpriteRenderers of the frame texture as a sprite of
//                    kLinesSceneSpriteSize units, the second turned 30 degrees and tinted red, drawn
//                    together with a copy of the built-in "Sprites/Default" (SampleGlowShaders.h)
// The line and trail draw with "Samples/Trace Line" (SampleGlowShaders.h), stored with their material.
// The lines screenshot tests compare the picture with golden images.
//
// The managed runtime must be running with the sample scripts (the Turner's asset listed). Objects are
// made through produce and added to writer; false with the reason in error. Main thread only.
#include <string>

#include "Runtime/Core/Math/Vector3.h"
#include "Tools/DataBuilder/BuiltinTextAndGUI.h"

inline const Vector3f kLinesSceneTracePoints[3] = {Vector3f(-6.5f, -4.5f, 0.0f), Vector3f(-2.0f, -1.5f, 0.0f),
                                                   Vector3f(6.5f, 0.5f, 0.0f)};
inline const Vector3f kLinesScenePivot(-3.5f, 2.2f, 0.0f);
inline constexpr float kLinesSceneHarpoonRadius = 1.8f;
inline constexpr float kLinesSceneDegreesPerSecond = 240.0f;
inline constexpr float kLinesSceneTrailTime = 0.6f;
inline constexpr float kLinesSceneSpriteSize = 1.5f;

bool AddLinesScene(const ProduceBuiltinObject& produce, AssetFileWriter& writer, std::string& error);
