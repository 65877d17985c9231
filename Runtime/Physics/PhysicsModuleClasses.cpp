/*
 * Attaches the physics classes to the class table as one module. The attach calls have to stay
 * between the begin and end calls, which open and close the physics module's registration, and a
 * further class would be added there.
 */
#include "Runtime/Physics/PhysicsModuleClasses.h"

#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/CapsuleCollider.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/SphereCollider.h"

void RegisterPhysicsModuleClasses()
{
    BeginClassModuleRegistration(kClassModulePhysics);
    AttachRigidbodyClass();
    AttachPhysicsManagerClass();
    AttachColliderClass();
    AttachBoxColliderClass();
    AttachCapsuleColliderClass();
    AttachSphereColliderClass();
    AttachMeshColliderClass();
    AttachCharacterControllerClass();
    EndClassModuleRegistration();
}
