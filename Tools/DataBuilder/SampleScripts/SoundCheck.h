#pragma once
// Samples.SoundCheck: the game side of the audio check build. In Start it plays clip once on its game
// object's AudioSource with volume scale oneShotScale and logs "SoundCheck plays a one-shot"; once the
// game time reaches distantStart it activates its child "Distant Source" (whose source plays on awake)
// and logs "SoundCheck starts the distant source at frame <n>". The stored fields are what the scene
// sets; the constructor gives the defaults of a behaviour added from code.
#include "Managed/ZentuEngine/Audio.h"
#include "Managed/ZentuEngine/Component.h"

namespace Samples
{
class SoundCheck : public ZentuEngine::MonoBehaviour
{
    ZM_CLASS(SoundCheck, ZentuEngine::MonoBehaviour)
public:
    ZentuEngine::AudioClip* clip;
    float oneShotScale;
    float distantStart;

    void ctor();
    void Start();
    void Update();

private:
    bool distantStarted;
};
} // namespace Samples
