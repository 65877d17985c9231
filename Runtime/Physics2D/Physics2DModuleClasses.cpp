/*
 * Attaches the 2D physics settings and collider base classes between the begin and end of one
 * module registration.
 */
#include "Runtime/Physics2D/Physics2DModuleClasses.h"

#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DSettings.h"

void RegisterPhysics2DModuleClasses()
{
    BeginClassModuleRegistration(kClassModulePhysics2D);
    AttachPhysics2DSettingsClass();
    AttachCollider2DClass();
    EndClassModuleRegistration();
}
