/*
 * Turns raw motion readings to match the orientation of the view's content and passes them to the
 * engine's input. Accelerometer samples are forwarded as they arrive, while gyroscope and device
 * motion readings wait in the shared manager state until AppUpdateMotionData sends them. That
 * state exists only between AppStartMotionUpdates and AppStopMotionUpdates.
 */
#include "Classes/Zentu/MotionSensors.h"

#include <atomic>
#include <memory>

#include "Classes/UI/ZentuView.h"
#include "Runtime/Platform/MotionInput.h"

namespace
{
// Not owned, so it must be set to null before the view is destroyed. The release store and acquire
// load let a thread that reads the pointer also see the view as it was when stored.
std::atomic<const ZentuView*> s_MotionView{nullptr};
std::unique_ptr<MotionManagerState> s_MotionManager;

int MotionContentOrientation()
{
    const ZentuView* view = s_MotionView.load(std::memory_order_acquire);
    return view ? view->contentOrientation() : 0;
}

// Only x and y change with the orientation; z passes through because the turn is about that axis.
Vector3Sample TurnedSample(const MotionSample3& sample, int orientation)
{
    float x = float(sample.x), y = float(sample.y);
    RotateToContentOrientation(orientation, x, y);
    return {x, y, float(sample.z)};
}

// Hamilton product q * r, both (x, y, z, w).
void MultiplyQuaternions(const float q[4], const float r[4], float out[4])
{
    out[0] = q[3] * r[0] + q[0] * r[3] + q[1] * r[2] - q[2] * r[1];
    out[1] = q[3] * r[1] - q[0] * r[2] + q[1] * r[3] + q[2] * r[0];
    out[2] = q[3] * r[2] + q[0] * r[1] - q[1] * r[0] + q[2] * r[3];
    out[3] = q[3] * r[3] - q[0] * r[0] - q[1] * r[1] - q[2] * r[2];
}
} // namespace

void SetMotionOrientationView(const ZentuView* view)
{
    s_MotionView.store(view, std::memory_order_release);
}

void AppStartMotionUpdates(int accelerometerFrequency, bool accelerometerAvailable)
{
    if (s_MotionManager)
        return;
    s_MotionManager = std::make_unique<MotionManagerState>();
    // Requiring at least 1 keeps the division below from dividing by zero; 50 gives an interval of
    // 0.02 seconds. Otherwise the manager exists with the accelerometer inactive, and
    // OnAccelerometerData drops its samples.
    if (accelerometerAvailable && accelerometerFrequency >= 1)
    {
        s_MotionManager->accelerometerActive = true;
        s_MotionManager->accelerometerUpdateInterval = 1.0f / float(accelerometerFrequency);
    }
}

void OnAccelerometerData(double x, double y, double z, double timestamp)
{
    if (!s_MotionManager || !s_MotionManager->accelerometerActive)
        return;
    const Vector3Sample turned = TurnedSample({x, y, z}, MotionContentOrientation());
    AddAccelerationSample(turned.x, turned.y, turned.z, timestamp);
}

void AppUpdateMotionData()
{
    // These defaults are sent when there is no manager or no reading, so the engine gets zero
    // vectors and the identity attitude instead of stale values.
    Vector3Sample rate{0, 0, 0}, unbiased{0, 0, 0}, user{0, 0, 0}, gravity{0, 0, 0};
    float attitude[4] = {0, 0, 0, 1};
    if (s_MotionManager)
    {
        const int orientation = MotionContentOrientation();
        if (s_MotionManager->gyroRotationRate)
            rate = TurnedSample(*s_MotionManager->gyroRotationRate, orientation);
        if (const std::optional<DeviceMotionReading>& motion = s_MotionManager->deviceMotion)
        {
            unbiased = TurnedSample(motion->rotationRate, orientation);
            user = TurnedSample(motion->userAcceleration, orientation);
            gravity = TurnedSample(motion->gravity, orientation);
            const float q[4] = {float(motion->attitude[0]), float(motion->attitude[1]), float(motion->attitude[2]),
                                float(motion->attitude[3])};
            // Turns about z as (x, y, z, w): kTurn2 is 180 degrees, kTurn3 is -90 and kTurn4 is
            // +90. An identity attitude in orientation 2 becomes (0, 0, 1, 0).
            static const float kTurn2[4] = {0.0f, 0.0f, 1.0f, 0.0f};
            static const float kTurn3[4] = {0.0f, 0.0f, 0.70710677f, -0.70710677f};
            static const float kTurn4[4] = {0.0f, 0.0f, -0.70710677f, -0.70710677f};
            const float* turn = orientation == 2   ? kTurn2
                                : orientation == 3 ? kTurn3
                                : orientation == 4 ? kTurn4
                                                   : nullptr;
            if (turn)
                MultiplyQuaternions(q, turn, attitude);
            else
                std::copy(q, q + 4, attitude);
        }
    }
    SetGyroRotationRate(rate.x, rate.y, rate.z);
    SetGyroRotationRateUnbiased(unbiased.x, unbiased.y, unbiased.z);
    SetUserAcceleration(user.x, user.y, user.z);
    SetGravity(gravity.x, gravity.y, gravity.z);
    SetAttitudeQuaternion(attitude[0], attitude[1], attitude[2], attitude[3]);
}

void AppStopMotionUpdates()
{
    // Pointers obtained from GetMotionManager dangle after this.
    s_MotionManager.reset();
}

MotionManagerState* GetMotionManager()
{
    return s_MotionManager.get();
}
