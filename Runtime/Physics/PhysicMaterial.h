#pragma once
// PhysicMaterial (class ID 134): the surface values a collider or the physics settings may name. This
// build registers no such class, so no stored reference to one ever resolves and colliders use the
// kit's default material; what is here is what the physics code does with one when it exists: copy
// its values into a kit material and release the kit material it owns.
//
// Main thread only.
#include "Platform/Physics/PxMaterial.h"
#include "Runtime/Objects/PPtr.h"

constexpr int kClassPhysicMaterialID = 134;

class PhysicMaterial : public Object
{
public:
    explicit PhysicMaterial(MemoryLabel label) : Object(label) {}
    int GetClassIDVirtual() const override { return kClassPhysicMaterialID; }

    // Dynamic friction, static friction, restitution (the bounciness clamped to [0, 1]) and the two
    // combine modes, in that order, into target or, when null, into the material's own kit material.
    void ApplyToKitMaterial(PxMaterial* target);
    // Into the kit's default material.
    void ApplyToDefaultMaterial();
    void ReleaseKitMaterial();
    // The kit material colliders naming this material use; null when it has none.
    PxMaterial* GetKitMaterial() const { return m_KitMaterial; }

    PxCombineMode::Enum frictionCombine = PxCombineMode::eAVERAGE;
    PxCombineMode::Enum bounceCombine = PxCombineMode::eAVERAGE;
    float dynamicFriction = 0.6f;
    float staticFriction = 0.6f;
    float bounciness = 0.0f;

private:
    PxMaterial* m_KitMaterial = nullptr;
};

template <>
struct ObjectClassTraits<PhysicMaterial>
{
    static constexpr int kClassID = kClassPhysicMaterialID;
    static const char* GetPPtrTypeString() { return "PPtr<PhysicMaterial>"; }
};
