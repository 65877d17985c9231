#pragma once
// The two ways objects die. DestroyObjectImmediate destroys one object now, with the engine's
// refusals (repeated destruction, destruction while its game object activates, during physics and
// animation callbacks, of a Transform, of an asset bundle); a game object takes its components and its
// whole subtree with it. DestroyObjectDelayed defers destruction through the delayed-call queue; the
// managed Object.Destroy always goes that way, so a script's destruction takes effect at the next pass
// that runs fixed- or dynamic-frame calls.
//
// Main thread. A destroyed hierarchy is unregistered in batches of up to 256 objects (one take of the
// object-registry lock each) and freed on the deletion thread (BatchDelete.h). Every refusal is logged
// as an error and leaves the object alive.
class GameObject;
class Object;

enum DestroyObjectFlags
{
    kDestroyDefault = 0,
    kDestroySkipRemoveCheck = 1 // skips CanRemoveComponent (dependants are not asked)
};

// Null does nothing.
void DestroyObjectImmediate(Object* object, int flags = kDestroyDefault);
// The game-object branch of DestroyObjectImmediate after its checks: deactivates, marks the subtree,
// detaches it from its parent and deletes it in batches. A game object found activating inside the
// subtree survives with its own subtree, detached from the rest.
void DestroyGameObjectHierarchy(GameObject& gameObject);
// Schedules DestroyObjectImmediate (object, 0) after delay seconds on the fixed- and dynamic-frame
// passes (also run when the queue is cleared). A delay of 0 takes effect at the next such pass.
void DestroyObjectDelayed(Object* object, float delay = 0.0f);
