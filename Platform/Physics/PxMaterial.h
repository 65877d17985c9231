#pragma once
// Surface material of shapes. When two shapes touch, friction and restitution of their materials are
// combined: averaged, unless one material asks for the minimum, the product or the maximum; the
// higher of the two modes wins. Restitution applies only to contacts closing faster than the scene's
// bounce threshold. The kit's solver has one friction coefficient per contact: the combined dynamic
// friction.
//
// Main thread, outside a simulation. Released with release(); shapes still using a released material
// keep its last values.
#include "Platform/Physics/PxBase.h"

class PxPhysics;

struct PxCombineMode
{
    enum Enum : PxI32
    {
        eAVERAGE = 0,
        eMIN = 1,
        eMULTIPLY = 2,
        eMAX = 3
    };
};

class PxMaterial : public PxBase
{
public:
    void setDynamicFriction(PxReal value);
    PxReal getDynamicFriction() const { return m_DynamicFriction; }
    void setStaticFriction(PxReal value);
    PxReal getStaticFriction() const { return m_StaticFriction; }
    // Clamped to [0, 1].
    void setRestitution(PxReal value);
    PxReal getRestitution() const { return m_Restitution; }
    void setFrictionCombineMode(PxCombineMode::Enum mode) { m_FrictionCombine = mode; }
    PxCombineMode::Enum getFrictionCombineMode() const { return m_FrictionCombine; }
    void setRestitutionCombineMode(PxCombineMode::Enum mode) { m_RestitutionCombine = mode; }
    PxCombineMode::Enum getRestitutionCombineMode() const { return m_RestitutionCombine; }
    void release() override;

    void* userData = nullptr;

    // Kit internals: shapes hold a reference, so a released material lives on while shapes use it.
    void AddShapeReference() { ++m_References; }
    void RemoveShapeReference();

private:
    friend class PxPhysics;
    PxMaterial(PxPhysics& physics, PxReal staticFriction, PxReal dynamicFriction, PxReal restitution);

    PxPhysics* m_Physics;
    PxReal m_StaticFriction;
    PxReal m_DynamicFriction;
    PxReal m_Restitution;
    PxCombineMode::Enum m_FrictionCombine = PxCombineMode::eAVERAGE;
    PxCombineMode::Enum m_RestitutionCombine = PxCombineMode::eAVERAGE;
    int m_References = 1;
};
