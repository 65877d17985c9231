#pragma once
// Which loaded scene owns which block of a list that several scenes share: the lightmaps of the
// lightmap settings, the GI systems of the scene mapping. Ranges are kept in load order and never
// overlap. Main thread.
#include <cstddef>
#include <cstdint>
#include <vector>

struct SceneDataRange
{
    int32_t sceneHandle;
    int32_t firstIndex;
    int32_t numIndices;

    bool operator==(const SceneDataRange&) const = default;
};
typedef std::vector<SceneDataRange> SceneDataRanges;

// Clears the list and, when count is not 0, enters the single range (sceneHandle, 0, count).
void ResetSceneLightmapRanges(int32_t sceneHandle, int32_t count, SceneDataRanges& ranges);
void AppendSceneRange(int32_t sceneHandle, int32_t firstIndex, int32_t count, SceneDataRanges& ranges);
// Position of the scene's range in the list, -1 when it has none.
int FindSceneLightmapRange(const SceneDataRanges& ranges, int32_t sceneHandle);

// What removing a scene's block did to the indices after it: those at or above firstIndexAfter move
// by delta (negative). No change when the block was the last one.
struct SceneRemovalShift
{
    bool changed = false;
    int32_t firstIndexAfter = 0;
    int32_t delta = 0;
};
