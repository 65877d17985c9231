/*
 * Sets up and clears away the world an audio component test runs in. SetUp puts a fresh time
 * manager in its slot on top of the base sound fixture, and the factory methods record what they
 * make: game objects by instance ID, clips by pointer. TearDown works through both records before
 * it empties the slot and hands over to the base. Sources and listeners are made through
 * NewGameObject, so they go away with their game object.
 */
#include "Tests/Runtime/Audio/AudioComponentTestSupport.h"

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/ObjectDestruction.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Player/TimeManager.h"

namespace
{
class RigidbodyStandIn : public Component
{
public:
    RigidbodyStandIn() : Component(kMemBaseObject, kCreateObjectDefault) {}
    int GetClassIDVirtual() const override { return kClassRigidbody; }
};

TimeManager* s_TimeManager;
} // namespace

void AudioComponentTest::SetUp()
{
    SoundManagerTest::SetUp();
    s_TimeManager = static_cast<TimeManager*>(ProduceObject(kClassTimeManager, 0, kMemBaseObject, kCreateObjectDefault));
    s_TimeManager->Reset();
    SetManagerInSlot(kTimeManagerSlot, s_TimeManager);
    // The first frame after a reset advances nothing, the second by 0.02 s.
    s_TimeManager->ResetTime(true);
    s_TimeManager->Update();
    s_TimeManager->Update();
}

void AudioComponentTest::TearDown()
{
    // Looking up by ID lets a test destroy an object itself: the lookup then finds nothing and the
    // entry is skipped.
    for (int id : objects)
        if (Object* object = FindObjectInMap(id))
            DestroyObjectImmediate(object);
    objects.clear();
    // Clips go after the objects, so a source that refers to a clip is gone before the clip is.
    for (AudioClip* clip : clipsMade)
        DeleteObject(clip);
    clipsMade.clear();
    SetManagerInSlot(kTimeManagerSlot, nullptr);
    DeleteObject(s_TimeManager);
    SoundManagerTest::TearDown();
}

GameObject& AudioComponentTest::NewGameObject(const char* name, const char* component)
{
    GameObject& gameObject = CreateGameObject(name, "Transform", component, nullptr);
    // Inserting at the front makes TearDown destroy the newest object first.
    objects.insert(objects.begin(), gameObject.GetInstanceID());
    return gameObject;
}

AudioSource& AudioComponentTest::NewSource(const char* name)
{
    GameObject& gameObject = NewGameObject(name, "AudioSource");
    return *static_cast<AudioSource*>(gameObject.FindComponentByClassID(kClassAudioSource));
}

AudioListener& AudioComponentTest::NewListener(const char* name)
{
    GameObject& gameObject = NewGameObject(name, "AudioListener");
    return *static_cast<AudioListener*>(gameObject.FindComponentByClassID(kClassAudioListener));
}

AudioClip& AudioComponentTest::NewClip(int frames)
{
    // The count of clips so far keeps the file names apart within a test: clip0.wav, then
    // clip1.wav.
    const std::string path = Wav(("clip" + std::to_string(clipsMade.size()) + ".wav").c_str(), frames);
    AudioClip* clip = static_cast<AudioClip*>(ProduceObject(kClassAudioClip, 0, kMemBaseObject, kCreateObjectDefault));
    clip->m_Resource.m_Source = path.c_str();
    clip->m_Channels = 1;
    clip->m_Frequency = 44100;
    clip->m_Length = float(frames) / 44100.0f;
    clip->Awake(kAwakeDefault);
    clipsMade.push_back(clip);
    return *clip;
}

void AudioComponentTest::AddRigidbodyStandIn(GameObject& gameObject)
{
    void* memory = AllocateWithLabel(sizeof(RigidbodyStandIn), 16, kMemBaseObject);
    RigidbodyStandIn* body = new (memory) RigidbodyStandIn();
    TakeNextRuntimeInstanceID(*body);
    gameObject.AddComponentInternal(body);
}

void AudioComponentTest::RunFrame()
{
    UpdateAudioManager();
    if (SoundManager* sounds = GetSoundManager())
        sounds->Update();
}
