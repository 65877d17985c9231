/*
 * Checks three small holders of text: UTF-16 strings that own or borrow their units, the copy
 * buffer, and preferences. The copy buffer and the preference store outlive a single test, so the
 * buffer is emptied and the store hooks are removed at the end. Stored preferences stay behind, so
 * each test needs keys of its own.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "Runtime/Core/Utilities/CopyBuffer.h"
#include "Runtime/Core/Utilities/Preferences.h"
#include "Runtime/Core/Utilities/UTF16String.h"

TEST(UTF16String, FromUTF8)
{
    UTF16String empty("");
    EXPECT_EQ(empty.GetUnits(), nullptr);
    EXPECT_EQ(empty.GetLength(), 0);
    EXPECT_FALSE(empty.OwnsBuffer());

    UTF16String text("h\xC3\xA9!");
    ASSERT_EQ(text.GetLength(), 3);
    EXPECT_TRUE(text.OwnsBuffer());
    EXPECT_EQ(text.GetUnits()[1], 0xE9);

    // One ill-formed sequence empties the whole string; the valid "ab" is not kept.
    UTF16String invalid("ab\xC0\x80");
    EXPECT_EQ(invalid.GetLength(), 0);
}

TEST(UTF16String, CopiesOwnTheirUnitsAndBorrowingReleasesOwnedOnes)
{
    const uint16_t managed[] = {'m', 'o', 'n', 'o'};
    UTF16String borrowed;
    borrowed.AssignBorrowed(managed, 4);
    EXPECT_EQ(borrowed.GetUnits(), managed);
    EXPECT_FALSE(borrowed.OwnsBuffer());

    // Copying a borrowed string allocates, so the copy does not depend on the memory that was
    // borrowed.
    UTF16String copy(borrowed);
    EXPECT_TRUE(copy.OwnsBuffer());
    EXPECT_NE(copy.GetUnits(), managed);
    EXPECT_EQ(copy.GetUnits()[3], 'o');

    UTF16String owned("text");
    owned = copy;
    EXPECT_EQ(owned.GetLength(), 4);
    owned.AssignBorrowed(nullptr, 0);
    EXPECT_EQ(owned.GetUnits(), nullptr);
    EXPECT_EQ(owned.GetLength(), 0);
}

TEST(CopyBuffer, HoldsACopy)
{
    EngineString text("copied");
    SetCopyBuffer(text);
    text = "changed";
    EXPECT_EQ(GetCopyBuffer(), "copied");
    SetCopyBuffer("");
}

namespace
{
// The hooks are lambdas without captures, so the map they share has to live outside the test body.
std::map<std::string, std::string> s_Platform;
} // namespace

TEST(Preferences, YesAndNoOrTheDefault)
{
    SetStringPreference("TestFlag", "yes");
    EXPECT_TRUE(GetBoolPreference("TestFlag", false));
    SetBoolPreference("TestFlag", false);
    EXPECT_EQ(GetStringPreference("TestFlag"), "no");
    EXPECT_FALSE(GetBoolPreference("TestFlag", true));
    // The spelling must match exactly: "YES" is neither yes nor no, so the default comes back
    // either way.
    SetStringPreference("TestFlag", "YES");
    EXPECT_TRUE(GetBoolPreference("TestFlag", true));
    EXPECT_FALSE(GetBoolPreference("TestFlag", false));
    EXPECT_EQ(GetStringPreference("NeverStored"), "");
}

TEST(Preferences, IntegersAndTextsKeepTheirKinds)
{
    SetIntPreference("TestLevel", -3);
    EXPECT_EQ(-3, GetIntPreference("TestLevel", 9));
    EXPECT_EQ(GetStringPreference("TestLevel"), "") << "an integer is not a text";
    // A key holds one kind at a time: the text replaces the integer -3, and reading an integer
    // then gives the default.
    SetStringPreference("TestLevel", "4");
    EXPECT_EQ(9, GetIntPreference("TestLevel", 9)) << "a text is not an integer";
    EXPECT_EQ(7, GetIntPreference("NeverStoredLevel", 7));
}

TEST(Preferences, PlatformStoreTakesOver)
{
    SetPreferenceStoreHooks(
        [](const char* key, const char* defaultValue)
        {
            auto found = s_Platform.find(key);
            return EngineString(found == s_Platform.end() ? defaultValue : found->second.c_str());
        },
        [](const char* key, const char* value) { s_Platform[key] = value; });
    SetBoolPreference("StatsDone", true);
    EXPECT_EQ(s_Platform["StatsDone"], "yes");
    EXPECT_TRUE(GetBoolPreference("StatsDone", false));
    EXPECT_EQ(GetStringPreference("Missing"), "");
    SetPreferenceStoreHooks(nullptr, nullptr);
    // The value went to the platform map alone, so the built-in store answers with the default
    // once the hooks are gone.
    EXPECT_FALSE(GetBoolPreference("StatsDone", false));
}
