#pragma once
// Samples.CubeDance: the game side of the legacy animation build. In Start it plays the clip named
// firstClip on its game object's Animation and logs "CubeDance plays <clip> of <n> states: <names>"
// (the states walked with the Animation's enumerator); at frame crossFadeFrame (Time's frame count) it
// cross-fades to secondClip over fadeLength seconds and logs "CubeDance cross-fades to <clip> at frame
// <n> (<first clip> at <normalised time>)". The stored fields are what the scene sets; the constructor
// gives the defaults of a behaviour added from code.
#include <cstdint>

#include "Managed/ZentuEngine/Component.h"
#include "Platform/ManagedRuntime/String.h"

namespace Samples
{
class CubeDance : public ZentuEngine::MonoBehaviour
{
    ZM_CLASS(CubeDance, ZentuEngine::MonoBehaviour)
public:
    System::String* firstClip;
    System::String* secondClip;
    int32_t crossFadeFrame;
    float fadeLength;

    void ctor();
    void Start();
    void Update();
};
} // namespace Samples
