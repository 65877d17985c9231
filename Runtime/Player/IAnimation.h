#pragma once
// IAnimation: the animation module (KinemotAnimation): skinning and the animation bindings of renderers.
// The core only tests the registered pointer for null (ModuleInterfaces.h); the module adds the
// operations its callers need when it is built.
class IAnimation
{
public:
    virtual ~IAnimation() = default;
};
