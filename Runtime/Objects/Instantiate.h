#pragma once
// Instantiation: a live copy of an object. For a game object, or a component attached to one, the
// copy is the whole subtree rooted at that game object (every descendant with its components); any
// other object is copied alone. References between objects inside the copied set are redirected to
// the copies, references to anything outside stay. The copy's name gets "(Clone)" appended, and the
// copies are awakened like freshly loaded objects, hide flags cleared.
//
// The data goes through the engine's own serialization: each source is written with the streamed
// writer into 256-byte memory blocks that one writer reuses for every object, read back into its copy
// with the streamed reader, and the copy's references are remapped through the table of (source,
// copy) instance IDs, one binary search per reference.
//
// Main thread. Only the production of the copies holds the object-registry lock, so that their IDs
// and map entries appear together.
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Serialization/GenerateIDFunctor.h"

class Object;

// (source instance ID, copy instance ID), sorted by source ID once production is done.
typedef dynamic_array<InstanceIDRemapPair> CloneRemapTable;

// The copy of source (for a component, the component's copy inside its copied game object), named
// with "(Clone)" and awakened; null when nothing could be produced.
Object* Instantiate(Object& source);
// The same, with the root copy placed at a world position and rotation; children keep local values.
Object* InstantiateWithPositionAndRotation(Object& source, const Vector3f& position, const Quaternionf& rotation);
// The placement step without awakening, for callers that attach state of their own first and then call
// AwakeClones with the table.
Object* InstantiatePlacedWithoutAwake(Object& source, const Vector3f& position, const Quaternionf& rotation,
                                      CloneRemapTable& table);
// Clears the copies' hide flags and awakens them all (mode 4) in the awake queue's order.
void AwakeClones(const CloneRemapTable& table);
// Produces and fills the copies; table receives every (source, copy) pair.
Object* CloneObjectImpl(Object& source, CloneRemapTable& table);
