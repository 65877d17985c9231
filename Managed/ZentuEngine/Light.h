#pragma once
// ZentuEngine.Light: the managed wrapper of the light component, its colour and intensity through
// internal calls (LightInternalCalls.h).
//
// Main thread. Every member through a null or destroyed light raises NullReferenceException.
#include "Managed/ZentuEngine/Component.h"
#include "Managed/ZentuEngine/ValueTypes.h"

namespace ZentuEngine
{
class Light : public Behaviour
{
    ZM_CLASS(Light, Behaviour)
public:
    void ctor() { Behaviour::ctor(); }

    Color get_color();
    void set_color(Color value);
    // The engine clamps what it is given to 0..8.
    float get_intensity();
    void set_intensity(float value);
};
} // namespace ZentuEngine
