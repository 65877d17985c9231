// Orientation arithmetic: the orientation reached by a rotation, its rounding and its failures, the
// conversions between engine and interface orientations, and a view turned between orientations.
#include <cmath>
#include <cstdarg>
#include <numbers>
#include <string>

#include <gtest/gtest.h>

#include "Classes/UI/OrientationSupport.h"
#include "Classes/Zentu/ShellState.h"
#include "Runtime/Core/Utilities/Logging.h"

namespace
{
std::string s_OrientationConsole;
int CaptureOrientationConsole(int, const char* format, va_list arguments)
{
    char line[256];
    std::vsnprintf(line, sizeof(line), format, arguments);
    s_OrientationConsole += line;
    return 0;
}

AffineTransform Degrees(double degrees)
{
    return RotationTransform(degrees * std::numbers::pi / 180.0);
}

TEST(OrientationSupport, TurningAnOrientationFollowsTheTable)
{
    struct Case
    {
        double degrees;
        int results[4]; // for orientations 1-4
    } cases[] = {
        {0, {1, 2, 3, 4}},   {180, {2, 1, 4, 3}},  {-180, {2, 1, 4, 3}},  {90, {3, 4, 2, 1}},
        {-90, {4, 3, 1, 2}}, {89.6, {3, 4, 2, 1}}, {-90.4, {4, 3, 1, 2}}, {179.7, {2, 1, 4, 3}},
    };
    for (const Case& c : cases)
        for (int o = 1; o <= 4; ++o)
            EXPECT_EQ(c.results[o - 1], OrientationAfterTransform(o, Degrees(c.degrees))) << c.degrees << " from " << o;
    // The rotations the orientation functions build agree with the table.
    EXPECT_EQ(3, OrientationAfterTransform(1, RotationForOrientation(3)));
    EXPECT_EQ(4, OrientationAfterTransform(3, RotationBetweenOrientations(1, 2)));
    EXPECT_EQ(2, OrientationAfterTransform(1, RotationBetweenOrientations(3, 4))); // a half turn
}

TEST(OrientationSupport, AnOrientationOutsideOneToFourIsPrintedAndKept)
{
    s_OrientationConsole.clear();
    SetConsolePrintHook(&CaptureOrientationConsole);
    EXPECT_EQ(0, OrientationAfterTransform(0, Degrees(180)));
    EXPECT_EQ(5, OrientationAfterTransform(5, Degrees(-90)));
    EXPECT_EQ(0, OrientationAfterTransform(0, Degrees(0))); // no turn: nothing printed
    // A missing transform (all zeros) is no turn either.
    EXPECT_EQ(2, OrientationAfterTransform(2, AffineTransform{0, 0, 0, 0, 0, 0}));
    SetConsolePrintHook(nullptr);
    EXPECT_EQ("rotation unhandled: 180\nrotation unhandled: -90\n", s_OrientationConsole);
}

TEST(OrientationSupport, ARotationThatIsNoQuarterTurnIsAFatalAssertion)
{
    for (double degrees : {45.0, 91.0, -135.0})
        EXPECT_THROW(OrientationAfterTransform(1, Degrees(degrees)), ShellAssertionFailure) << degrees;
}

TEST(OrientationSupport, OrientationsConvertUnchangedAndEverythingElseIsPortrait)
{
    for (int o = 0; o <= 4; ++o)
    {
        EXPECT_EQ(o, EngineToInterfaceOrientation(o));
        EXPECT_EQ(o, InterfaceToEngineOrientation(o));
    }
    for (int o : {5, -1, 99})
    {
        EXPECT_EQ(1, EngineToInterfaceOrientation(o));
        EXPECT_EQ(1, InterfaceToEngineOrientation(o));
    }
    EXPECT_EQ(2u, InterfaceOrientationMask(1));
    EXPECT_EQ(16u, InterfaceOrientationMask(4));
    EXPECT_EQ(0u, InterfaceOrientationMask(5));
}

TEST(OrientationSupport, AViewTurnedAQuarterSwapsItsBounds)
{
    OrientedViewGeometry view;
    view.boundsWidth = 320;
    view.boundsHeight = 480;
    ApplyOrientationToView(1, view, 3, true);
    EXPECT_NEAR(480.0, view.boundsWidth, 1e-9);
    EXPECT_NEAR(320.0, view.boundsHeight, 1e-9);
    EXPECT_NEAR(1.0, view.transform.b, 1e-12);
    // Turning it back to where the controller stands undoes the turn.
    ApplyOrientationToView(1, view, 1, true);
    EXPECT_NEAR(320.0, view.boundsWidth, 1e-9);
    EXPECT_NEAR(1.0, view.transform.a, 1e-12);
    // Before OS 8 the target's own rotation is used, whatever the controller shows.
    ApplyOrientationToView(3, view, 2, false);
    EXPECT_NEAR(-1.0, view.transform.a, 1e-12);
    EXPECT_NEAR(320.0, view.boundsWidth, 1e-9);
}
} // namespace
