/*
 * Lets skinned mesh renderers take their bones from an animator's skeleton by handing the mesh
 * code a table of functions. The bone lookup and the fence getter each read the animator's pose
 * anew, so an animator may stop giving one between the two calls. Install sets the table and
 * Remove takes it back.
 */
#include "Runtime/Animation/AnimatorSkeletonServices.h"

#include <cstdint>

#include "Runtime/Animation/AnimatedPoseJob.h"
#include "Runtime/Meshes/SkinnedMeshSkeleton.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/GameObject.h"

namespace
{
// Stands in for the fence of an animator that stopped giving one after its renderers bound to it.
JobFence s_UnreadPoseFence;

bool ReadAnimatorPose(Object& animator, AnimatorPoseView& view)
{
    const AnimatorPoseReader reader = GetAnimatorPoseReader();
    return reader != nullptr && reader(animator, view) && view.skeleton != nullptr && view.poseFence != nullptr;
}

Object* FindAnimator(GameObject& gameObject)
{
    return gameObject.FindComponentInParents(kClassAnimator);
}

bool FindSkeletonIndices(Object& animator, const uint32_t* hashes, int count, uint16_t* indices)
{
    AnimatorPoseView view;
    if (!ReadAnimatorPose(animator, view))
        return false;
    const kinemot::Skeleton& skeleton = *view.skeleton;
    const uint32_t* ids = skeleton.m_ID.Get();
    // A skeleton without IDs counts as having no nodes, so any requested hash fails.
    const uint32_t nodeCount = ids != nullptr ? skeleton.m_NodeCount : 0;
    for (int i = 0; i < count; ++i)
    {
        uint32_t node = 0;
        while (node < nodeCount && ids[node] != hashes[i])
            ++node;
        // One unmatched hash, or a node past 65535 that uint16_t cannot hold, fails the whole
        // lookup; the indices before it are already written by then.
        if (node == nodeCount || node > UINT16_MAX)
            return false;
        indices[i] = uint16_t(node);
    }
    return true;
}

JobFence& PoseFence(Object& animator)
{
    AnimatorPoseView view;
    return ReadAnimatorPose(animator, view) ? *view.poseFence : s_UnreadPoseFence;
}

const SkinnedMeshSkeletonServices kAnimatorSkeletonServices{&FindAnimator, &FindSkeletonIndices, &PoseFence,
                                                             &ComputeAnimatedPoseJob};
} // namespace

void InstallAnimatorSkeletonServices()
{
    SetSkinnedMeshSkeletonServices(&kAnimatorSkeletonServices);
}

void RemoveAnimatorSkeletonServices()
{
    // A different table installed in the meantime stays in place.
    if (GetSkinnedMeshSkeletonServices() == &kAnimatorSkeletonServices)
        SetSkinnedMeshSkeletonServices(nullptr);
    SyncFence(s_UnreadPoseFence);
}
