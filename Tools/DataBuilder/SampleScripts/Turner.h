#pragma once
// Samples.Turner: the dive scene's diver turns about its up axis at a stored speed and, after a stored
// number of frames under water, surfaces: a coroutine started in Start waits those frames, then sets
// the surfaced flag, gives the game object its surfaced name and logs "<old name> surfaced after <n>
// frames". The stored fields are what the scene sets; the constructor gives the defaults of a behaviour
// added from code.
#include <cstdint>

#include "Managed/ZentuEngine/Component.h"
#include "Platform/ManagedRuntime/String.h"

namespace Samples
{
class Turner : public ZentuEngine::MonoBehaviour
{
    ZM_CLASS(Turner, ZentuEngine::MonoBehaviour)
public:
    float degreesPerSecond;
    int32_t framesUnderwater;
    System::String* surfacedName;
    bool surfaced;

    void ctor();
    System::Collections::IEnumerator* Start();
    void Update();
    // The end of the dive, called by the coroutine.
    void Surface();
};

// The coroutine of Turner.Start: yields null once per frame under water, then surfaces its turner.
class SurfaceRoutine : public System::Object
{
    ZM_CLASS(SurfaceRoutine, System::Object)
public:
    Turner* turner;
    int32_t framesLeft;

    bool MoveNext();
    System::Object* get_Current() { return nullptr; }
    void Reset() {}
};
} // namespace Samples
