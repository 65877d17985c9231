#pragma once
// IAnimation: the animation module (KinemotAnimation): skinning and the animation bindings of renderers.
// The core only tests the registered pointer for null (ModuleInterfaces.h); the module adds the
// operations its callers need when it is built.
class IAnimationBinding;

class IAnimation
{
public:
    virtual ~IAnimation() = default;
    // Custom bindings for properties of a class (IAnimationBinding.h); the caller keeps the binding
    // alive until it unregisters it.
    virtual void RegisterCustomBinding(int /*classID*/, int /*bindingType*/, IAnimationBinding* /*binding*/) {}
    virtual void UnregisterCustomBinding(int /*classID*/, int /*bindingType*/) {}
};
