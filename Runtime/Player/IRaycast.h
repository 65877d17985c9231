#pragma once
// IRaycast: the physics ray casts (PhysXRaycast) that cameras and scripts use.
// The core only tests the registered pointer for null (ModuleInterfaces.h); the module adds the
// operations its callers need when it is built.
class IRaycast
{
public:
    virtual ~IRaycast() = default;
};
