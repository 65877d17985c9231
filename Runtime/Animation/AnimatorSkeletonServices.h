#pragma once
// The skeleton services through which skinned mesh renderers without bone transforms bind their bones
// to an Animator's skeleton (Runtime/Meshes/SkinnedMeshSkeleton.h). The animation module installs them
// while it exists: the Animator is the first one on the renderer's game object or up its parents, a
// bone-name hash is the skeleton node whose ID equals it, the animator's pose fence is the one its
// pose reader gives (AnimatedPoseJob.h), and the bone matrices come from the animated-pose job.
//
// An animator whose pose reader gives no skeleton or no pose fence binds no bones: its renderers skin
// without them. Main thread.
void InstallAnimatorSkeletonServices();
void RemoveAnimatorSkeletonServices();
