#pragma once
// AnimationStateNetworkProvider: the animation module's state provider for network synchronisation.
// The networking layer reads and writes the play state of a legacy Animation component through it
// without knowing the component: one record per state, in the component's state order. The module
// installs one instance at its class initialisation (ModuleInterfaces.h); null while it is absent.
//
// Main thread.
#include <cstdint>

class Component;

// One state's synchronised values.
struct AnimationStateNetworkRecord
{
    uint8_t enabled; // only the lowest bit is read
    float weight;
    float time;
};

class AnimationStateNetworkProvider
{
public:
    virtual ~AnimationStateNetworkProvider() = default;
    // The component's number of states (built first when needed); 0 for a component that is not a
    // legacy Animation.
    virtual int GetStateCount(Component& /*component*/) { return 0; }
    // Records 0 to count - 1 from the states; count is clamped to the state count.
    virtual void WriteStates(Component& /*component*/, AnimationStateNetworkRecord* /*records*/, int /*count*/) {}
    // States 0 to count - 1 from the records (enabled, weight without a fade, then time); count is
    // clamped to the state count.
    virtual void ReadStates(Component& /*component*/, const AnimationStateNetworkRecord* /*records*/, int /*count*/) {}
};
