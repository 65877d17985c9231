#pragma once
// Samples.UnderwaterFog: on Start, turns the scene's fog into the underwater haze, a blue-green colour
// at density 0.1 (the render settings keep the fog mode they were stored with).
#include "Managed/ZentuEngine/Component.h"

namespace Samples
{
class UnderwaterFog : public ZentuEngine::MonoBehaviour
{
    ZM_CLASS(UnderwaterFog, ZentuEngine::MonoBehaviour)
public:
    void ctor() { MonoBehaviour::ctor(); }
    void Start();
};
} // namespace Samples
