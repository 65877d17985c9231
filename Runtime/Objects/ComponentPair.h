#pragma once
// One entry of a game object's component list: the component's class ID and the component. Stored as
// a "pair" of "first" (int) and "second" ("PPtr<Component>"); a list of them is an "Array" of such
// pairs. The game object instantiates it with its component class.
#include <cstdint>

#include "Runtime/Objects/PPtr.h"

template <class ComponentType>
struct ComponentPairOf
{
    int32_t classID;
    ImmediatePtr<ComponentType> component;

    static const char* GetTypeString() { return "pair"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(classID, "first");
        transfer.Transfer(component, "second");
    }
};

// int32 class ID and the 12-byte reference.
template <class ComponentType>
struct MinimumStreamedSize<ComponentPairOf<ComponentType>>
{
    static constexpr size_t kValue = 16;
};
