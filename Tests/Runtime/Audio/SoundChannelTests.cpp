// Sound channels on an attached kit channel: what the setters give the kit, volume and pitch, a position the
// stream was not ready for, and how a channel ends.
#include <cmath>
#include <limits>

#include "Tests/Runtime/Audio/SoundTestSupport.h"

namespace
{
constexpr FMOD_MODE kChannelTestMode = FMOD_SOFTWARE | FMOD_3D | FMOD_LOOP_NORMAL | FMOD_CREATESAMPLE;

class RecordingChannelOwner : public SoundChannelOwner
{
public:
    // Keeps only the address. Tests compare it and must not dereference it, because the instance
    // may be gone once its channel has ended.
    void RemoveChannel(const SoundChannel& channel) override { removed.push_back(channel.GetInstance()); }
    std::vector<SoundChannelInstance*> removed;
};
} // namespace

class SoundChannelTest : public SoundManagerTest
{
protected:
    // Leaves each test with a loaded sound, one channel on it, and that channel's kit object. The
    // asserts stop the set-up early, since the later steps dereference what the earlier ones
    // returned.
    void SetUp() override
    {
        SoundManagerTest::SetUp();
        sound = sounds->GetHandle(Resource(Wav("tone.wav", 44100)), 0, kChannelTestMode, 0, nullptr, false);
        ASSERT_TRUE(sound.IsValid());
        channel = sound.CreateChannel(true);
        ASSERT_TRUE(channel.IsValid());
        kit = channel->GetFMODChannel();
        ASSERT_NE(nullptr, kit);
    }
    void TearDown() override
    {
        // Both handles are let go before the base fixture tears down, while the manager that
        // tracks them is still there.
        channel.Release();
        sound.Release();
        SoundManagerTest::TearDown();
    }
    // Asks the kit for its own copy of the 3D values, so a test can tell what was passed on from
    // what the parameter buffer stores.
    zsound::Channel3DValues KitValues()
    {
        zsound::Channel3DValues values{};
        EXPECT_EQ(FMOD_OK, zsound::GetChannel3DValues(kit, &values));
        return values;
    }

    SoundHandle sound;
    SoundChannel channel;
    FMOD::Channel* kit = nullptr;
};

// The buffer keeps the caller's numbers, while the kit gets a range with min at least 0 and max no
// smaller than min. For (10, 5) the buffer holds 10 and 5 but the kit gets 10 and 10; for (-1, 5)
// the kit gets 0 and 5.
TEST_F(SoundChannelTest, DistancesAreStoredAsGivenAndOrderedForTheKit)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float min, max, kitMin, kitMax;
    };
    const Case cases[] = {
        {-1.0f, 5.0f, 0.0f, 5.0f}, {10.0f, 5.0f, 10.0f, 10.0f}, {nan, 5.0f, 0.0f, 5.0f}, {2.0f, 30.0f, 2.0f, 30.0f}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(FMOD_OK, channel->set3DMinMaxDistance(c.min, c.max));
        const SoundChannelInstance::ParameterBuffer& buffer = channel->GetParameterBuffer();
        // NaN compares unequal even to itself, so the equality check on the stored minimum would
        // fail for that case. What the kit receives for it, 0, is still checked below.
        if (!std::isnan(c.min))
        {
            EXPECT_EQ(c.min, buffer.minDist);
        }
        EXPECT_EQ(c.max, buffer.maxDist);
        EXPECT_EQ(c.kitMin, KitValues().minDistance) << c.min << " " << c.max;
        EXPECT_EQ(c.kitMax, KitValues().maxDistance) << c.min << " " << c.max;
    }
}

// Out-of-range values survive in the buffer and are limited only on their way to the kit: pan
// level 1.5 arrives as 1, spread -10 as 0 and spread 400 as 360.
TEST_F(SoundChannelTest, PanLevelAndSpreadAreClampedForTheKitOnly)
{
    EXPECT_EQ(FMOD_OK, channel->set3DPanLevel(1.5f));
    EXPECT_EQ(1.5f, channel->GetParameterBuffer().panlevel);
    EXPECT_EQ(1.0f, KitValues().panLevel);
    EXPECT_EQ(FMOD_OK, channel->set3DSpread(-10.0f));
    EXPECT_EQ(-10.0f, channel->GetParameterBuffer().spread);
    EXPECT_EQ(0.0f, KitValues().spread);
    EXPECT_EQ(FMOD_OK, channel->set3DSpread(400.0f));
    EXPECT_EQ(360.0f, KitValues().spread);
}

// The same scale of 0.5 is set throughout. Without the flag the kit gets 0.8; with it, 0.8 * 0.5 =
// 0.4. Assigning the fields alone sends nothing, so UpdateVolume has to follow each change.
TEST_F(SoundChannelTest, MixVolumeTakesTheOneShotScaleOnlyWhenFlagged)
{
    channel->m_Volume = 0.8f;
    channel->m_OneShotVolumeScale = 0.5f;
    float volume = 0.0f;
    channel->UpdateVolume();
    kit->getVolume(&volume);
    EXPECT_EQ(0.8f, volume);
    // Or-ed in so that the flags the channel already carries are kept.
    channel->m_Flags |= SoundChannelInstance::kFlagOneShotScale;
    channel->UpdateVolume();
    kit->getVolume(&volume);
    EXPECT_EQ(0.8f * 0.5f, volume);
}

