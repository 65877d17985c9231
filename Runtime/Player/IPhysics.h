#pragma once
// IPhysics: the physics module (PhysicsModule): collision data of meshes and the managed collision records.
// The core only tests the registered pointer for null (ModuleInterfaces.h); the module adds the
// operations its callers need when it is built.
class IPhysics
{
public:
    virtual ~IPhysics() = default;
};
