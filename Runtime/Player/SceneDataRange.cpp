/*
 * Edits and searches a range list that the caller owns, keeping no state between calls.
 */
#include "Runtime/Player/SceneDataRange.h"

void ResetSceneLightmapRanges(int32_t sceneHandle, int32_t count, SceneDataRanges& ranges)
{
    ranges.clear();
    if (count != 0)
        ranges.push_back({sceneHandle, 0, count});
}

void AppendSceneRange(int32_t sceneHandle, int32_t firstIndex, int32_t count, SceneDataRanges& ranges)
{
    ranges.push_back({sceneHandle, firstIndex, count});
}

// The search is linear and the first match wins, so a handle entered twice yields its earlier
// range.
int FindSceneLightmapRange(const SceneDataRanges& ranges, int32_t sceneHandle)
{
    for (size_t i = 0; i < ranges.size(); ++i)
    {
        if (ranges[i].sceneHandle == sceneHandle)
            return int(i);
    }
    return -1;
}
