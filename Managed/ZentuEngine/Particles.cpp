/*
 * Passes particle calls from scripts to the native particle code and registers the particle types
 * with the managed runtime. The wrappers hold no state of their own: each opens a frame and hands
 * its own object and the argument, if any, to the native.
 */
#include "Managed/ZentuEngine/Particles.h"

#include "Managed/ZentuEngine/ZentuEngineImage.h"
#include "Platform/ManagedRuntime/InternalCalls.h"
#include "Platform/ManagedRuntime/StackTrace.h"
#include "Runtime/Particles/ParticleSystemInternalCalls.h"

namespace ZentuEngine
{
namespace
{
ZENTU_PARTICLE_INTERNAL_CALLS(ZM_DECLARE_SLOT)
} // namespace

void ParticleSystem::Emit(int32_t count)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(ParticleSystem_INTERNAL_CALL_Emit)(this, count);
}

float ParticleEmitter::get_minEmission()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(ParticleEmitter_get_minEmission)(this);
}

void ParticleEmitter::set_maxEmission(float value)
{
    ZM_FRAME();
    // The value goes on unchanged, negative or not; the clamp to 0 is not done on this side.
    ZM_INTERNAL_CALL(ParticleEmitter_set_maxEmission)(this, value);
}

// minEmission is registered as a read-only property, while set_maxEmission has no getter beside it
// and is therefore registered as a plain method carrying SpecialName.
ZM_BEGIN_CLASS(ParticleSystem, ZentuEngineImage, "ZentuEngine", "ParticleSystem")
    ZM_CTOR(ctor)
    ZM_METHOD(Emit, zm::MethodAttr::Public)
ZM_END_CLASS()

ZM_BEGIN_CLASS(ParticleEmitter, ZentuEngineImage, "ZentuEngine", "ParticleEmitter")
    ZM_CTOR(ctor)
    ZM_PROPERTY_GET(minEmission, zm::MethodAttr::Public)
    ZM_METHOD(set_maxEmission, zm::MethodAttr::Public | zm::MethodAttr::SpecialName)
ZM_END_CLASS()

ZM_BEGIN_VALUE_TYPE(Particle, ZentuEngineImage, "ZentuEngine", "Particle")
    ZM_FIELD(m_Position, zm::FieldAttr::Private)
    ZM_FIELD(m_Velocity, zm::FieldAttr::Private)
    ZM_FIELD(m_Size, zm::FieldAttr::Private)
    ZM_FIELD(m_Rotation, zm::FieldAttr::Private)
    ZM_FIELD(m_Spin, zm::FieldAttr::Private)
    ZM_FIELD(m_LifeLeft, zm::FieldAttr::Private)
    ZM_FIELD(m_Lifetime, zm::FieldAttr::Private)
    ZM_FIELD(m_Color, zm::FieldAttr::Private)
ZM_END_CLASS()
} // namespace ZentuEngine
