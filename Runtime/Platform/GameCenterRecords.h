#pragma once
// The records the game-service code fills for the scripts' GameCenterPlatform and GcLeaderboard. They
// are the managed value types of the same names: native code fills them in memory and passes their
// address, so field order and widths are shared with the managed declarations (which check them
// against these). References are managed objects; a record lives on the stack of the thread that
// fills it, where the collector sees it, or inside a managed array.
#include <cstdint>

namespace System
{
class Object;
class String;
} // namespace System

struct GcUserProfileData
{
    System::String* userName; // the player's alias; null when none
    System::String* userID;
    int32_t isFriend;
    System::Object* image; // a Texture2D wrapper: the placeholder before system 5.0, else null
};

struct GcAchievementDescriptionData
{
    System::String* identifier;
    System::String* title;
    System::Object* image; // always null: the image follows separately
    System::String* achievedDescription;
    System::String* unachievedDescription;
    int32_t hidden;
    int32_t points;
};

struct GcAchievementData
{
    System::String* identifier;
    double percentCompleted;
    int32_t completed;
    int32_t hidden;
    int32_t lastReportedDate; // whole seconds since 1970-01-01
};

struct GcScoreData
{
    System::String* category;
    uint32_t valueLow; // the low 32 bits of the 64-bit score
    int32_t valueHigh; // the high 32 bits
    int32_t date;      // whole seconds since 1970-01-01
    System::String* formattedValue;
    System::String* playerID;
    int32_t rank;
};
