/*
 * Holds the latest motion readings, each new one overwriting the last, and turns x/y pairs to
 * match a content orientation. The mutex covers the acceleration sample, so a reader gets x, y and
 * z from one push.
 */
#include "Runtime/Platform/MotionInput.h"

#include "Runtime/Core/Threads/Mutex.h"

namespace
{
Mutex& AccelerationMutex()
{
    static Mutex mutex;
    return mutex;
}
Vector3Sample s_LastAcceleration{0.0f, 0.0f, 0.0f};
MotionState s_MotionState;
} // namespace

// The timestamp is ignored: the last call wins, whatever its time.
void PushAccelerationSample(float x, float y, float z, double)
{
    ScopedMutexLock lock(AccelerationMutex());
    s_LastAcceleration = {x, y, z};
}

void AddAccelerationSample(float x, float y, float z, double timestamp)
{
    PushAccelerationSample(x, y, z, timestamp);
}

Vector3Sample GetLastAcceleration()
{
    ScopedMutexLock lock(AccelerationMutex());
    return s_LastAcceleration;
}

void ResetAccelerationState()
{
    ScopedMutexLock lock(AccelerationMutex());
    s_LastAcceleration = {0.0f, 0.0f, 0.0f};
}

void SetGyroRotationRate(float x, float y, float z)
{
    s_MotionState.rotationRate = {x, y, z};
}

void SetGyroRotationRateUnbiased(float x, float y, float z)
{
    s_MotionState.rotationRateUnbiased = {x, y, z};
}

void SetGravity(float x, float y, float z)
{
    s_MotionState.gravity = {x, y, z};
}

void SetUserAcceleration(float x, float y, float z)
{
    s_MotionState.userAcceleration = {x, y, z};
}

void SetAttitudeQuaternion(float x, float y, float z, float w)
{
    s_MotionState.attitude[0] = x;
    s_MotionState.attitude[1] = y;
    s_MotionState.attitude[2] = z;
    s_MotionState.attitude[3] = w;
}

// Returns a reference to the live state, so later setter calls show through it.
const MotionState& GetMotionState()
{
    return s_MotionState;
}

// For (0.25, 0.5), 2 gives (-0.25, -0.5), 3 gives (-0.5, 0.25) and 4 gives (0.5, -0.25); other
// values change nothing.
void RotateToContentOrientation(int orientation, float& x, float& y)
{
    // Copies are needed because x is overwritten before y is computed.
    const float ox = x, oy = y;
    switch (orientation)
    {
    case 2:
        x = -ox;
        y = -oy;
        break;
    case 3:
        x = -oy;
        y = ox;
        break;
    case 4:
        x = oy;
        y = -ox;
        break;
    default:
        break;
    }
}
