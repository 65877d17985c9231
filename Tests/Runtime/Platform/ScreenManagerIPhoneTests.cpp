// The player's screen manager: the screen follows the shell's surface, corrected to its aspect,
// unless a resolution request asked for a size, which turns with the orientation.
#include <gtest/gtest.h>

#include <cctype>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Network/Web/HardwareStatsReport.h"
#include "Runtime/Platform/DeviceSettings.h"
#include "Runtime/Platform/ScreenManagerIPhone.h"

namespace
{
// Screen state, idle timer and device model are set through free functions and outlive a manager,
// so a new manager alone would not give a fresh start. The fixture resets the screen and the timer
// on both sides of a test and the model afterwards.
class ScreenManagerIPhoneTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ResetScreenState();
        SetIdleTimerEnabled(true);
        m_Manager = CreateScreenManagerIPhone();
    }
    void TearDown() override
    {
        // The test owns the manager it created and must free it itself.
        ZentuDelete(m_Manager, kMemManager);
        ResetScreenState();
        SetDeviceModel("");
        SetIdleTimerEnabled(true);
    }

    ScreenManager* m_Manager = nullptr;
};

TEST_F(ScreenManagerIPhoneTest, TheSurfaceCorrectsTheOrientationToItsAspect)
{
    // When the reported orientation does not fit the surface's aspect, it moves one step along a
    // fixed cycle: portrait, landscape left, portrait upside down, landscape right, portrait. So
    // 1136x640 reported as portrait becomes landscape left, and 640x1136 reported as landscape
    // left becomes upside down. A matching report is kept, and a square surface fits any
    // orientation.
    struct Case
    {
        unsigned width, height;
        int reported, corrected;
    };
    const Case cases[] = {
        {1136, 640, ScreenManager::kPortrait, ScreenManager::kLandscapeLeft},
        {1136, 640, ScreenManager::kPortraitUpsideDown, ScreenManager::kLandscapeRight},
        {640, 1136, ScreenManager::kLandscapeLeft, ScreenManager::kPortraitUpsideDown},
        {640, 1136, ScreenManager::kLandscapeRight, ScreenManager::kPortrait},
        {640, 1136, ScreenManager::kPortrait, ScreenManager::kPortrait},
        {1136, 640, ScreenManager::kLandscapeRight, ScreenManager::kLandscapeRight},
        {640, 640, ScreenManager::kLandscapeLeft, ScreenManager::kLandscapeLeft},
    };
    for (const Case& c : cases)
    {
        // Starts each case without the orientation and size of the one before.
        ResetScreenState();
        EXPECT_EQ(SetScreenSizeFromSurface(c.width, c.height, c.reported), c.corrected)
            << c.width << "x" << c.height << " " << c.reported;
        EXPECT_EQ(m_Manager->GetScreenOrientation(), c.reported); // the report is kept as it came
        EXPECT_EQ(GetResolvedRequestedOrientation(), c.corrected);
        // With no resolution request the screen is the surface.
        EXPECT_EQ(m_Manager->GetWidth(), int32_t(c.width));
        EXPECT_EQ(m_Manager->GetHeight(), int32_t(c.height));
    }
}

TEST_F(ScreenManagerIPhoneTest, AutomaticRotationStaysRequestedThroughSurfaceReports)
{
    // With automatic rotation requested, the surface report still returns the corrected
    // orientation, but it does not replace the request. In the test above, where no request was
    // made, the corrected orientation became the resolved one.
    m_Manager->RequestOrientation(ScreenManager::kAutoRotation);
    EXPECT_EQ(SetScreenSizeFromSurface(1136, 640, ScreenManager::kPortrait), ScreenManager::kLandscapeLeft);
    EXPECT_TRUE(IsAutoRotationRequested());
    EXPECT_EQ(GetResolvedRequestedOrientation(), ScreenManager::kPortrait); // the current one, as reported
}

