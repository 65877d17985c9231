/*
 * Answers small questions about a game object and the clock for audio code, and converts engine
 * vectors to the sound kit's.
 */
#include "Runtime/Audio/AudioBehaviour.h"

#include "Platform/Sound/SoundKit.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Player/TimeManager.h"

bool AudioBehaviour::IsActiveAndEnabled() const
{
    GameObject* gameObject = GetGameObjectPtr();
    // The null test comes before the hierarchy test, so a component without a game object answers
    // false.
    return GetEnabled() && gameObject != nullptr && gameObject->IsActiveInHierarchy();
}

VelocityUpdateMode GetVelocityUpdateMode(GameObject& gameObject)
{
    return gameObject.FindComponentInParents(kClassRigidbody) != nullptr ? kVelocityUpdateFixed
                                                                         : kVelocityUpdateDynamic;
}

FMOD_VECTOR ToFMODVector(const Vector3f& v)
{
    return FMOD_VECTOR{v.x, v.y, v.z};
}

float GetAudioInverseDeltaTime()
{
    const TimeManager* time = static_cast<const TimeManager*>(GetManagerInSlotOrNull(kTimeManagerSlot));
    // A change multiplied by this 0 comes out as 0, so callers need no division.
    return time != nullptr ? time->GetInvDeltaTime() : 0.0f;
}

void AttachAudioBehaviourClass()
{
    // The producer is null because this abstract base is not created by itself.
    AttachClassImplementation(kClassAudioBehaviour,
                              {nullptr, int(sizeof(AudioBehaviour)), nullptr, nullptr, nullptr});
}
