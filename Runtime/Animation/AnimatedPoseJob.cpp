/*
 * Turns an Animator's current pose into the bone matrices of one skinned mesh, on a worker thread.
 * The job fetches a view of the Animator through the installed reader, then takes the ready global
 * output pose or builds a temporary one from the default pose. It checks the root and bone indices
 * against that pose before writing matrices, and writes identities when any step fails. The reader
 * and the job hook are process-wide atomics, so they can be set while workers load them.
 */
#include "Runtime/Animation/AnimatedPoseJob.h"

#include <atomic>

#include "Runtime/Animation/kinemot/KinemotAllocator.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Meshes/SharedMeshData.h"
#include "Runtime/Meshes/SkinnedMeshSkeleton.h"

namespace
{
std::atomic<AnimatorPoseReader> s_PoseReader{nullptr};
std::atomic<JobFunc*> s_PoseJobHook{nullptr};

Vector3f PositionOf(const kinemot::xform& x)
{
    return Vector3f(x.t.x, x.t.y, x.t.z);
}
Quaternionf RotationOf(const kinemot::xform& x)
{
    return Quaternionf(x.q.x, x.q.y, x.q.z, x.q.w);
}
Vector3f ScaleOf(const kinemot::xform& x)
{
    return Vector3f(x.s.x, x.s.y, x.s.z);
}

// Needs a unit quaternion; it expands q * v * conjugate(q) into two cross products. For 90 degrees
// about z and v = (1, 0, 0), t is (0, 1.414, 0), and the sum (1, 0, 0) + (0, 1, 0) + (-1, 0, 0)
// gives (0, 1, 0).
Vector3f Rotate(const Quaternionf& q, const Vector3f& v)
{
    const Vector3f u(q.x, q.y, q.z);
    const Vector3f t = Cross(u, v) * 2.0f;
    return v + t * q.w + Cross(u, t);
}

// parent × child: the child's transform expressed in the parent's space.
kinemot::xform Combine(const kinemot::xform& parent, const kinemot::xform& child)
{
    // The parent's scale applies before its rotation, in the parent's own axes. With parent scale
    // 2, no rotation and position (1, 0, 0), a child at (3, 0, 0) lands at (7, 0, 0).
    const Vector3f scaled(parent.s.x * child.t.x, parent.s.y * child.t.y, parent.s.z * child.t.z);
    const Vector3f t = PositionOf(parent) + Rotate(RotationOf(parent), scaled);
    const Quaternionf q = RotationOf(parent) * RotationOf(child);
    kinemot::xform result;
    result.t = kinemot::float4(t.x, t.y, t.z, 0.0f);
    result.q = kinemot::float4(q.x, q.y, q.z, q.w);
    result.s = kinemot::float4(parent.s.x * child.s.x, parent.s.y * child.s.y, parent.s.z * child.s.z, 1.0f);
    return result;
}

// A pose for the avatar skeleton from its default pose with the root transform at node 0, made global
// (every parent comes before its children). Null when it cannot be allocated.
kinemot::SkeletonPose* GlobalDefaultPose(const AnimatorPoseView& view, kinemot::memory::Allocator& allocator)
{
    kinemot::SkeletonPose* pose = kinemot::CreateSkeletonPose(*view.skeleton, allocator);
    if (pose == nullptr)
        return nullptr;
    if (view.defaultPose != nullptr)
        kinemot::SkeletonPoseCopy(*view.defaultPose, *pose);
    // Set after the copy, which would otherwise overwrite the root.
    kinemot::xform* x = pose->m_X.Get();
    if (pose->m_Count > 0)
        x[0] = view.root;
    const kinemot::SkeletonNode* nodes = view.skeleton->m_Node.Get();
    // Works in place because x[parent] is already global when its child is reached; node 0 has no
    // parent to apply, so the loop starts at 1.
    for (uint32_t i = 1; i < pose->m_Count; ++i)
        if (nodes[i].m_ParentId >= 0)
            x[i] = Combine(x[nodes[i].m_ParentId], x[i]);
    return pose;
}

void WriteIdentities(SkeletonSkinningJobData& job)
{
    for (int32_t i = 0; i < job.boneCount; ++i)
        job.output[i].SetIdentity();
}

void WriteBoneMatrices(SkeletonSkinningJobData& job, const kinemot::SkeletonPose& pose)
{
    const kinemot::xform* x = pose.m_X.Get();
    Matrix4x4f root, inverseRoot;
    // Scale is left out of the root, so the root bone's own scale stays in the output instead of
    // cancelling.
    root.SetTR(PositionOf(x[job.rootIndex]), RotationOf(x[job.rootIndex]));
    Matrix4x4f::InvertAffine(root, inverseRoot);
    const dynamic_array<Matrix4x4f>* bindPoses = job.sharedData != nullptr ? &job.sharedData->m_BindPose : nullptr;
    for (int32_t i = 0; i < job.boneCount; ++i)
    {
        const kinemot::xform& bone = x[job.skeletonIndices[i]];
        Matrix4x4f global;
        global.SetTRS(PositionOf(bone), RotationOf(bone), ScaleOf(bone));
        MultiplyAffineMatrices(inverseRoot, global, job.output[i]);
        // Bones past the end of the bind poses keep the matrix without one.
        if (bindPoses != nullptr && size_t(i) < bindPoses->size())
            job.output[i].MultiplyInPlace((*bindPoses)[size_t(i)]);
    }
}
} // namespace

void SetAnimatorPoseReader(AnimatorPoseReader reader)
{
    s_PoseReader.store(reader, std::memory_order_release);
}

AnimatorPoseReader GetAnimatorPoseReader()
{
    return s_PoseReader.load(std::memory_order_acquire);
}

void ComputeAnimatedPoseJob(void* userData)
{
    SkeletonSkinningJobData& job = *static_cast<SkeletonSkinningJobData*>(userData);
    AnimatorPoseView view;
    const AnimatorPoseReader reader = s_PoseReader.load(std::memory_order_acquire);
    const bool read = reader != nullptr && job.animator != nullptr && reader(*job.animator, view) &&
                      view.skeleton != nullptr;
    kinemot::memory::KinemotAllocator allocator(kMemTempJobAlloc);
    kinemot::SkeletonPose* temporary = nullptr;
    const kinemot::SkeletonPose* pose = nullptr;
    if (read)
    {
        // The output pose is borrowed from the Animator; only a pose built here is kept in
        // temporary and destroyed below.
        if (view.outputReady && view.outputPose != nullptr)
            pose = view.outputPose;
        else
            pose = temporary = GlobalDefaultPose(view, allocator);
    }
    // Indices outside the pose would read past it: treated as no pose.
    bool inside = pose != nullptr && job.rootIndex >= 0 && uint32_t(job.rootIndex) < pose->m_Count;
    // One bad index rejects the whole mesh, so matrices and identities are never mixed.
    for (int32_t i = 0; inside && i < job.boneCount; ++i)
        inside = job.skeletonIndices[i] < pose->m_Count;
    if (inside)
        WriteBoneMatrices(job, *pose);
    else
    {
        ErrorString("no animated pose. thread failure.");
        WriteIdentities(job);
    }
    if (temporary != nullptr)
        kinemot::DestroySkeletonPose(temporary, allocator);
    // Comes last on both paths, since job refers to the data being freed.
    FreeSkeletonSkinningJobData(&job);
}

JobFunc* GetAnimatedPoseJobHook()
{
    return s_PoseJobHook.load(std::memory_order_acquire);
}

void SetAnimatedPoseJobHook(JobFunc* job)
{
    s_PoseJobHook.store(job, std::memory_order_release);
}
