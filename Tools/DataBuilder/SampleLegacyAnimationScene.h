#pragma once
// The legacy animation build's cube (zentu-data-builder --legacy-animation), seen by the lit scene's
// camera at the origin under its sun: "Dancing Cube" at (0, 0, 5), drawn with the box mesh and material
// given, carries an Animation with two legacy clips stored beside it and a Samples.CubeDance behaviour
// (SampleScripts/CubeDance.h) that plays the first and cross-fades to the second:
//
//   "Cube Bob"   1 s, looping: the cube bobs between y = -0.5 and 0.5 and turns once about its up axis
//                (tilted toward the camera, so its top shows)
//   "Cube Sway"  2 s, looping: the cube sways between x = -1 and 1 and rocks 30° either way about z
//
// The component does not play by itself: the behaviour plays "Cube Bob" in Start and cross-fades to
// "Cube Sway" over kCubeDanceFadeLength seconds at frame kCubeDanceCrossFadeFrame. The screenshot tests
// run it at a fixed frame time and compare pictures of frames before, during and after the fade.
//
// The managed runtime must be running with the sample scripts. False with the reason in error when an
// object cannot be made. Main thread only.
#include <string>

#include "Tools/DataBuilder/BuiltinTextAndGUI.h"

class Material;
class Mesh;

inline constexpr int kCubeDanceCrossFadeFrame = 30;
inline constexpr float kCubeDanceFadeLength = 0.3f;

bool AddDancingCube(const ProduceBuiltinObject& produce, AssetFileWriter& writer, Mesh& box, Material& material,
                    std::string& error);
