#pragma once
// The liveness walk that unloading unused assets uses: which managed objects of a filter class can be
// reached from given roots and from the static fields of every registered class. The walk is
// conservative, like the collector: every word of a scanned object that points into a managed object
// counts as a reference, so it may keep an asset alive but never reports fewer objects than are in
// use.
//
// Main thread. Collections wait until the walk ends, so the objects it holds stay where they are.
// Cost: one visit per reachable object (a hash-set insert and a scan of its words).
#include <cstdint>

#include "Platform/ManagedRuntime/Object.h"

namespace zm
{
// Receives reachable instances of the filter class (or of classes derived from it), each once, in
// batches of at most the maximum count given at the start.
typedef void (*LivenessCallback)(System::Object* const* objects, int count, void* userData);
struct LivenessState;

LivenessState* BeginLiveness(ClassRecord* filterClass, int maxObjects, LivenessCallback callback, void* userData);
// Marks from one object (null is ignored).
void LivenessFromRoot(System::Object* root, LivenessState* state);
// Marks from the static fields of every class of every image.
void LivenessFromStatics(LivenessState* state);
// Reports what is still batched and frees the state.
void EndLiveness(LivenessState* state);

// True when the address is a class record the runtime made (for conservative walks).
bool IsClassRecord(const void* address);
} // namespace zm
