/*
 * Carries script calls into the physics module. Each native turns its managed arguments into
 * native ones (wrappers into objects, int32_t flags into bools), forwards to a query or component
 * method, and turns the answer back. The casts share one path: NormalizeCastDirection, then a
 * query from PhysicsQueries.h, then ToScriptingHit, which swaps the native collider pointer for
 * its managed wrapper. The component natives hold no logic of their own, so rules on values belong
 * to Rigidbody, Collider and CharacterController. RegisterPhysicsNatives hands the table built
 * from the header's list to the bridge.
 */
#include "Runtime/Physics/PhysicsInternalCalls.h"

#include <cmath>

#include "Platform/ManagedRuntime/Array.h"
#include "Runtime/Mono/InternalCalls/InternalCallConventions.h"
#include "Runtime/Mono/InternalCalls/InternalCallLists.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsQueries.h"
#include "Runtime/Physics/Rigidbody.h"

namespace
{
// Shortest length still taken as a direction; it also keeps the division in NormalizeCastDirection
// away from zero.
constexpr float kShortestCastDirection = 0.00001f;

// Expanded from the header's list, so an entry added there lands in this table without an edit
// here.
const InternalCallEntry kPhysicsInternalCalls[] = {ZENTU_PHYSICS_INTERNAL_CALLS(ZENTU_INTERNAL_CALL_ENTRY)};

// The unit direction of a cast; false for one too short to have a direction.
bool NormalizeCastDirection(const Vector3f& direction, Vector3f& unit)
{
    // For (0, 3, 4) the length is 5, and the unit direction becomes (0, 0.6, 0.8).
    float length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    // Written as a negated comparison so that a NaN length fails as well; unit is then left
    // unwritten and callers must not use it.
    if (!(length > kShortestCastDirection))
        return false;
    unit = direction * (1.0f / length);
    return true;
}

// Copies field by field because the two structs differ in their last part: the native hit names a
// Collider, the managed one needs its wrapper object.
void ToScriptingHit(const RaycastHit& source, ScriptingRaycastHit& hit)
{
    hit.point = source.point;
    hit.normal = source.normal;
    hit.faceIndex = source.faceIndex;
    hit.distance = source.distance;
    hit.u = source.u;
    hit.v = source.v;
    hit.collider = GetOrCreateScriptingWrapper(source.collider);
}

// Gives the managed RaycastHit class needed to allocate the result array. With no scripting
// manager, or when the class was not found, it raises; the raise unwinds, so callers never receive
// null.
zm::ClassRecord* RaycastHitClass()
{
    ScriptingManager* manager = GetScriptingManagerOrNull();
    zm::ClassRecord* klass = manager != nullptr ? manager->GetCommonClasses().raycastHit : nullptr;
    if (klass == nullptr)
        RaiseManagedException("System", "TypeLoadException",
                              "Unable to find type [ZentuEngine.dll]ZentuEngine.RaycastHit");
    return klass;
}

// Each hit with its collider's wrapper, in the order given.
System::Array* ConvertHitsToScriptingArray(zm::ClassRecord* klass, const dynamic_array<RaycastHit>& hits)
{
    // Sized up front to the exact number of hits; an empty list gives an array of length 0.
    System::Array* array = zm::NewArray(klass, int64_t(hits.size()));
    // Elements are values stored inline, so each is written in place at an address computed from
    // sizeof(ScriptingRaycastHit); that size has to equal the managed element's size or later
    // elements land in the wrong place.
    for (size_t i = 0; i < hits.size(); ++i)
        ToScriptingHit(hits[i], *static_cast<ScriptingRaycastHit*>(
                                    zm::ArrayElementAddress(array, int32_t(i), sizeof(ScriptingRaycastHit))));
    return array;
}
} // namespace

// ---------------------------------------------------------------------------------------------------
// Physics

void Physics_INTERNAL_get_gravity(Vector3f& value)
{
    PhysicsManager* manager = GetPhysicsManagerOrNull();
    // Without a physics manager scripts read zero gravity and get no exception.
    value = manager != nullptr ? manager->GetGravity() : Vector3f(0, 0, 0);
}