// Pitch is a factor on the stored base frequency, so 0.5 on 44100 gives 22050. It is not applied
// to the kit's current frequency, which would compound over repeated updates.
TEST_F(SoundChannelTest, PitchScalesTheFrequencyTheChannelStartedWith)
{
    EXPECT_EQ(44100.0f, channel->m_BaseFrequency);
    channel->m_Pitch = 0.5f;
    channel->UpdatePitch();
    float frequency = 0.0f;
    kit->getFrequency(&frequency);
    EXPECT_EQ(22050.0f, frequency);
}

TEST_F(SoundChannelTest, APositionTheKitWasNotReadyForIsRetriedEveryFrame)
{
    // Two refusals are queued: the first meets the direct call below and the second meets the
    // retry in the first update. The second update is therefore the first attempt that can
    // succeed.
    zsound::InjectFailure("Channel::setPosition", 0, 2, FMOD_ERR_NOTREADY);
    AudioLogRecorder log;
    // The caller sees success although the kit refused, because the position stays marked in the
    // buffer for a later try.
    EXPECT_EQ(FMOD_OK, channel->SetPositionPCM(1000));
    EXPECT_TRUE(log.Messages().empty()) << "not ready is no error";
    unsigned position = 0;
    kit->getPosition(&position, FMOD_TIMEUNIT_PCM);
    EXPECT_NE(1000u, position);
    sounds->Update(); // refused again
    kit->getPosition(&position, FMOD_TIMEUNIT_PCM);
    EXPECT_NE(1000u, position);
    sounds->Update();
    kit->getPosition(&position, FMOD_TIMEUNIT_PCM);
    EXPECT_EQ(1000u, position);
    // The mark must drop once the kit accepts the position; if it stayed, later updates would keep
    // seeking the channel back to 1000.
    EXPECT_EQ(0, channel->GetParameterBuffer().marksB & SoundChannelInstance::ParameterBuffer::kPositionPCM);
}

TEST_F(SoundChannelTest, DelaysAreReadFromTheBufferWithOrWithoutAKitChannel)
{
    // The two numbers are the high and low halves of one 64-bit clock value. Using different ones
    // shows that they come back in the right order.
    EXPECT_EQ(FMOD_OK, channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, 1, 2));
    uint32_t hi = 0, lo = 0;
    EXPECT_EQ(FMOD_OK, channel->getDelay(FMOD_DELAYTYPE_DSPCLOCK_START, &hi, &lo));
    EXPECT_EQ(1u, hi);
    EXPECT_EQ(2u, lo);
    // The type selects an entry in the delay table, so a value beyond it has to be rejected before
    // it is used as an index.
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, channel->setDelay(FMOD_DELAYTYPE(7), 1, 2)) << "outside the delay table";
}

// Stopping reaches the owner exactly once and invalidates each handle to the instance, including
// copies, since handles refer to the shared instance and do not hold their own state.
TEST_F(SoundChannelTest, StoppingAnAttachedChannelEndsItAndTellsItsOwner)
{
    RecordingChannelOwner owner;
    channel->m_Owner = &owner;
    // Taken before the stop, because afterwards the handle no longer leads to the instance. It
    // serves only as an address to compare.
    SoundChannelInstance* instance = channel.GetInstance();
    SoundChannel other = channel;
    channel->Stop();
    EXPECT_FALSE(channel.IsValid());
    EXPECT_FALSE(other.IsValid());
    ASSERT_EQ(1u, owner.removed.size());
    EXPECT_EQ(instance, owner.removed[0]);
    EXPECT_EQ(0, sounds->GetChannelCount());
}

TEST_F(SoundChannelTest, ANaturalEndArrivesInTheKitUpdate)
{
    // Needs a sound of its own: the fixture's sound loops and would never reach an end. This one
    // has looping off and is short enough to run out within the four blocks mixed below.
    SoundHandle shortSound = sounds->GetHandle(Resource(Wav("blip.wav", 64)), 0,
                                               FMOD_SOFTWARE | FMOD_LOOP_OFF | FMOD_CREATESAMPLE, 0, nullptr, false);
    SoundChannel blip = shortSound.CreateChannel(false);
    ASSERT_TRUE(blip.IsValid());
    // The manual sink advances only when asked, so mixing has to come first to play the sound out.
    // The kit's update that follows then delivers the end callback.
    zsound::MixBlocks(GetFMODSystem(), 4, nullptr);
    GetFMODSystem()->update();
    EXPECT_FALSE(blip.IsValid());
}

