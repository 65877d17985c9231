/*
 * Checks the two-way table between key names and key codes. Names become codes through a lookup
 * map that is built on first use, and a sweep over the whole code range ties that direction to the
 * one from code to name. The map is shared by the whole process, so the last test leaves it built
 * again after destroying it.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Player/KeyCodes.h"

namespace
{
TEST(KeyCodes, NamesGiveTheirCodes)
{
    // Numbered names run in blocks: "joystick 2 button 3" is 350 + 1 * 20 + 3 = 373, and "world
    // 95" is 160 + 95 = 255. A name that is not known gives 0, as does a null pointer.
    struct Case
    {
        const char* name;
        KeyCode code;
    } cases[] = {
        {"a", 97},
        {"z", 122},
        {"space", 32},
        {"0", 48},
        {"!", 33},
        {"@", 64},
        {"[", 91},
        {"`", 96},
        {"backspace", 8},
        {"delete", 127},
        {"world 0", 160},
        {"world 95", 255},
        {"[0]", 256},
        {"[+]", 270},
        {"enter", 271},
        {"return", 13},
        {"page down", 281},
        {"f1", 282},
        {"f15", 296},
        {"numlock", 300},
        {"left alt", 308},
        {"right super", 312},
        {"undo", 322},
        {"mouse 0", 323},
        {"mouse 6", 329},
        {"joystick button 19", 349},
        {"joystick 1 button 0", 350},
        {"joystick 2 button 3", 373},
        {"joystick 11 button 19", 569},
        // Not in the table: upper case, out-of-range numbers, near misses.
        {"", 0},
        {"A", 0},
        {"Space", 0},
        {"mouse 7", 0},
        {"joystick 12 button 0", 0},
        {"joystick button 20", 0},
        {"shift", 0},
        {"%", 0},
        {"space ", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.code, StringToKeyCode(c.name)) << '"' << c.name << '"';
    EXPECT_EQ(0, StringToKeyCode(nullptr));
}

TEST(KeyCodes, CodesGiveTheirNames)
{
    EXPECT_STREQ("left alt", KeyCodeToString(308));
    EXPECT_STREQ("", KeyCodeToString(37));
    EXPECT_STREQ("", KeyCodeToString(0));
    EXPECT_STREQ("", KeyCodeToString(65)) << "upper-case letters have no codes";
    EXPECT_STREQ("", KeyCodeToString(570));
    EXPECT_STREQ("", KeyCodeToString(-1));
    EXPECT_STREQ("\\", KeyCodeToString(92));
}

TEST(KeyCodes, EveryNamedCodeRoundTripsAndOnlyTheEmptyNameRepeats)
{
    int unnamed = 0;
    for (KeyCode code = 0; code < kKeyCodeCount; ++code)
    {
        std::string name = KeyCodeToString(code);
        if (name.empty())
        {
            // Codes without a name cannot round trip, because the empty name looks up as 0. If two
            // codes shared a name, at least one of them would fail the check below.
            ++unnamed;
            continue;
        }
        EXPECT_EQ(code, StringToKeyCode(name.c_str())) << name;
    }
    EXPECT_EQ(92, unnamed);
}

TEST(KeyCodes, MapCanBeRebuiltAfterItWasDestroyed)
{
    DestroyKeyNameMap();
    EXPECT_EQ(97, StringToKeyCode("a")) << "built again on demand";
    BuildKeyNameMap();
    // A second build on top of a finished map must do no harm, hence the repeated call.
    BuildKeyNameMap();
    EXPECT_EQ(329, StringToKeyCode("mouse 6"));
}
} // namespace
