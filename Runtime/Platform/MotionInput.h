#pragma once
// MotionInput: the engine's side of the device's motion sensors. The latest accelerometer sample
// (in g, already turned to the content orientation by the shell) arrives on the sensor thread and is
// read by scripts on the main thread; both sides take the acceleration mutex, so a reader never sees
// a half-written sample. The motion state (gyroscope, gravity, user acceleration, attitude) is
// written once per frame on the main thread and read there.
//
// Cost: one uncontended lock per sample and per read.

struct Vector3Sample
{
    float x;
    float y;
    float z;
};

// Sensor thread (or any thread): the sample becomes the latest acceleration.
void PushAccelerationSample(float x, float y, float z, double timestamp);
// The entry the shell's accelerometer handler calls; same as PushAccelerationSample.
void AddAccelerationSample(float x, float y, float z, double timestamp);
// Any thread: a consistent copy of the latest acceleration; (0, 0, 0) before the first sample.
Vector3Sample GetLastAcceleration();
// Graphics start-up and player shutdown: the latest acceleration becomes (0, 0, 0).
void ResetAccelerationState();

// The per-frame motion state, main thread.
struct MotionState
{
    Vector3Sample rotationRate{0, 0, 0};
    Vector3Sample rotationRateUnbiased{0, 0, 0};
    Vector3Sample gravity{0, 0, 0};
    Vector3Sample userAcceleration{0, 0, 0};
    float attitude[4] = {0, 0, 0, 1}; // x, y, z, w
};
void SetGyroRotationRate(float x, float y, float z);
void SetGyroRotationRateUnbiased(float x, float y, float z);
void SetGravity(float x, float y, float z);
void SetUserAcceleration(float x, float y, float z);
void SetAttitudeQuaternion(float x, float y, float z, float w);
const MotionState& GetMotionState();

// Turns a device-axis vector's x and y to the content orientation (engine screen orientation 1-4;
// any other value leaves them).
void RotateToContentOrientation(int orientation, float& x, float& y);
