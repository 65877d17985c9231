#pragma once
// The walk over a director graph that preparation and processing share. It visits a playable (when
// its weight is above 0), then its inputs in order, each with its input weight times the parent's
// weight; while walking it folds every input's address into a 64-bit signature, so a change of the
// graph's topology shows as a new signature without comparing graphs (one multiply, rotate and
// exclusive-or per input), and it notes whether every playable can run without managed callbacks.
//
// With forcePlaying set, an input whose play state is 1 (playing) is walked even at weight 0: its
// subtree is reached, but the visitor is not called for it (its weight is 0).
//
// Runs on the thread that evaluates the graph (a job or the main thread); the visitor decides whether
// managed code may run there.
#include <cstdint>

#include "Runtime/Animation/Director/DirectorTimeInfo.h"

class Playable;

struct PlayableTraversalState
{
    uint64_t signature;
    bool jobSafe;
    bool forcePlaying;
};

typedef void (*PlayableVisitor)(Playable& playable, const DirectorTimeInfo& info);

// At the root (parent null) the signature restarts at 0 and job-safe at true. A null playable is
// skipped.
void TraversePlayableGraph(PlayableVisitor visitor, const DirectorTimeInfo& info, Playable* playable,
                           const Playable* parent, float weight, PlayableTraversalState& state);

// The mix of one input (numbered from 1) into the signature.
uint64_t MixPlayableSignature(uint64_t signature, const Playable* input, uint32_t inputNumber);

// The visitors: "PrepareFrame" for every visited playable, only for job-safe ones (what a worker may
// run), only for the others (what the main thread adds afterwards), and "ProcessFrame".
void PrepareFrameVisitor(Playable& playable, const DirectorTimeInfo& info);
void PrepareJobSafeFrameVisitor(Playable& playable, const DirectorTimeInfo& info);
void PrepareScriptedFrameVisitor(Playable& playable, const DirectorTimeInfo& info);
void ProcessFrameVisitor(Playable& playable, const DirectorTimeInfo& info);
