#pragma once
// The physics build's scene 0 (zentu-data-builder --physics): a static ground box 10 x 1 x 10 with its
// top at y = 0, a trigger box 2 x 1 x 2 from y = 1.5 to 2.5, a static crate beside them, and the
// "Falling Box", a 1 m box with a rigid body dropped from y = 5 through the trigger onto the ground.
// It carries a Samples.ContactLogger (SampleScripts/ContactLogger.h) that logs its trigger and
// collision messages and at frame kPhysicsSceneJumpFrame throws the box up again, so that the run
// shows every message: the ground contact ends and the trigger is passed a second time. The contact
// log test runs the scene at fixed frames and compares the log with a golden file.
// The logger's script asset is one of every build's (kOtherSampleScripts in SampleBehaviours.h).
#include <string>

#include "Tools/DataBuilder/BuiltinTextAndGUI.h"

inline constexpr int kPhysicsSceneJumpFrame = 90;
inline constexpr float kPhysicsSceneJumpSpeed = 6.0f;

bool AddPhysicsScene(const ProduceBuiltinObject& produce, AssetFileWriter& writer, std::string& error);
