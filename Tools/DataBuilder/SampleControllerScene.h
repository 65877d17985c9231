#pragma once
// The controller build's course (zentu-data-builder --controller), seen by the lit scene's camera at
// the origin under its sun: a ground box whose top is at y = -2 and four lanes along +x, each with a
// Samples.Walker on a CharacterController (the component's defaults: height 2, radius 0.3, skin 0.08,
// step offset 0.3, slope limit 45°) starting at x = -4 and, from x = -2 on, an obstacle:
//
//   "Walker Step 25"  z = 6    a 0.25 m step       climbed
//   "Walker Ramp 30"  z = 9    a 30° ramp          walked up
//   "Walker Step 50"  z = 12   a 0.5 m step        stops the walker
//   "Walker Ramp 60"  z = 15   a 60° ramp          stops the walker
//
// Every obstacle and walker is drawn with the box mesh and material given (a walker as a 0.6 x 2 x 0.6
// child box). The walkers move while the input timeline holds joystick 1's button 0.
#include <string>

#include "Tools/DataBuilder/BuiltinTextAndGUI.h"

class Material;
class Mesh;

inline constexpr float kControllerCourseGroundY = -2.0f;
inline constexpr float kControllerCourseObstacleX = -2.0f;

bool AddControllerCourse(const ProduceBuiltinObject& produce, AssetFileWriter& writer, Mesh& box, Material& material,
                         std::string& error);
