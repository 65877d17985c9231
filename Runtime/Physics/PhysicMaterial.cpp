/*
 * Writes a material's surface values into a kit material and drops the kit material it owns.
 */
#include "Runtime/Physics/PhysicMaterial.h"

#include <algorithm>

#include "Runtime/Physics/PhysicsManager.h"

void PhysicMaterial::ApplyToKitMaterial(PxMaterial* target)
{
    if (target == nullptr)
        target = m_KitMaterial;
    if (target == nullptr)
        return;
    target->setDynamicFriction(dynamicFriction);
    target->setStaticFriction(staticFriction);
    target->setRestitution(std::clamp(bounciness, 0.0f, 1.0f));
    target->setFrictionCombineMode(frictionCombine);
    target->setRestitutionCombineMode(bounceCombine);
}

void PhysicMaterial::ApplyToDefaultMaterial()
{
    ApplyToKitMaterial(GetDefaultKitMaterial());
}

void PhysicMaterial::ReleaseKitMaterial()
{
    if (m_KitMaterial == nullptr)
        return;
    // The pointer is cleared right after, so a second call returns early and does not release the
    // same object twice.
    m_KitMaterial->release();
    m_KitMaterial = nullptr;
}
