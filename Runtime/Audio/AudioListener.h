#pragma once
// AudioListener (class 81): the ear of the scene. While enabled on an active game object it is in the
// audio manager's listener list (the first one is the active listener sources measure their distance
// from), pushes its position, velocity and orientation to the kit's listener 0 from the per-frame or
// the fixed-step update (fixed when a Rigidbody is on its game object or an ancestor), and puts the
// script filters of its game object at the head of the FX_IgnoreVol group, the last component first.
//
// Serialized: only the Behaviour's "m_Enabled". Main thread only.
#include "Runtime/Audio/AudioBehaviour.h"
#include "Runtime/Audio/AudioLinks.h"
#include "Runtime/Core/Math/Matrix4x4.h"

class AudioListener : public AudioBehaviour, public AudioListenerLink
{
public:
    AudioListener(MemoryLabel label, ObjectCreationMode mode);

    int GetClassIDVirtual() const override { return kClassAudioListener; }

    // AudioListenerLink (the manager's per-frame and fixed-step walks, and its reset).
    void Update() override;
    void FixedUpdate() override;
    void ApplyFilters() override;

    void UpdateAttributes();

    const Matrix4x4f& GetWorldToLocalMatrix() const { return m_WorldToLocal; }
    Vector3f GetPosition() const;
    VelocityUpdateMode GetVelocityMode() const { return m_VelocityUpdateMode; }
    // The velocity of the last attribute push.
    const Vector3f& GetLastVelocity() const { return m_LastVelocity; }
    const Vector3f& GetLastForward() const { return m_LastForward; }

    static void InitializeClass();

protected:
    void RegisterWithUpdateManager() override;
    void UnregisterFromUpdateManager() override;

private:
    void DecideVelocityUpdateMode();

    Vector3f m_LastPosition;
    VelocityUpdateMode m_VelocityUpdateMode;
    Matrix4x4f m_WorldToLocal;
    Vector3f m_LastVelocity;
    Vector3f m_LastForward;
};

ZENTU_OBJECT_CLASS_TRAITS(AudioListener)

void AttachAudioListenerClass();
