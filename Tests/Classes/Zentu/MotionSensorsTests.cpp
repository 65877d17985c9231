// The accelerometer: off at frequency 0, its interval otherwise, samples turned by the content
// orientation, and a reader on another thread never seeing half of a sample.
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "Classes/UI/ZentuView.h"
#include "Classes/Zentu/MotionSensors.h"
#include "Runtime/Platform/MotionInput.h"

namespace
{
// Feeds accelerometer samples and device motion by hand and checks the values the engine reads
// back. AppStartMotionUpdates creates the manager and sets its rate, and readings are then turned
// by the orientation of the registered view. Manager, last sample and view are global, so each
// test begins and ends with updates stopped and the sample reset.
class MotionSensorsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        AppStopMotionUpdates();
        ResetAccelerationState();
        SetMotionOrientationView(&m_View);
    }
    void TearDown() override
    {
        // The view is a member of the fixture and must not stay registered after it is destroyed.
        SetMotionOrientationView(nullptr);
        AppStopMotionUpdates();
        ResetAccelerationState();
    }
    ZentuView m_View{320, 480, 2.0f};
};

TEST_F(MotionSensorsTest, FrequencyZeroLeavesTheAccelerometerOff)
{
    AppStartMotionUpdates(0);
    ASSERT_NE(nullptr, GetMotionManager());
    EXPECT_FALSE(GetMotionManager()->accelerometerActive);
    // With the accelerometer off the sample is dropped, so the zeros left by the reset remain.
    OnAccelerometerData(0.5, 0.5, -1.0, 1.0);
    const Vector3Sample a = GetLastAcceleration();
    EXPECT_EQ(0.0f, a.x);
    EXPECT_EQ(0.0f, a.z);

    // Stopping drops the manager; without this the next start would change nothing, as the start
    // at 10 shows.
    AppStopMotionUpdates();
    AppStartMotionUpdates(60);
    EXPECT_TRUE(GetMotionManager()->accelerometerActive);
    EXPECT_EQ(1.0f / 60.0f, GetMotionManager()->accelerometerUpdateInterval);
    AppStartMotionUpdates(10); // the manager exists: nothing changes
    EXPECT_EQ(1.0f / 60.0f, GetMotionManager()->accelerometerUpdateInterval);
}

TEST_F(MotionSensorsTest, SamplesTurnWithTheContentOrientation)
{
    AppStartMotionUpdates(60);
    // The sample is (0, 1, -0.5). Orientation 2 is a half turn and gives (0, -1); 3 and 4 are
    // quarter turns in opposite directions. 0 behaves like 1, and z is the same in all cases.
    struct Case
    {
        int orientation;
        float x, y;
    } cases[] = {{1, 0, 1}, {2, 0, -1}, {3, -1, 0}, {4, 1, 0}, {0, 0, 1}};
    for (const Case& c : cases)
    {
        m_View.setContentOrientation(c.orientation);
        OnAccelerometerData(0.0, 1.0, -0.5, 0.0);
        const Vector3Sample a = GetLastAcceleration();
        EXPECT_EQ(c.x, a.x) << c.orientation;
        EXPECT_EQ(c.y, a.y) << c.orientation;
        EXPECT_EQ(-0.5f, a.z);
    }
}

TEST_F(MotionSensorsTest, DeviceMotionIsTurnedAndMissingReadingsAreZero)
{
    // Before any start the attitude reads as the identity quaternion, whose w is at index 3.
    AppUpdateMotionData();
    EXPECT_EQ(1.0f, GetMotionState().attitude[3]);
    AppStartMotionUpdates(60);
    m_View.setContentOrientation(2);
    DeviceMotionReading reading;
    // Only gravity is given. The half turn makes its y of -1 into 1, and the rotation rate left
    // out reads as 0.
    reading.gravity = {0.0, -1.0, 0.0};
    GetMotionManager()->deviceMotion = reading;
    AppUpdateMotionData();
    EXPECT_EQ(1.0f, GetMotionState().gravity.y);
    EXPECT_EQ(0.0f, GetMotionState().rotationRate.x);
    // Identity turned by a half turn about z.
    EXPECT_EQ(1.0f, GetMotionState().attitude[2]);
    EXPECT_EQ(0.0f, GetMotionState().attitude[3]);
}

TEST_F(MotionSensorsTest, AReaderNeverSeesHalfASample)
{
    AppStartMotionUpdates(60);
    // The writer gives all three axes the same number, so a sample whose axes differ was mixed
    // from two writes.
    std::atomic<bool> stop{false};
    std::thread sensor(
        [&]
        {
            for (int i = 1; !stop.load(); ++i)
                OnAccelerometerData(i, i, i, 0.0); // orientation 0: unturned
        });
    int torn = 0;
    for (int i = 0; i < 200000; ++i)
    {
        const Vector3Sample a = GetLastAcceleration();
        torn += a.x != a.y || a.y != a.z;
    }
    stop = true;
    // The thread has to be joined before it goes out of scope: destroying a joinable std::thread
    // ends the program.
    sensor.join();
    EXPECT_EQ(0, torn);
}
} // namespace
