#pragma once
// IPhysics2D: the 2D physics manager (Physics2DManager): script messages and 2D ray casts.
// The core only tests the registered pointer for null (ModuleInterfaces.h); the module adds the
// operations its callers need when it is built.
class IPhysics2D
{
public:
    virtual ~IPhysics2D() = default;
};
