#pragma once
// The animated-pose job: the bone matrices of a skinned mesh whose bones are an Animator's skeleton
// rather than transforms, computed on a worker thread from the Animator's current pose (job data:
// SkeletonSkinningJobData, Runtime/Meshes/SkinnedMeshSkeleton.h). The animation module publishes the
// job in the pose-job hook while it exists (AnimationModule.h); the skinned mesh renderers schedule it.
//
// The job reads the Animator through an AnimatorPoseReader, which the Animator installs: its avatar's
// skeleton and default pose, the avatar output's global pose when the Animator's write-back prepared
// it, and the root transform. Without a reader, or without a skeleton, the job writes identities and
// logs "no animated pose. thread failure.".
#include "Runtime/Animation/SkeletonPose.h"
#include "Runtime/Core/Threads/JobQueue.h"

class Object;

struct AnimatorPoseView
{
    const kinemot::Skeleton* skeleton = nullptr;          // null: no skeleton pose output
    const kinemot::SkeletonPose* defaultPose = nullptr;   // local transforms, one per skeleton node
    const kinemot::SkeletonPose* outputPose = nullptr;    // global transforms, valid when outputReady
    bool outputReady = false;
    kinemot::xform root;                                  // node 0's local transform over the default pose
    JobFence* poseFence = nullptr; // the fence of the job writing the animator's poses (skinned bones wait on it)
};

// Fills view for the animator; false when the animator has no avatar runtime. Called on worker threads
// while the animator's update fence holds its data still.
typedef bool (*AnimatorPoseReader)(Object& animator, AnimatorPoseView& view);
void SetAnimatorPoseReader(AnimatorPoseReader reader);
AnimatorPoseReader GetAnimatorPoseReader();

// Job function over a SkeletonSkinningJobData: output[i] = inverse(root bone's rotation and translation)
// × global transform of bone i (× bind pose i with shared data). Frees the job data.
void ComputeAnimatedPoseJob(void* userData);

// The pose-job hook: ComputeAnimatedPoseJob while the animation module exists, else null.
JobFunc* GetAnimatedPoseJobHook();
void SetAnimatedPoseJobHook(JobFunc* job);