TEST_F(ScreenManagerIPhoneTest, AnUnknownOrientationOnlyRecordsTheSurface)
{
    // A normal report first, so there is a known size and orientation that the next call must
    // leave alone.
    SetScreenSizeFromSurface(640, 1136, ScreenManager::kPortrait);
    // Orientation 0 is returned and stored as it came, but nothing is derived from it: the screen
    // keeps 640x1136 and the resolved orientation stays portrait.
    EXPECT_EQ(SetScreenSizeFromSurface(2048, 1536, 0), 0);
    EXPECT_EQ(m_Manager->GetScreenOrientation(), 0);
    EXPECT_EQ(m_Manager->GetWidth(), 640);
    EXPECT_EQ(m_Manager->GetHeight(), 1136);
    EXPECT_EQ(GetResolvedRequestedOrientation(), ScreenManager::kPortrait);
}

TEST_F(ScreenManagerIPhoneTest, ARequestedSizeTurnsWithTheOrientationAndWinsOverTheSurface)
{
    SetScreenSizeFromSurface(640, 1136, ScreenManager::kPortrait);
    int32_t width = 0, height = 0;
    GetRequestedSurfaceSize(width, height);
    EXPECT_EQ(width, 640); // nothing requested: the surface renders at the screen's size
    EXPECT_EQ(height, 1136);

    m_Manager->RequestOrientation(ScreenManager::kPortrait);
    // The size is asked for as 480x320 while portrait is requested, so the sides are swapped and
    // the longer one becomes the height.
    m_Manager->RequestResolution(480, 320, 1, 60);
    GetRequestedSurfaceSize(width, height);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 480);
    // A repeated surface report must not bring back 640x1136; the requested size and its refresh
    // rate stay in force.
    SetScreenSizeFromSurface(640, 1136, ScreenManager::kPortrait);
    EXPECT_EQ(m_Manager->GetWidth(), 320);
    EXPECT_EQ(m_Manager->GetHeight(), 480);
    EXPECT_EQ(m_Manager->GetCurrentResolution().refreshRate, 60);

    // Turned to landscape, the requested size turns too.
    SetScreenSizeFromSurface(1136, 640, ScreenManager::kLandscapeLeft);
    EXPECT_EQ(m_Manager->GetWidth(), 480);
    EXPECT_EQ(m_Manager->GetHeight(), 320);
    // The call reports success but changes no size: 1x1 was asked for and the width is still 480.
    EXPECT_TRUE(m_Manager->SetResolutionImmediate(1, 1, false, 30));
    EXPECT_EQ(m_Manager->GetWidth(), 480);
}

TEST_F(ScreenManagerIPhoneTest, TheSleepTimeoutIsTheIdleTimer)
{
    // The timeout has two readings: 15 while the idle timer runs and -1 while it is off. Setting 0
    // turns the timer on again, and the value then reads as 15, not 0.
    EXPECT_EQ(m_Manager->GetSleepTimeout(), 15);
    m_Manager->SetSleepTimeout(-1);
    EXPECT_FALSE(IsIdleTimerEnabled());
    EXPECT_EQ(m_Manager->GetSleepTimeout(), -1);
    m_Manager->SetSleepTimeout(0);
    EXPECT_TRUE(IsIdleTimerEnabled());
    EXPECT_EQ(m_Manager->GetSleepTimeout(), 15);
}

TEST_F(ScreenManagerIPhoneTest, SettingTheOrientationDirectlyOnlyComplains)
{
    SetScreenSizeFromSurface(640, 1136, ScreenManager::kPortrait);
    // The complaint goes to standard output, which is captured here so its text can be compared.
    testing::internal::CaptureStdout();
    m_Manager->SetScreenOrientation(ScreenManager::kLandscapeLeft);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("DO NOT CALL ScreenManagerIPhone::SetScreenOrientation\n"), std::string::npos) << printed;
    EXPECT_EQ(m_Manager->GetScreenOrientation(), ScreenManager::kPortrait);
}

