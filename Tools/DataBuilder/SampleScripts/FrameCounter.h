#pragma once
// Samples.FrameCounter: the frame counter of a game screen. Each frame it writes "Frame <n>" (the frame
// count of Time) into the GUIText on its game object, so a picture of frame n reads n. Without a
// GUIText on its game object it raises, as any script reaching a missing component does.
#include "Managed/ZentuEngine/Component.h"

namespace Samples
{
class FrameCounter : public ZentuEngine::MonoBehaviour
{
    ZM_CLASS(FrameCounter, ZentuEngine::MonoBehaviour)
public:
    void ctor() { MonoBehaviour::ctor(); }
    void Update();
};
} // namespace Samples
