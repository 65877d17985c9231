#pragma once
// What the source and listener tests share: an open manager on the manual sink (SoundManagerTest), game
// objects with audio components that are destroyed after each test, a time manager whose frames last
// 0.02 s, and a stand-in for the physics rigid body (class 54) that only has to be found.
#include <string>
#include <vector>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Tests/Runtime/Audio/SoundTestSupport.h"

class AudioComponentTest : public SoundManagerTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    GameObject& NewGameObject(const char* name, const char* component = nullptr);
    AudioSource& NewSource(const char* name = "source");
    AudioListener& NewListener(const char* name = "listener");
    // A clip over a WAV file of frames of a 44.1 kHz mono ramp, loaded.
    AudioClip& NewClip(int frames = 44100);
    // A component of class 54 on the game object.
    void AddRigidbodyStandIn(GameObject& gameObject);
    // Runs the manager's per-frame update (and the kit's).
    void RunFrame();

    std::vector<int> objects;
    std::vector<AudioClip*> clipsMade;
};