System::Array* Physics_INTERNAL_CALL_RaycastAll(const Vector3f& origin, const Vector3f& direction, float maxDistance,
                                                int32_t layerMask, int32_t triggerInteraction)
{
    // Looked up before the direction is checked, because the empty answer needs the class too; a
    // missing class therefore raises even for a cast that would make no query.
    zm::ClassRecord* klass = RaycastHitClass();
    Vector3f unit;
    PhysicsManager* manager = GetPhysicsManagerOrNull();
    // A direction that is too short or a missing manager gives an empty array, not null, so
    // scripts can loop over the result unchecked.
    if (!NormalizeCastDirection(direction, unit) || manager == nullptr)
        return zm::NewArray(klass, 0);
    const dynamic_array<RaycastHit>& hits =
        RaycastAllHits(*manager, Ray{origin, unit}, layerMask, triggerInteraction, maxDistance);
    return ConvertHitsToScriptingArray(klass, hits);
}

void Physics_IgnoreCollision(System::Object* collider1, System::Object* collider2, int32_t ignore)
{
    // Both wrappers are resolved before the manager is touched, so a bad second argument raises
    // with nothing changed.
    Collider& first = ScriptingObjectToNative<Collider>(collider1);
    Collider& second = ScriptingObjectToNative<Collider>(collider2);
    if (PhysicsManager* manager = GetPhysicsManagerOrNull())
        manager->IgnoreCollision(first, second, ignore != 0);
}

int32_t Physics_INTERNAL_CALL_Internal_Raycast(const Vector3f& origin, const Vector3f& direction,
                                               ScriptingRaycastHit& hit, float maxDistance, int32_t layerMask,
                                               int32_t triggerInteraction)
{
    // Cleared before any early return, so that on a miss the script sees no collider; the other
    // fields of hit keep what the caller had in them.
    hit.collider = nullptr;
    Vector3f unit;
    if (!NormalizeCastDirection(direction, unit))
        return 0;
    // The query fills a native hit first, and the managed struct is written only once something
    // was hit.
    RaycastHit found{};
    // The query takes the distance last, while the native receives it before the mask; keep this
    // in mind when changing either list.
    if (!RaycastClosest(Ray{origin, unit}, found, layerMask, triggerInteraction, maxDistance))
        return 0;
    ToScriptingHit(found, hit);
    return 1;
}

int32_t Physics_INTERNAL_CALL_Internal_CapsuleCast(const Vector3f& point1, const Vector3f& point2,
                                                   const Vector3f& direction, ScriptingRaycastHit& hit, float radius,
                                                   float maxDistance, int32_t layerMask, int32_t triggerInteraction)
{
    // As in the ray cast, a miss leaves a null collider. Only the direction is normalised; the two
    // points and the radius go to the query as given.
    hit.collider = nullptr;
    Vector3f unit;
    if (!NormalizeCastDirection(direction, unit))
        return 0;
    RaycastHit found{};
    if (!CapsuleCast(point1, point2, unit, found, radius, maxDistance, layerMask, triggerInteraction))
        return 0;
    ToScriptingHit(found, hit);
    return 1;
}

