/*
 * Creates the one physics object and, through it, scenes, rigid actors and materials, refusing bad
 * values before anything is built. Scenes and materials are recorded in arrays the physics object
 * owns, and leave them through SceneReleased and MaterialReleased. Destroying the physics object
 * releases whatever is still recorded, scenes before materials. A material is also reference
 * counted, so it can leave the list and live on until its last reference goes.
 */
#include <cmath>

#include "Platform/Physics/KitInternal.h"
#include "Platform/Physics/PxPhysics.h"

namespace
{
PxPhysics* s_Physics = nullptr;
bool s_CreatePhysicsFails = false;

bool IsFiniteNonNegative(PxReal value)
{
    return std::isfinite(value) && value >= 0;
}
} // namespace

// One physics object may exist at a time; after release() another can be created. The last two
// parameters are ignored. If memory runs out, s_Physics stays null and a later call can try again.
PxPhysics* PxCreatePhysics(PxU32 version, PxFoundation& foundation, const PxTolerancesScale& scale, bool, void*)
{
    if (s_CreatePhysicsFails)
        return nullptr;
    if (version != PX_PHYSICS_VERSION)
    {
        KIT_REPORT(PxErrorCode::eINVALID_OPERATION,
                   "Wrong version: the physics kit is version 0x%08x, the caller asked for 0x%08x.",
                   PX_PHYSICS_VERSION, version);
        return nullptr;
    }
    if (s_Physics != nullptr)
    {
        KIT_REPORT(PxErrorCode::eINVALID_OPERATION, "PxCreatePhysics: a physics object already exists.");
        return nullptr;
    }
    s_Physics = new PxPhysics(foundation, scale);
    return s_Physics;
}

bool PxInitExtensions(PxPhysics&)
{
    return true;
}

void PxCloseExtensions()
{
}

void PxSetCreatePhysicsFailsForTesting(bool fails)
{
    s_CreatePhysicsFails = fails;
}

// Being noexcept, a null result makes the new expression yield null without running the
// constructor.
void* PxPhysics::operator new(size_t size) noexcept
{
    return KitAllocate(size);
}

void PxPhysics::operator delete(void* pointer)
{
    KitFree(pointer);
}

PxPhysics::PxPhysics(PxFoundation& foundation, const PxTolerancesScale& scale) : m_Foundation(&foundation), m_Scale(scale)
{
    ++foundation.m_PhysicsCount;
}

PxPhysics::~PxPhysics()
{
    // The loop ends only because each release takes its scene out of the array through
    // SceneReleased. Going from the last one means no entries have to be shifted.
    while (m_SceneCount > 0)
        m_Scenes[m_SceneCount - 1]->release();
    // Releasing takes a material off the list even while other references keep it alive, so this
    // loop ends too.
    while (m_MaterialCount > 0)
        m_Materials[m_MaterialCount - 1]->release();
    KitFree(m_Scenes);
    KitFree(m_Materials);
    --m_Foundation->m_PhysicsCount;
}

void PxPhysics::release()
{
    delete this;
    s_Physics = nullptr;
}

PxScene* PxPhysics::createScene(const PxSceneDesc& desc)
{
    if (!desc.isValid())
    {
        KIT_INVALID("PxPhysics::createScene", "the scene descriptor is not valid (a CPU dispatcher and a filter "
                                              "shader are required, values must be finite).");
        return nullptr;
    }
    PxScene* scene = new PxScene(*this, desc);
    if (scene == nullptr)
        return nullptr;
    KitReserveOneMore(m_Scenes, m_SceneCount, m_SceneCapacity);
    m_Scenes[m_SceneCount++] = scene;
    return scene;
}

// Closes the gap and keeps the order of creation. A scene that isn't in the list changes nothing.
void PxPhysics::SceneReleased(PxScene& scene)
{
    for (int i = 0; i < m_SceneCount; ++i)
    {
        if (m_Scenes[i] == &scene)
        {
            for (int j = i + 1; j < m_SceneCount; ++j)
                m_Scenes[j - 1] = m_Scenes[j];
            --m_SceneCount;
            return;
        }
    }
}

