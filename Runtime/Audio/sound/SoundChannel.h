#pragma once
// SoundChannelInstance: one playing (or about to play) kit channel as the engine sees it. It exists before
// its kit channel does: on a sound still loading, or a stream that was not ready, every setter only stores
// its value in the parameter buffer; when the sound manager gets a kit channel, the buffered values are
// replayed in one fixed order and from then on every setter goes straight to the kit. The instance lives as
// long as its kit channel: the kit's end callback destroys it.
//
// SoundChannel is the counted weak reference sources and clips hold; it reads as empty once the instance is
// gone.
//
// Main thread only (the kit delivers end callbacks inside System::update or Channel::stop on the caller's
// thread). Setters never allocate.
#include <cstdint>

#include "Platform/Sound/SoundKit.h"
#include "Runtime/Audio/sound/SoundHandle.h"

class SoundChannelInstance;

// What plays a channel (an audio source): told when the channel goes away so it forgets it.
class SoundChannelOwner
{
public:
    virtual void RemoveChannel(const SoundChannel& channel) = 0;
    // The 3D gain the kit's roll-off callback answers for the owner's channels.
    virtual float GetSpatializedAttenuation() { return 1.0f; }

protected:
    ~SoundChannelOwner() = default;
};

class SoundChannel
{
public:
    typedef WeakPtr<SoundChannelInstance>::SharedData SharedData;

    SoundChannel() = default;
    explicit SoundChannel(SoundChannelInstance* instance);
    SoundChannel(const SoundChannel& other);
    SoundChannel& operator=(const SoundChannel& other);
    ~SoundChannel();

    // A new channel instance on sound (no kit channel yet).
    static SoundChannel Create(const SoundHandle& sound, bool paused);

    SoundChannelInstance* operator->() const;
    SoundChannelInstance* GetInstance() const;
    bool IsValid() const { return GetInstance() != nullptr; }
    bool operator==(const SoundChannel& other) const { return m_Data == other.m_Data; }
    void Release() { *this = SoundChannel(); }

private:
    SharedData* m_Data = nullptr;
};

class SoundChannelInstance
{
public:
    // Values given while there is no kit channel, replayed by Apply.
    struct ParameterBuffer
    {
        // Marks A.
        enum : uint16_t
        {
            kPos = 1 << 0,
            kVel = 1 << 1,
            kConeOrientation = 1 << 2,
            kConeInside = 1 << 3,
            kConeOutside = 1 << 4,
            kConeOutsideVolume = 1 << 5,
            kDopplerLevel = 1 << 6,
            kMinDist = 1 << 7,
            kMaxDist = 1 << 8,
            kPanLevel = 1 << 9,
            kSpread = 1 << 10,
            kCallback = 1 << 11,
            kGroup = 1 << 12,
        };
        // Marks B (delay bits: 1 << type for hi, 1 << (4 + type) for lo).
        enum : uint16_t
        {
            kPan = 1 << 8,
            kPositionPCM = 1 << 9,
            kPositionMS = 1 << 10,
            kPriority = 1 << 11,
            kReverb = 1 << 12,
            kMute = 1 << 13,
            kLoop = 1 << 14,
            kAnyBuffered = 1 << 15,
        };

        // Replays the marked values to channel in the fixed order, clearing their marks.
        void Apply(FMOD::Channel* channel);

        FMOD_VECTOR pos;
        FMOD_VECTOR vel;
        FMOD_VECTOR orientation;
        float insideconeangle;
        float outsideconeangle;
        float outsidevolume;
        float dopplerlevel;
        float minDist;
        float maxDist;
        float panlevel;
        float spread;
        zsound::ChannelCallback callback;
        FMOD::ChannelGroup* group;
        uint32_t delayhi[4];
        uint32_t delaylo[4];
        float pan;
        uint32_t position_pcm;
        uint32_t position_ms;
        int priority;
        FMOD_REVERB_CHANNELPROPERTIES reverbproperties;
        bool mute;
        bool loop;
        uint16_t marksA;
        uint16_t marksB;
    };

