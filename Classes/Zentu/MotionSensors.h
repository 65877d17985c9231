#pragma once
// The shell's motion sensors: the accelerometer, started at graphics start-up at the player's
// "accelerometerFrequency" (samples per second; 0 or less leaves it off), whose samples are turned to
// the engine view's content orientation and handed to the engine; and the per-frame copy of the
// gyroscope and device-motion readings into the engine's motion state. The device's sensors are the
// host's: accelerometer samples arrive as host events (the input timeline headless, the arrow keys
// windowed); gyroscope and device motion are switched off, so they read as absent.
//
// Samples may arrive on any thread: the content orientation is read atomically and the engine stores
// the sample under its lock. Everything else is main thread.
#include <optional>

class ZentuView;

struct MotionSample3
{
    double x = 0.0, y = 0.0, z = 0.0;
};
struct DeviceMotionReading
{
    MotionSample3 rotationRate;
    MotionSample3 userAcceleration;
    MotionSample3 gravity;
    double attitude[4] = {0.0, 0.0, 0.0, 1.0}; // x, y, z, w
};

// The motion manager as far as the shell uses it.
struct MotionManagerState
{
    bool accelerometerActive = false;
    float accelerometerUpdateInterval = 0.0f;
    std::optional<MotionSample3> gyroRotationRate;   // latest gyroscope data
    std::optional<DeviceMotionReading> deviceMotion; // latest device-motion data
};

// The view whose content orientation turns the samples; null turns nothing.
void SetMotionOrientationView(const ZentuView* view);
// Creates the motion manager on the first call and starts the accelerometer then (when available and
// frequency >= 1).
void AppStartMotionUpdates(int accelerometerFrequency, bool accelerometerAvailable = true);
// One accelerometer sample in g along the device axes; dropped while the accelerometer is off.
void OnAccelerometerData(double x, double y, double z, double timestamp);
// Once per frame before the touch table is aged.
void AppUpdateMotionData();
void AppStopMotionUpdates();
// Null when no motion manager exists.
MotionManagerState* GetMotionManager();
