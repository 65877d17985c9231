#pragma once
// AnimationStateNetworkProvider: the animation module's state provider for network synchronisation.
// The core only tests the registered pointer for null (ModuleInterfaces.h); the module adds the
// operations its callers need when it is built.
class AnimationStateNetworkProvider
{
public:
    virtual ~AnimationStateNetworkProvider() = default;
};
