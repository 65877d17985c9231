/*
 * Turns names and transform paths into CRC-32 identifiers and keeps a table of the well-known
 * names with their hashes. Single names are hashed in one go, while a path is hashed piece by
 * piece by carrying the unfinished state along. The table is filled through the same hash
 * function, so its ids compare directly with hashes made elsewhere by it.
 */
#include "Runtime/Animation/KnownNames.h"

#include <cstring>

#include "Runtime/Core/Utilities/Hashes.h"

namespace kinemot
{
namespace
{
// The order must match the KnownName enumerators, for example GravityWeight at 43 and PositionX at
// 92; an insertion before them would shift their hashes.
const char* const kNames[kKnownNameCount] = {
    "T", "Q", "S", "A", "B", "C", "D", "E", "X", "Y", "Z", "W",
    "Result", "Min", "Max", "Value", "MinMin", "MinMax", "MaxMin", "MaxMax", "In", "Out",
    "RangeA", "RangeB", "RangeC", "RangeD", "RangeE", "WeightA", "WeightB", "WeightC", "WeightD", "WeightE",
    "OutA", "OutB", "OutC", "OutD", "OutE", "Num", "Den", "Rem", "DampTime", "DeltaTime",
    "PreviousValue", "GravityWeight", "SrcRefX", "DstRefX", "SrcPivotX", "DstPivotX", "RefWeight",
    "PivotWeight", "XI", "XO",
    "Condition", "StateTime", "StateSpeed", "StateExitTime", "DoTransition", "NextStateStartTime",
    "TransitionDuration", "TransitionOffset", "TransitionStartTime", "StateMachineWeight",
    "TransitionTime", "BlendWeight", "StateWeight", "StabilizeFeet", "RootX", "LeftFoot.WeightT",
    "LeftFoot.WeightR", "RightFoot.WeightT", "RightFoot.WeightR", "ComputeSource",
    "LookAt", "LeftFootX", "RightFootX", "LeftFootSpeedT", "LeftFootSpeedQ", "RightFootSpeedT",
    "RightFootSpeedQ", "LeftFootStableT", "LeftFootStableQ", "RightFootStableT",
    "RightFootStableQ", "RootSpeedT", "RootSpeedQ", "RootStableT", "RootStableQ", "LeftFootProjX",
    "RightFootProjX", "PlantFeet", "LeftFootSafeX", "RightFootSafeX",
    "PositionX", "PositionY", "PositionZ", "QuaternionX", "QuaternionY", "QuaternionZ", "QuaternionW",
    "ScaleX", "ScaleY", "ScaleZ", "DynamicCurve"};
} // namespace

uint32_t HashName(const char* name, size_t length)
{
    return Crc32Finish(Crc32Update(Crc32Begin(), name, length));
}

uint32_t HashName(const char* name)
{
    return HashName(name, std::strlen(name));
}

uint32_t AppendPathToCRC32(uint32_t state, const char* name)
{
    // The separator goes between names only. From the preset state, "Hips" and then "Spine" leave
    // the state of "Hips/Spine", so finishing it equals HashName of that whole path.
    if (state != Crc32Begin())
        state = Crc32Update(state, "/", 1);
    return Crc32Update(state, name, std::strlen(name));
}

const KnownNameEntry* GetKnownNameTable()
{
    // A function-local static is built once, under the compiler's thread-safe guard.
    static const struct Table
    {
        KnownNameEntry entries[kKnownNameCount];
        Table()
        {
            for (uint32_t i = 0; i < kKnownNameCount; ++i)
                entries[i] = {HashName(kNames[i]), kNames[i]};
        }
    } table;
    return table.entries;
}

uint32_t KnownNameHash(uint32_t index)
{
    // No range check here: the caller must keep the index below 103.
    return GetKnownNameTable()[index].id;
}
} // namespace kinemot
