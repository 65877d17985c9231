/*
 * Script entry points for 2D raycasts and for a collider's attached body. The raycasts run the
 * native queries and convert each native hit to its managed layout, where the collider becomes a
 * script wrapper. A missing hit type or an unusable collider is raised as a managed exception.
 */
#include "Runtime/Physics2D/Physics2DInternalCalls.h"

#include "Platform/ManagedRuntime/Array.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Physics2D/Body2D.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DQueries.h"

namespace
{
ScriptingRaycastHit2D ToScripting(const RaycastHit2DRecord& hit)
{
    return ScriptingRaycastHit2D{hit.centroid, hit.point,    hit.normal,
                                 hit.distance, hit.fraction, GetOrCreateScriptingWrapper(hit.collider)};
}

zm::ClassRecord* RaycastHit2DClass()
{
    ScriptingManager* manager = GetScriptingManagerOrNull();
    zm::ClassRecord* klass = manager != nullptr ? manager->GetCommonClasses().raycastHit2D : nullptr;
    if (klass == nullptr)
        RaiseManagedException("System", "TypeLoadException", "Unable to find type [ZentuEngine.dll]ZentuEngine.RaycastHit2D");
    return klass;
}
} // namespace

// Returns 1 on a hit and 0 otherwise; hit is written only on a hit, so the caller's value stays as
// it was after a miss.
int32_t Physics2D_INTERNAL_CALL_Internal_Raycast(const Vector2f& origin, const Vector2f& direction, float distance,
                                                 int32_t layerMask, float minimumDepth, float maximumDepth,
                                                 ScriptingRaycastHit2D& hit)
{
    RaycastHit2DRecord found;
    // Room for a single record, so the query's count can only signal success as 1.
    if (RaycastLimited2D(origin, direction, layerMask, false, &found, 1, distance, minimumDepth, maximumDepth) != 1)
        return 0;
    hit = ToScripting(found);
    return 1;
}

System::Array* Physics2D_INTERNAL_CALL_RaycastAll(const Vector2f& origin, const Vector2f& direction, float distance,
                                                  int32_t layerMask, float minimumDepth, float maximumDepth)
{
    // Fetched first, so a missing type raises before the query runs or the temporary list exists.
    zm::ClassRecord* klass = RaycastHit2DClass();
    System::Array* array;
    {
        // The temporary list is released before the array is made: a raise unwinds through here.
        dynamic_array<RaycastHit2DRecord> hits(kMemTempAlloc);
        RaycastAll2D(origin, direction, layerMask, false, hits, distance, minimumDepth, maximumDepth);
        // Sized by the number of hits, so a miss gives an empty array and not null.
        array = zm::NewArray(klass, int64_t(hits.size()));
        for (size_t i = 0; i < hits.size(); ++i)
            *static_cast<ScriptingRaycastHit2D*>(zm::ArrayElementAddress(array, int32_t(i), sizeof(ScriptingRaycastHit2D))) =
                ToScripting(hits[i]);
    }
    return array;
}

System::Object* Collider2D_get_attachedRigidbody(System::Object* self)
{
    Object* native = GetNativeObjectFromWrapper(self);
    // A wrapper may hold no native pointer although its object is registered, so the object is
    // looked up by instance ID before giving up.
    if (native == nullptr && self != nullptr)
        native = FindObjectInMap(GetInstanceIDFromWrapper(self));
    // Null and objects of another class both end in the exception.
    Collider2D* collider = CastObjectTo<Collider2D>(native);
    if (collider == nullptr)
        RaiseNullReferenceException(self);
    return GetOrCreateScriptingWrapper(collider->GetAttachedBody());
}
