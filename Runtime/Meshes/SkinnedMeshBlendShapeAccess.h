#pragma once
// How other modules reach the blend-shape weights of a skinned mesh renderer (class 137) without
// naming it: the renderer class installs its two operations at its class initialisation and removes
// them at clean-up. While nothing is installed, no renderer has blend-shape channels.
//
// Main thread.
class Object;

struct SkinnedMeshBlendShapeAccess
{
    // The channel of the renderer's mesh with that name; -1 without a mesh or such a channel.
    int (*findChannelIndex)(Object& renderer, const char* channelName);
    void (*setWeight)(Object& renderer, int channel, float weight);
};

inline const SkinnedMeshBlendShapeAccess* g_SkinnedMeshBlendShapeAccess = nullptr;

inline void SetSkinnedMeshBlendShapeAccess(const SkinnedMeshBlendShapeAccess* access)
{
    g_SkinnedMeshBlendShapeAccess = access;
}
inline const SkinnedMeshBlendShapeAccess* GetSkinnedMeshBlendShapeAccess()
{
    return g_SkinnedMeshBlendShapeAccess;
}
