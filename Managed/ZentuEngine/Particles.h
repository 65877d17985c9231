#pragma once
// The managed particle API: ZentuEngine.ParticleSystem (emitting on demand), the legacy
// ParticleEmitter and its Particle record. Natives: Runtime/Particles/ParticleSystemInternalCalls.h.
//
// Main thread.
#include "Managed/ZentuEngine/Component.h"
#include "Managed/ZentuEngine/ValueTypes.h"

namespace ZentuEngine
{
class ParticleSystem : public Component
{
    ZM_CLASS(ParticleSystem, Component)
public:
    void ctor() { Component::ctor(); }
    // Emits count particles now.
    void Emit(int32_t count);
};

class ParticleEmitter : public Component
{
    ZM_CLASS(ParticleEmitter, Component)
public:
    void ctor() { Component::ctor(); }
    float get_minEmission();
    // A negative maximum is stored as 0.
    void set_maxEmission(float value);
};

// One particle of the legacy system: two vectors, five numbers and a colour. No member of the API
// reads it.
struct Particle
{
    ZM_VALUE_TYPE(Particle, true)
    Vector3 m_Position;
    Vector3 m_Velocity;
    float m_Size;
    float m_Rotation;
    float m_Spin;
    float m_LifeLeft;
    float m_Lifetime;
    Color m_Color;

    Vector3 get_position() const { return m_Position; }
    void set_position(Vector3 value) { m_Position = value; }
    Vector3 get_velocity() const { return m_Velocity; }
    void set_velocity(Vector3 value) { m_Velocity = value; }
    float get_size() const { return m_Size; }
    void set_size(float value) { m_Size = value; }
    float get_rotation() const { return m_Rotation; }
    void set_rotation(float value) { m_Rotation = value; }
    float get_spin() const { return m_Spin; }
    void set_spin(float value) { m_Spin = value; }
    float get_lifeLeft() const { return m_LifeLeft; }
    void set_lifeLeft(float value) { m_LifeLeft = value; }
    float get_lifetime() const { return m_Lifetime; }
    void set_lifetime(float value) { m_Lifetime = value; }
    Color get_color() const { return m_Color; }
    void set_color(Color value) { m_Color = value; }
};
} // namespace ZentuEngine
