#pragma once
// IParticleSystem: the particle module (ParticlesModule): renderer preparation before rendering.
// The core only tests the registered pointer for null (ModuleInterfaces.h); the module adds the
// operations its callers need when it is built.
class IParticleSystem
{
public:
    virtual ~IParticleSystem() = default;
};
