#pragma once
// Per-object light lists: for every visible renderer of a cull, the culled lights that reach it,
// ordered by importance (highest first), for the forward-style passes. Jobs each fill the lists of a
// range of visible nodes into their own pair list and offsets slice; a combine step joins them into
// the results' offsets (one per node plus the end) and pairs.
//
// Scheduled from the main thread after the visible nodes' transform info was copied; readers wait
// for the fence (CullResults::SyncFences). Nothing is allocated inside the jobs apart from a pair list
// outgrowing its room for 5 lights per node.
#include <cstdint>

#include "Runtime/Camera/CulledLights.h"
#include "Runtime/Camera/SceneCulling.h"

constexpr int kMaxObjectLightJobs = 16;

// The number of jobs to aim for: about 500 light-node tests each, computed in 64 bits.
int64_t ObjectLightJobTarget(int64_t lightCount, int64_t nodeCount);

// Nothing is scheduled (and the outputs are left empty) without visible nodes or lights.
void ScheduleObjectLightLists(JobFence& fence, int renderingPath, dynamic_array<VisibleNode>& visibleNodes,
                              const CulledLightSet& lights, dynamic_array<uint32_t>& offsets,
                              dynamic_array<ObjectLightPair>& indices);

// Whether a renderer's lights are drawn per object in this path: always in vertex-lit and forward; in
// the deferred-style paths only when a material is transparent (queue above 2500) or its shader has
// no pass for the path.
bool RendererNeedsObjectLights(const BaseRenderer& renderer, int renderingPath);
