#pragma once
// The keys and forms of the natives of the managed particle API (ZentuEngine.ParticleSystem and the
// legacy ParticleEmitter), in the bridge's list form. The particle library defines and registers them
// with its module; until it is built, a script that calls one gets MissingMethodException.
//
// Main thread (scripts). A null or destroyed receiver raises NullReferenceException; a negative
// maximum emission is stored as 0.
#include <cstdint>

namespace System
{
class Object;
} // namespace System

// clang-format off
#define ZENTU_PARTICLE_INTERNAL_CALLS(X) \
    X(ParticleSystem_INTERNAL_CALL_Emit, "ZentuEngine.ParticleSystem::INTERNAL_CALL_Emit", void, (System::Object * self, int32_t count)) \
    X(ParticleEmitter_get_minEmission, "ZentuEngine.ParticleEmitter::get_minEmission", float, (System::Object * self)) \
    X(ParticleEmitter_set_maxEmission, "ZentuEngine.ParticleEmitter::set_maxEmission", void, (System::Object * self, float value))
// clang-format on
