#pragma once
// The per-frame skinning pass the player runs before rendering. No skinned mesh renderer exists yet,
// so the pass has nothing to skin.
//
// Main thread; the pass itself may schedule jobs behind the fence.
struct JobFence;

namespace SkinnedMeshRenderer
{
void UpdateAllSkinning(int flags, JobFence* fence);
} // namespace SkinnedMeshRenderer