int32_t Physics_INTERNAL_CALL_Internal_RaycastTest(const Vector3f& origin, const Vector3f& direction, float maxDistance,
                                                   int32_t layerMask, int32_t triggerInteraction)
{
    Vector3f unit;
    if (!NormalizeCastDirection(direction, unit))
        return 0;
    // No hit details are built here, so no collider wrapper is created for a plain yes or no.
    return RaycastTest(Ray{origin, unit}, layerMask, triggerInteraction, maxDistance) ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------------
// Rigidbody

void Rigidbody_INTERNAL_get_velocity(System::Object* self, Vector3f& value)
{
    value = ScriptingObjectToNative<Rigidbody>(self).GetVelocity();
}

void Rigidbody_INTERNAL_set_velocity(System::Object* self, const Vector3f& value)
{
    ScriptingObjectToNative<Rigidbody>(self).SetVelocity(value);
}

void Rigidbody_set_drag(System::Object* self, float value)
{
    ScriptingObjectToNative<Rigidbody>(self).SetDrag(value);
}

void Rigidbody_set_angularDrag(System::Object* self, float value)
{
    ScriptingObjectToNative<Rigidbody>(self).SetAngularDrag(value);
}

void Rigidbody_set_mass(System::Object* self, float value)
{
    ScriptingObjectToNative<Rigidbody>(self).SetMass(value);
}

int32_t Rigidbody_get_useGravity(System::Object* self)
{
    return ScriptingObjectToNative<Rigidbody>(self).GetUseGravity() ? 1 : 0;
}

void Rigidbody_set_freezeRotation(System::Object* self, int32_t value)
{
    // Any non-zero value counts as true.
    ScriptingObjectToNative<Rigidbody>(self).SetFreezeRotation(value != 0);
}

void Rigidbody_INTERNAL_CALL_AddForce(System::Object* self, const Vector3f& force, int32_t mode)
{
    // The mode number is passed through unchecked by this layer, so its meaning is settled in
    // Rigidbody::AddForce.
    ScriptingObjectToNative<Rigidbody>(self).AddForce(force, mode);
}

void Rigidbody_INTERNAL_CALL_AddTorque(System::Object* self, const Vector3f& torque, int32_t mode)
{
    ScriptingObjectToNative<Rigidbody>(self).AddTorque(torque, mode);
}

void Rigidbody_INTERNAL_get_position(System::Object* self, Vector3f& value)
{
    value = ScriptingObjectToNative<Rigidbody>(self).GetPosition();
}

// ---------------------------------------------------------------------------------------------------
// Collider

System::Object* Collider_get_attachedRigidbody(System::Object* self)
{
    return GetOrCreateScriptingWrapper(ScriptingObjectToNative<Collider>(self).GetRigidbody());
}

void Collider_INTERNAL_get_bounds(System::Object* self, ScriptingBounds& value)
{
    // Writes straight into the two fields of the managed struct, with no temporary in between.
    ScriptingObjectToNative<Collider>(self).GetBounds(value.center, value.extents);
}

// ---------------------------------------------------------------------------------------------------
// CharacterController

int32_t CharacterController_INTERNAL_CALL_Move(System::Object* self, const Vector3f& motion)
{
    // The integer from Move goes back to the script unchanged; it is not a bool like the result of
    // the grounded test below.
    return ScriptingObjectToNative<CharacterController>(self).Move(motion);
}

int32_t CharacterController_get_isGrounded(System::Object* self)
{
    return ScriptingObjectToNative<CharacterController>(self).IsGrounded() ? 1 : 0;
}

void CharacterController_INTERNAL_get_velocity(System::Object* self, Vector3f& value)
{
    value = ScriptingObjectToNative<CharacterController>(self).GetVelocity();
}

float CharacterController_get_radius(System::Object* self)
{
    return ScriptingObjectToNative<CharacterController>(self).GetRadius();
}

float CharacterController_get_height(System::Object* self)
{
    return ScriptingObjectToNative<CharacterController>(self).GetHeight();
}

void CharacterController_INTERNAL_get_center(System::Object* self, Vector3f& value)
{
    value = ScriptingObjectToNative<CharacterController>(self).GetCenter();
}

float CharacterController_get_slopeLimit(System::Object* self)
{
    return ScriptingObjectToNative<CharacterController>(self).GetSlopeLimit();
}

float CharacterController_get_stepOffset(System::Object* self)
{
    return ScriptingObjectToNative<CharacterController>(self).GetStepOffset();
}

void RegisterPhysicsNatives()
{
    // The count is taken from the array itself, so it follows the list as entries come and go.
    RegisterModuleInternalCalls(kPhysicsInternalCalls,
                                sizeof(kPhysicsInternalCalls) / sizeof(kPhysicsInternalCalls[0]));
}
