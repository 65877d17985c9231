/*
 * Feeds a game object's position, velocity and axes to the sound kit and hangs its script filters
 * on a channel group. Registration seeds the last position, joins the manager's list, attaches the
 * filters and pushes the attributes once. After that the manager calls both Update and
 * FixedUpdate, and the velocity mode lets one of them through to UpdateAttributes, so a step is
 * not measured twice. ApplyFilters also runs when a component is added and after a sound system
 * reset.
 */
#include "Runtime/Audio/AudioListener.h"

#include "Runtime/Audio/AudioCheck.h"
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Messages.h"
#include "Runtime/Objects/Transform/Transform.h"

#undef ZENTU_AUDIO_SOURCE_PATH
#define ZENTU_AUDIO_SOURCE_PATH "Runtime/Audio/AudioListener"

namespace
{
// A direction of unit length, or zero when the transform squashes it to (almost) nothing.
Vector3f ListenerAxis(const Matrix4x4f& localToWorld, const Vector3f& local)
{
    // A z axis scaled by 3 has length 3 and is divided back to 1. A scale of 0 gives length 0, and
    // the threshold keeps that from becoming a division by zero.
    const Vector3f direction = localToWorld.MultiplyVector3(local);
    const float length = Magnitude(direction);
    return length > 0.00001f ? direction / length : Vector3f::zero;
}

void ReapplyListenerFilters(void* receiver, int, MessageData&)
{
    // The cast goes through Object first because AudioListener has two bases, and a direct cast
    // from void* would not adjust the address.
    static_cast<AudioListener*>(static_cast<Object*>(receiver))->ApplyFilters();
}
} // namespace

AudioListener::AudioListener(MemoryLabel label, ObjectCreationMode mode)
    : AudioBehaviour(label, mode), m_LastPosition(Vector3f::zero), m_VelocityUpdateMode(kVelocityUpdateUndecided),
      m_LastVelocity(Vector3f::zero), m_LastForward(Vector3f::zero)
{
    m_WorldToLocal.SetIdentity();
}

Vector3f AudioListener::GetPosition() const
{
    return GetGameObject().GetTransform().GetPosition();
}

void AudioListener::RegisterWithUpdateManager()
{
    // Must precede UpdateAttributes: with the last position equal to the current one the first
    // velocity is zero, not a jump from the origin.
    m_LastPosition = GetPosition();
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->AddListener(*this);
    ApplyFilters();
    UpdateAttributes();
}

void AudioListener::UnregisterFromUpdateManager()
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->RemoveListener(*this);
}

void AudioListener::DecideVelocityUpdateMode()
{
    // Decided on the first update and then kept, so a listener does not switch between the two
    // updates.
    if (m_VelocityUpdateMode == kVelocityUpdateUndecided)
        m_VelocityUpdateMode = GetVelocityUpdateMode(GetGameObject());
}

void AudioListener::Update()
{
    DecideVelocityUpdateMode();
    if (m_VelocityUpdateMode == kVelocityUpdateDynamic)
        UpdateAttributes();
}

void AudioListener::FixedUpdate()
{
    DecideVelocityUpdateMode();
    if (m_VelocityUpdateMode == kVelocityUpdateFixed)
        UpdateAttributes();
}

void AudioListener::UpdateAttributes()
{
    Transform& transform = GetGameObject().GetTransform();
    const Vector3f position = transform.GetPosition();
    m_WorldToLocal = transform.GetWorldToLocalMatrix();
    // Displacement times the inverse time step: 0.5 units moved at an inverse step of 50 gives a
    // velocity of 25.
    m_LastVelocity = (position - m_LastPosition) * GetAudioInverseDeltaTime();
    const Matrix4x4f localToWorld = transform.GetLocalToWorldMatrix();
    m_LastForward = ListenerAxis(localToWorld, Vector3f(0, 0, 1));
    const Vector3f up = ListenerAxis(localToWorld, Vector3f(0, 1, 0));
    // Teleports and non-finite values go to the kit as they are: it sanitises them and bounds Doppler.
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->SetListenerAttributes(ToFMODVector(position), ToFMODVector(m_LastVelocity), ToFMODVector(up),
                                       ToFMODVector(m_LastForward));
    m_LastPosition = position;
}

void AudioListener::ApplyFilters()
{
    AudioManager* manager = GetAudioManagerPtr();
    // The group is null while the system is closed; ResetSoundSystem calls this method again after
    // reopening.
    if (manager == nullptr || manager->GetChannelGroup_FX_IgnoreVolume() == nullptr || GetGameObjectPtr() == nullptr)
        return;
    GameObject& gameObject = GetGameObject();
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        if (gameObject.GetComponentClassIDAtIndex(i) != kClassMonoBehaviour)
            continue;
        FMOD::DSP* dsp = static_cast<MonoBehaviour&>(gameObject.GetComponentAtIndex(i)).GetOrCreateAudioFilterDSP();
        if (dsp == nullptr)
            continue;
        AudioCustomFilter* filter = nullptr;
        dsp->getUserData((void**)&filter);
        // A filter that a playing source holds stays with that source: a unit is not moved away
        // from it.
        if (filter != nullptr && filter->m_PlayingSource != nullptr)
        {
            WarningString(kSharedFilterWarning, GetInstanceID());
            continue;
        }
        if (filter != nullptr)
            filter->m_Listener = this;
        // Taking the unit out first lets this method run repeatedly without adding the same unit
        // twice.
        ZENTU_FMOD_CHECK(dsp->remove());
        ZENTU_FMOD_CHECK(GetAudioManager().GetChannelGroup_FX_IgnoreVolume()->addDSP(dsp, 0));
    }
}

void AudioListener::InitializeClass()
{
    RegisterMessageHandler(kClassAudioListener, kOnDidAddComponent, &ReapplyListenerFilters,
                           kClassComponent);
}

void AttachAudioListenerClass()
{
    AttachClassImplementation(kClassAudioListener, {&ProduceClassInstance<AudioListener>, int(sizeof(AudioListener)),
                                                    &AudioListener::InitializeClass, nullptr, nullptr});
}
