#pragma once
// The physics manager's per-frame work, run by the player loop through its physics slots
// (InstallPhysicsPlayerLoopHooks fills them at start-up):
//
//   physicsTimeScaleZero      PhysicsZeroTimeScaleHook      time scale (almost) 0: nothing to do
//   physicsBeforeFixedSteps   PhysicsBeforeFixedStepsHook   first fixed step of a frame: undo last
//                                                           frame's interpolated poses
//   physicsFixedStep          PhysicsFixedStepHook          every fixed step: StepPhysicsScene
//   physicsInterpolation      PhysicsInterpolationHook      after the fixed steps: interpolate
//   physicsLateFrame          PhysicsLateFrameHook          rendered frames: the cloth pass, the cloth
//                                                           scene's step (only while playing with a
//                                                           frame delta above 0; fetched always, released
//                                                           once it holds no cloth), FinishClothSkinning
//
// A step logs the queued collider errors, simulates the scene by the fixed delta time (the main thread
// runs jobs meanwhile), writes every awake body's pose back into its Transform in hierarchy-depth order
// (parents first) with the colliders' transform messages off, and delivers the step's events.
//
// Main thread. Write-back and interpolation walk intrusive lists and allocate nothing.
class PhysicsManager;
class PxScene;

void StepPhysicsScene(PhysicsManager& manager);
void ResetTransformsToBodyPoses(PhysicsManager& manager);
void InterpolateRigidbodyPoses(PhysicsManager& manager);

void PhysicsZeroTimeScaleHook();
void PhysicsBeforeFixedStepsHook();
void PhysicsFixedStepHook();
void PhysicsInterpolationHook();
void PhysicsLateFrameHook();
// Steps the cloth scene by the frame delta and writes every cloth back.
void SimulateClothScene(PxScene& scene);
// The cloth-driving renderers take their simulated vertices; the list empties.
void FinishClothSkinning(PhysicsManager& manager);

void InstallPhysicsPlayerLoopHooks();