TEST(DeviceSettings, TheModelGivesTheGenerationAndTheScreenDensity)
{
    // The density follows from the generation, not from the model's family: iPad2,4 and iPad2,5
    // give generations 10 and 15, with 132 and 163 dpi. Names that are not recognised, the empty
    // one included, give generation 0 and a density of -1.
    struct Case
    {
        const char* model;
        int generation;
        int dpi;
    };
    const Case cases[] = {
        {"iPhone2,1", 3, 163},     {"iPhone2,2", 10001, 326}, {"iPhone3,1", 8, 326},   {"iPhone5,2", 13, 326},
        {"iPhone5,3", 17, 326},    {"iPhone7,2", 21, 326},    {"iPhone7,1", 22, 401},  {"iPod4,1", 9, 326},
        {"iPod4,2", 10003, 326},   {"iPod5,1", 14, 326},      {"iPad2,4", 10, 132},    {"iPad2,5", 15, 163},
        {"iPad3,3", 12, 264},      {"iPad3,4", 16, 264},      {"iPad4,3", 19, 264},    {"iPad4,4", 20, 326},
        {"iPad4,7", 23, 326},      {"iPad5,3", 24, 264},      {"iPad5,1", 10002, 264}, {"Pixel 7", 0, -1},
        {"", 0, -1},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(DeviceGenerationForModel(c.model), c.generation) << c.model;
        // Uses the expected generation rather than the computed one, so a wrong model lookup does
        // not also fail the density check.
        EXPECT_EQ(ScreenDPIForGeneration(c.generation), c.dpi) << c.model;
    }
}

TEST(DeviceSettings, TheReportedModelAnswersTheScreenDensity)
{
    SetDeviceModel("iPad4,4");
    EXPECT_EQ(AppGetDeviceGeneration(), 20);
    EXPECT_EQ(AppGetScreenDPI(), 326.0f);
    // A second model must change both answers, so neither may be remembered from the first call.
    SetDeviceModel("Linux workstation");
    EXPECT_EQ(AppGetDeviceGeneration(), 0);
    EXPECT_EQ(AppGetScreenDPI(), -1.0f);
    // There is no fixture here to reset the model, so the test does it for those that follow.
    SetDeviceModel("");
}

TEST(DeviceSettings, TheTargetResolutionSettingPicksTheRenderingSize)
{
    // The screen is 640x960 in every case. Setting 3 scales it by 0.6 for generation 8 (384x576)
    // and by 0.75 for generation 21 (480x720); setting 5 halves it and 6 keeps it. Setting 7 gives
    // 768x1024, which is no single scale of the screen. A result of 0x0 means no size was picked,
    // as for settings 0 and 8, and for 4 on generation 21.
    struct Case
    {
        int setting, generation;
        int width, height;
    };
    const Case cases[] = {
        {3, 8, 384, 576},  {3, 21, 480, 720}, {4, 8, 512, 768},    {4, 21, 0, 0}, {5, 21, 320, 480},
        {6, 8, 640, 960},  {7, 0, 768, 1024}, {0, 21, 0, 0},       {8, 21, 0, 0},
    };
    for (const Case& c : cases)
    {
        // Starting from -1 shows that the 0x0 results are really written and not just left over.
        int width = -1, height = -1;
        TargetRenderSize(c.setting, c.generation, 640, 960, width, height);
        EXPECT_EQ(width, c.width) << c.setting << " " << c.generation;
        EXPECT_EQ(height, c.height) << c.setting << " " << c.generation;
    }
}
} // namespace

TEST(DeviceSettings, TheVendorIdentifierIsTheInstallationsRandomIdentifierAsAUUID)
{
    const std::string& vendor = AppGetVendorIdentifier();
    ASSERT_EQ(vendor.size(), 36u);
    std::string digits;
    for (size_t i = 0; i < vendor.size(); ++i)
    {
        // The dashes of the 8-4-4-4-12 UUID layout. The other 32 characters are upper-case hex
        // digits.
        if (i == 8 || i == 13 || i == 18 || i == 23)
        {
            EXPECT_EQ(vendor[i], '-') << vendor;
            continue;
        }
        EXPECT_NE(std::string("0123456789ABCDEF").find(vendor[i]), std::string::npos) << vendor;
        // The cast to unsigned char is needed because tolower is undefined for negative values
        // other than EOF.
        digits += static_cast<char>(std::tolower(static_cast<unsigned char>(vendor[i])));
    }
    // Without dashes and in lower case, the UUID is the install identifier digit for digit.
    EXPECT_EQ(digits, GetInstallIdentifier().c_str());
    // Compares addresses: both functions hand out the same string object, not just equal text.
    EXPECT_EQ(&AppGetDeviceIdentifier(), &vendor);
}
