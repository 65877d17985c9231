#pragma once
// How a skinned mesh renderer without bone transforms reaches the skeleton of an Animator above it:
// the animation library installs these operations at start-up (it ranks above the meshes) and removes
// them at shutdown. While nothing is installed, such renderers skin without bones (blend shapes still
// apply).
//
// Main thread, except skinningMatrices, which runs as a job.
#include <cstdint>

#include "Runtime/Core/Threads/JobQueue.h"

class GameObject;
class Object;
class SharedMeshData;
struct Matrix4x4f;

// One bone-matrix computation: the matrices of the bones (skeleton indices) from the animator's
// current pose relative to the root bone's pose, each multiplied by the bone's bind pose when
// sharedData is set.
struct SkeletonSkinningJobData
{
    Object* animator;
    const uint16_t* skeletonIndices;
    int32_t rootIndex;
    int32_t boneCount;
    SharedMeshData* sharedData; // reference, or null for bone world matrices
    Matrix4x4f* output;
};

struct SkinnedMeshSkeletonServices
{
    // The first Animator on the game object or up its parents; null when none.
    Object* (*findAnimator)(GameObject& gameObject);
    // The skeleton index of every hash; false when any hash is unknown.
    bool (*findSkeletonIndices)(Object& animator, const uint32_t* hashes, int count, uint16_t* indices);
    // The fence of the job writing the animator's poses. The renderer's matrix job depends on it and
    // then takes its place, so the matrix jobs of one animator's renderers run one after another.
    JobFence& (*poseFence)(Object& animator);
    // Job function over a SkeletonSkinningJobData; it finishes with FreeSkeletonSkinningJobData.
    JobFunc* skinningMatrices;
};

void SetSkinnedMeshSkeletonServices(const SkinnedMeshSkeletonServices* services);
const SkinnedMeshSkeletonServices* GetSkinnedMeshSkeletonServices();

// Allocates a record (the skeleton indices copied into it); Free releases its shared-data reference.
SkeletonSkinningJobData* NewSkeletonSkinningJobData(int boneCount);
void FreeSkeletonSkinningJobData(SkeletonSkinningJobData* data);
