#pragma once
// AudioBehaviour (class 180): the abstract base of the two audio components, AudioSource and
// AudioListener. It adds no field; its subclasses say how they join the audio manager when they become
// enabled and active (RegisterWithUpdateManager) and leave it (UnregisterFromUpdateManager).
//
// Main thread only.
#include "Platform/Sound/SoundKit.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/Behaviour.h"

class AudioBehaviour : public Behaviour
{
public:
    AudioBehaviour(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    int GetClassIDVirtual() const override { return kClassAudioBehaviour; }

    // Whether the game object is enabled and active in the hierarchy right now.
    bool IsActiveAndEnabled() const;
};

ZENTU_OBJECT_CLASS_TRAITS(AudioBehaviour)

// 1 (fixed step) when the game object or one of its ancestors has a Rigidbody, else 2 (per frame).
enum VelocityUpdateMode : int
{
    kVelocityUpdateUndecided = 0,
    kVelocityUpdateFixed = 1,
    kVelocityUpdateDynamic = 2,
};
VelocityUpdateMode GetVelocityUpdateMode(GameObject& gameObject);

// Kit vectors from engine vectors.
FMOD_VECTOR ToFMODVector(const Vector3f& v);

void AttachAudioBehaviourClass();

// The active time's 1 / delta time, 0 without a time manager.
float GetAudioInverseDeltaTime();