// A zeroed buffer has no marks, and the marks decide what is sent. Values that were never set must
// not overwrite the kit's defaults with zeros.
TEST_F(SoundChannelTest, ABufferedReplayWithoutMarksCallsNothing)
{
    SoundChannelInstance::ParameterBuffer buffer{};
    zsound::StartCallTrace();
    buffer.Apply(kit);
    EXPECT_TRUE(zsound::StopCallTrace().empty());
}

// Marks each kind of value at once and pins the order of the kit calls. Values that share a kit
// call are merged: position with velocity, the three cone settings, and min with max distance. The
// PCM and millisecond positions each make their own setPosition call.
TEST_F(SoundChannelTest, EveryBufferedValueIsReplayedOnceInTheFixedOrder)
{
    using Buffer = SoundChannelInstance::ParameterBuffer;
    Buffer buffer{};
    buffer.marksA = Buffer::kPos | Buffer::kVel | Buffer::kConeOrientation | Buffer::kConeInside |
                    Buffer::kConeOutside | Buffer::kConeOutsideVolume | Buffer::kDopplerLevel | Buffer::kMinDist |
                    Buffer::kMaxDist | Buffer::kPanLevel | Buffer::kSpread | Buffer::kCallback | Buffer::kGroup;
    // The low eight bits are the delay marks; the named marks lie beside them in the same field.
    buffer.marksB = 0xff | Buffer::kPan | Buffer::kPositionPCM | Buffer::kPositionMS | Buffer::kPriority |
                    Buffer::kReverb | Buffer::kMute | Buffer::kLoop | Buffer::kAnyBuffered;
    buffer.callback = &SoundChannelInstance::FMODChannelCallback;
    buffer.group = GetChannelGroup_FX_UseVolume();
    buffer.maxDist = 10.0f;
    buffer.priority = 10;

    zsound::StartCallTrace();
    buffer.Apply(kit);
    const std::vector<std::string> trace = zsound::StopCallTrace();
    const std::vector<std::string> expected = {"Channel::setMute",
                                               "Channel::setCallback",
                                               "Channel::setMode",
                                               "Channel::setPosition",
                                               "Channel::setPosition",
                                               "Channel::setChannelGroup",
                                               "Channel::setPriority",
                                               "Channel::setReverbProperties",
                                               "Channel::setDelay",
                                               "Channel::setDelay",
                                               "Channel::setDelay",
                                               "Channel::setPan",
                                               "Channel::set3DAttributes",
                                               "Channel::set3DConeOrientation",
                                               "Channel::set3DConeSettings",
                                               "Channel::set3DDopplerLevel",
                                               "Channel::set3DMinMaxDistance",
                                               "Channel::set3DPanLevel",
                                               "Channel::set3DSpread"};
    EXPECT_EQ(expected, trace);
    EXPECT_EQ(0, buffer.marksA);
    // 0x11 is bits 0 and 4 of the 0xff set above. The three setDelay calls account for the other
    // six bits, two for each delay.
    EXPECT_EQ(0x11, buffer.marksB) << "only the end-in-milliseconds delay stays buffered";

    // Replays the same buffer with 0x11 still set. These leftover marks alone must not cause a kit
    // call.
    zsound::StartCallTrace();
    buffer.Apply(kit);
    EXPECT_TRUE(zsound::StopCallTrace().empty()) << "nothing is replayed twice";
}

// Covers both ways a kit error surfaces: a setter logs it and returns it, while the end callback
// can only log it. Each case must produce exactly one error.
TEST_F(SoundChannelTest, KitErrorsAreLoggedWithTheCallTextAndReturned)
{
    struct Case
    {
        const char* kitCall;
        std::string callText;
    };
    const Case cases[] = {
        {"Channel::set3DPanLevel", "m_FMODChannel->set3DPanLevel(panlevel)"},
        {"Channel::getUserData", "fmodchannel->getUserData ((void**)&userData)"},
    };
    for (const Case& c : cases)
    {
        AudioLogRecorder log;
        zsound::InjectFailure(c.kitCall, 0, 1, FMOD_ERR_INTERNAL);
        if (std::string(c.kitCall) == "Channel::set3DPanLevel")
            EXPECT_EQ(FMOD_ERR_INTERNAL, channel->set3DPanLevel(0.5f));
        else
            SoundChannelInstance::FMODChannelCallback(reinterpret_cast<FMOD_CHANNEL*>(kit),
                                                      FMOD_CHANNEL_CALLBACKTYPE_END, nullptr, nullptr);
        zsound::ClearInjectedFailures();
        ASSERT_EQ(1u, log.Texts(kLogError).size()) << c.kitCall;
        // Searches for the middle of the message, so the source location before it and the error
        // description after it are not pinned.
        EXPECT_NE(std::string::npos, log.Texts(kLogError)[0].find(") : Error executing " + c.callText + " ("))
            << log.Texts(kLogError)[0];
    }
    EXPECT_TRUE(channel.IsValid()) << "an end without a readable record is ignored";
}