PxRigidStatic* PxPhysics::createRigidStatic(const PxTransform& pose)
{
    // The pose is checked first and then normalized, so the actor starts from a cleaned rotation.
    // Unlike scenes and materials, the actor is not added to a list here.
    if (!pose.isSane())
    {
        KIT_INVALID("PxPhysics::createRigidStatic", "the pose is not finite or its rotation not of unit length.");
        return nullptr;
    }
    return new PxRigidStatic(*this, Normalized(pose));
}

PxRigidDynamic* PxPhysics::createRigidDynamic(const PxTransform& pose)
{
    if (!pose.isSane())
    {
        KIT_INVALID("PxPhysics::createRigidDynamic", "the pose is not finite or its rotation not of unit length.");
        return nullptr;
    }
    return new PxRigidDynamic(*this, Normalized(pose));
}

PxMaterial* PxPhysics::createMaterial(PxReal staticFriction, PxReal dynamicFriction, PxReal restitution)
{
    // Restitution needs only to be finite, because the constructor clamps it to 0 to 1: a value of
    // 1.5 becomes 1.
    if (!IsFiniteNonNegative(staticFriction) || !IsFiniteNonNegative(dynamicFriction) || !std::isfinite(restitution))
    {
        KIT_INVALID("PxPhysics::createMaterial", "friction must be finite and not negative, restitution finite.");
        return nullptr;
    }
    PxMaterial* material = new PxMaterial(*this, staticFriction, dynamicFriction, restitution);
    if (material == nullptr)
        return nullptr;
    KitReserveOneMore(m_Materials, m_MaterialCount, m_MaterialCapacity);
    m_Materials[m_MaterialCount++] = material;
    return material;
}

// Copies one page of the list and returns its length. With five materials, a start of 4 and room
// for two, it writes one; a start past the end gives 0.
PxU32 PxPhysics::getMaterials(PxMaterial** buffer, PxU32 bufferSize, PxU32 startIndex) const
{
    PxU32 written = 0;
    for (PxU32 i = startIndex; i < PxU32(m_MaterialCount) && written < bufferSize; ++i)
        buffer[written++] = m_Materials[i];
    return written;
}

// Later materials move down one place, so a start index for getMaterials taken before a release
// may skip one afterwards.
void PxPhysics::MaterialReleased(PxMaterial& material)
{
    for (int i = 0; i < m_MaterialCount; ++i)
    {
        if (m_Materials[i] == &material)
        {
            for (int j = i + 1; j < m_MaterialCount; ++j)
                m_Materials[j - 1] = m_Materials[j];
            --m_MaterialCount;
            return;
        }
    }
}

PxMaterial::PxMaterial(PxPhysics& physics, PxReal staticFriction, PxReal dynamicFriction, PxReal restitution)
    : PxBase(PxConcreteType::eMATERIAL), m_Physics(&physics), m_StaticFriction(staticFriction),
      m_DynamicFriction(dynamicFriction), m_Restitution(std::fmin(std::fmax(restitution, 0.0f), 1.0f))
{
}

void PxMaterial::setDynamicFriction(PxReal value)
{
    // A refused value leaves the old friction in force. The cast to void lets the report and the
    // return share one statement.
    if (!IsFiniteNonNegative(value))
        return (void)KIT_INVALID("PxMaterial::setDynamicFriction", "friction must be finite and not negative.");
    m_DynamicFriction = value;
}

void PxMaterial::setStaticFriction(PxReal value)
{
    if (!IsFiniteNonNegative(value))
        return (void)KIT_INVALID("PxMaterial::setStaticFriction", "friction must be finite and not negative.");
    m_StaticFriction = value;
}

void PxMaterial::setRestitution(PxReal value)
{
    if (!std::isfinite(value))
        return (void)KIT_INVALID("PxMaterial::setRestitution", "restitution must be finite.");
    m_Restitution = std::fmin(std::fmax(value, 0.0f), 1.0f);
}

void PxMaterial::release()
{
    // Leaving the list has to come first, since dropping the reference may delete the material.
    m_Physics->MaterialReleased(*this);
    RemoveShapeReference();
}

void PxMaterial::RemoveShapeReference()
{
    if (--m_References == 0)
        delete this;
}