    SoundChannelInstance(const SoundHandle& sound, bool paused);
    virtual ~SoundChannelInstance();
    SoundChannelInstance(const SoundChannelInstance&) = delete;
    SoundChannelInstance& operator=(const SoundChannelInstance&) = delete;

    // Attaches the kit channel and replays the buffered values (null only stores null).
    void SetFMODChannel(FMOD::Channel* channel);
    FMOD::Channel* GetFMODChannel() const { return m_FMODChannel; }
    void ApplyBufferedParameters();
    void UpdateVolume();
    void UpdatePitch();
    void UpdatePauseState();
    // A waiting channel is never started afterwards; an attached one ends (and is destroyed) inside.
    void Stop();
    // Once per frame: retries positions the kit was not ready for.
    void Update();

    // Setters: buffered without a kit channel (answer FMOD_OK), else given to the kit (its answer).
    FMOD_RESULT set3DAttributes(const FMOD_VECTOR* pos, const FMOD_VECTOR* vel);
    FMOD_RESULT set3DDopplerLevel(float level);
    FMOD_RESULT set3DMinMaxDistance(float minDistance, float maxDistance);
    FMOD_RESULT set3DPanLevel(float level);
    FMOD_RESULT set3DSpread(float spread);
    FMOD_RESULT setChannelGroup(FMOD::ChannelGroup* group);
    FMOD_RESULT setDelay(FMOD_DELAYTYPE type, uint32_t hi, uint32_t lo);
    FMOD_RESULT setMute(bool mute);
    FMOD_RESULT setPan(float pan);
    FMOD_RESULT setPriority(int priority);
    FMOD_RESULT setReverbProperties(const FMOD_REVERB_CHANNELPROPERTIES* properties);
    FMOD_RESULT SetLoop(bool loop);
    // Always FMOD_OK: a position the stream is not ready for is retried by Update.
    FMOD_RESULT SetPositionPCM(uint32_t position);

    FMOD_RESULT getDelay(FMOD_DELAYTYPE type, uint32_t* hi, uint32_t* lo) const;
    FMOD_RESULT getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES* properties);
    FMOD_RESULT isPlaying(bool* playing);

    // The kit's channel callback: an end destroys the instance named by the channel's user data.
    static FMOD_RESULT FMODChannelCallback(FMOD_CHANNEL* channel, FMOD_CHANNEL_CALLBACKTYPE type, void* data1,
                                           void* data2);

    const SoundHandle& GetSound() const { return m_Sound; }
    bool IsWaiting() const { return m_WaitingNode.IsInList(); }
    bool WasStoppedWhileWaiting() const { return m_StoppedWhileWaiting; }
    const ParameterBuffer& GetParameterBuffer() const { return m_Buffer; }

    ParameterBuffer m_Buffer;
    SoundUserDataGeneric<SoundChannelInstance> m_UserData;
    FMOD::Channel* m_FMODChannel;
    SoundHandle m_Sound;
    IntrusiveListNode<SoundChannelInstance> m_SoundNode;
    IntrusiveListNode<SoundChannelInstance> m_WaitingNode;
    IntrusiveListNode<SoundChannelInstance> m_ManagerNode;
    float m_GainA;
    float m_GainB;
    // Written by the owning source, which then calls the matching update.
    float m_Volume;
    float m_OneShotVolumeScale;
    float m_Pitch;
    float m_BaseFrequency;
    bool m_Paused;
    bool m_SecondPause;
    bool m_StoppedWhileWaiting;
    SoundChannelOwner* m_Owner;
    // Bit 0: the one-shot volume scale applies.
    uint32_t m_Flags;
    SoundChannel::SharedData* m_WeakRecord;

    enum
    {
        kFlagOneShotScale = 1 << 0,
    };
};

// Destroys and frees a channel instance (the end callback, and a sound's destructor for channels stopped
// while waiting).
void DestroySoundChannelInstance(SoundChannelInstance* channel);
