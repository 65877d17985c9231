// The sound manager and sound handles on the kit's manual sink: opening, sharing and disposing sounds,
// background loads with waiting channels, sibling streams, play failures and the two guards.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <thread>

#include "Runtime/Audio/AudioCheck.h"
#include "Runtime/Audio/sound/SoundThreadCheck.h"
#include "Tests/Runtime/Audio/SoundTestSupport.h"

namespace
{
constexpr FMOD_MODE kSampleMode = FMOD_SOFTWARE | FMOD_3D | FMOD_LOOP_NORMAL | FMOD_CREATESAMPLE;
constexpr FMOD_MODE kStreamMode = FMOD_SOFTWARE | FMOD_3D | FMOD_LOOP_NORMAL | FMOD_CREATESTREAM;

// Searching backwards from position 0 can match only at the start, so this is a starts-with test.
// With the prefix "Channel::" it keeps "Channel::setPan" and drops "System::playSound". Order is
// preserved, which the replay test depends on.
std::vector<std::string> KitCallsStartingWith(const std::vector<std::string>& trace, const std::string& prefix)
{
    std::vector<std::string> calls;
    for (const std::string& call : trace)
        if (call.rfind(prefix, 0) == 0)
            calls.push_back(call);
    return calls;
}

// Matches whole names, and each comparison adds 0 or 1.
int CountCalls(const std::vector<std::string>& trace, const std::string& name)
{
    int count = 0;
    for (const std::string& call : trace)
        count += call == name;
    return count;
}
} // namespace

// The tag at the head of a user data record tells a sound's record from a channel's, since the kit
// hands both back as plain void pointers. Reading a record as the wrong type must give null, and
// so must a null pointer.
TEST(SoundUserData, TagsAreTheCrcOfTheirTypeStrings)
{
    // The tags are pinned as numbers, so any change to the strings or to the hashing shows up
    // here.
    EXPECT_EQ(0x56b3ecb8u, SoundUserDataGeneric<SoundHandle::Instance>::GetTag());
    EXPECT_EQ(0xb063b0dau, SoundUserDataGeneric<SoundChannelInstance>::GetTag());
    SoundHandle::Instance* noInstance = nullptr;
    SoundUserDataGeneric<SoundHandle::Instance> soundRecord(noInstance);
    EXPECT_EQ(nullptr, SoundUserDataGeneric<SoundChannelInstance>::GetOwner(&soundRecord)) << "foreign tag";
    EXPECT_EQ(nullptr, SoundUserDataGeneric<SoundChannelInstance>::GetOwner(nullptr));
}

// The first create call carries the sample-bank suggestion and is refused for a plain wave file;
// the second goes without it and succeeds. The result is a sound with no bank behind it, hence a
// null m_FSB beside a valid m_Sound.
TEST_F(SoundManagerTest, BlockingOpenOfAPlainFileRetriesWithoutTheSampleBankSuggestion)
{
    const std::string path = Wav("plain.wav", 4410);
    zsound::StartCallTrace();
    SoundHandle handle = sounds->GetHandle(Resource(path), 0, kSampleMode, 0, nullptr, false);
    const std::vector<std::string> trace = zsound::StopCallTrace();

    ASSERT_TRUE(handle.IsValid());
    EXPECT_EQ(2, CountCalls(trace, "System::createSound")) << "the sample-bank suggestion is refused once";
    EXPECT_EQ(SoundHandle::kLoadStateLoaded, handle.GetLoadState());
    EXPECT_EQ(nullptr, handle->m_FSB);
    ASSERT_NE(nullptr, handle->m_Sound);
    void* userData = nullptr;
    handle->m_Sound->getUserData(&userData);
    // The kit sound must lead back to its instance, because kit callbacks receive only the kit's
    // object.
    EXPECT_EQ(handle.GetInstance(), SoundUserDataGeneric<SoundHandle::Instance>::GetOwner(userData));
    EXPECT_EQ(1, sounds->GetLoadedCount());
}

// Tries three kinds of bad input: no file, a header that breaks off, and bytes that are no known
// format. Each must give one error and an empty handle, with nothing left in the manager's lists.
TEST_F(SoundManagerTest, AResourceTheKitCannotOpenGivesAnEmptyHandleAndTheCreateError)
{
    const std::string shortFile = (folder / "short.wav").string();
    const std::string garbage = (folder / "garbage.wav").string();
    {
        FILE* file = std::fopen(shortFile.c_str(), "wb");
        // The length is given explicitly because the header contains zero bytes that would end a C
        // string. The 16 bytes stop right after the "fmt " tag, before any format data.
        std::fwrite("RIFF\x10\0\0\0WAVEfmt ", 1, 16, file);
        std::fclose(file);
        file = std::fopen(garbage.c_str(), "wb");
        for (int i = 0; i < 4096; ++i)
            std::fputc((i * 7919) & 0xff, file);
        std::fclose(file);
    }
    const std::string paths[] = {(folder / "missing.wav").string(), shortFile, garbage};
    for (const std::string& path : paths)
    {
        AudioLogRecorder log;
        SoundHandle handle = sounds->GetHandle(Resource(path), 0, kSampleMode, 0, nullptr, false);
        EXPECT_FALSE(handle.IsValid()) << path;
        const std::vector<std::string> errors = log.Texts(kLogError);
        ASSERT_EQ(1u, errors.size()) << path;
        // Checks only that the message begins this way; the kit's description of the error follows
        // and differs between the three files.
        EXPECT_EQ(0u, errors[0].rfind("Error: Cannot create FMOD::Sound instance for resource " + path + ", (", 0))
            << errors[0];
        // Counts cannot be negative, so a sum of zero means that each of them is zero.
        EXPECT_EQ(0, sounds->GetLoadedCount() + sounds->GetLoadingCount() + sounds->GetDisposedCount());
        EXPECT_EQ(SoundHandle::kLoadStateNone, handle.GetLoadState());
    }
}

// Follows the reference count to its end. Releasing the first handle changes nothing while the
// copy lives; releasing the copy queues the sound, and the next update makes the one kit release
// call.
TEST_F(SoundManagerTest, DroppingTheLastHandleOfALoadedSoundDisposesItAndTheNextUpdateReleasesIt)
{
    SoundHandle handle = sounds->GetHandle(Resource(Wav("a.wav", 4410)), 0, kSampleMode, 0, nullptr, false);
    ASSERT_TRUE(handle.IsValid());
    SoundHandle copy = handle;
    handle.Release();
    EXPECT_EQ(0, sounds->GetDisposedCount()) << "a copy still holds it";
    copy.Release();
    EXPECT_EQ(1, sounds->GetDisposedCount());
    zsound::StartCallTrace();
    sounds->Update();
    const std::vector<std::string> trace = zsound::StopCallTrace();
    EXPECT_EQ(1, CountCalls(trace, "Sound::release"));
    EXPECT_EQ(0, sounds->GetDisposedCount() + sounds->GetLoadedCount());
}

// A second request gets the existing instance only if the resource and mode match, the sound is
// shareable and no new one is forced. The last argument forces one, and the stream mode differs
// from the sample mode, so both of those requests get their own instance.
TEST_F(SoundManagerTest, OnlyShareableLoadedSoundsAreHandedOutAgain)
{
    const StreamedResource resource = Resource(Wav("shared.wav", 4410));
    SoundHandle first = sounds->GetHandle(resource, 0, kSampleMode, SoundHandle::kFlagShareable, nullptr, false);
    SoundHandle again = sounds->GetHandle(resource, 0, kSampleMode, SoundHandle::kFlagShareable, nullptr, false);
    SoundHandle forced = sounds->GetHandle(resource, 0, kSampleMode, SoundHandle::kFlagShareable, nullptr, true);
    SoundHandle otherMode = sounds->GetHandle(resource, 0, kStreamMode, SoundHandle::kFlagShareable, nullptr, false);
    EXPECT_EQ(first.GetInstance(), again.GetInstance());
    EXPECT_NE(first.GetInstance(), forced.GetInstance());
    EXPECT_NE(first.GetInstance(), otherMode.GetInstance());
}

// Wrapping a kit sound that is already wrapped must find the first instance. Two instances over
// one kit sound would each try to release it. The mode is read back from the kit sound, and a null
// sound gives an empty handle.
TEST_F(SoundManagerTest, GetHandleFromFMODSoundTwiceGivesTheSameInstance)
{
    FMOD::Sound* sound = nullptr;
    const std::string path = Wav("kit.wav", 4410);
    ASSERT_EQ(FMOD_OK, GetFMODSystem()->createSound(path.c_str(), kSampleMode, nullptr, &sound));
    SoundHandle first = sounds->GetHandleFromFMODSound(sound, 0, nullptr);
    SoundHandle second = sounds->GetHandleFromFMODSound(sound, 0, nullptr);
    EXPECT_EQ(first.GetInstance(), second.GetInstance());
    EXPECT_EQ(kSampleMode, first->m_Mode);
    EXPECT_FALSE(sounds->GetHandleFromFMODSound(nullptr, 0, nullptr).IsValid());
}

// While the sound loads there is no kit channel, so the setters below only store their values. The
// update that sees the load finish starts the channel and replays them. The order of the replay is
// fixed by the buffer, not by the order of the setters: priority is set last here but sent first.
TEST_F(SoundManagerTest, AChannelMadeWhileItsSoundLoadsStartsWithItsBufferedValuesInApplyOrder)
{
    SoundHandle handle =
        sounds->GetHandle(Resource(Wav("bg.wav", 44100)), 0, kSampleMode | FMOD_NONBLOCKING, 0, nullptr, false);
    ASSERT_TRUE(handle.IsValid());
    EXPECT_EQ(1, sounds->GetLoadingCount());
    SoundChannel channel = handle.CreateChannel(false);
    ASSERT_TRUE(channel.IsValid());
    EXPECT_TRUE(channel->IsWaiting());
    const FMOD_VECTOR pos = {1.0f, 2.0f, 3.0f};
    const FMOD_VECTOR vel = {0.5f, 0.0f, -0.5f};
    EXPECT_EQ(FMOD_OK, channel->set3DAttributes(&pos, &vel));
    EXPECT_EQ(FMOD_OK, channel->set3DMinMaxDistance(0.0f, 500.0f));
    channel->m_Volume = 0.5f;
    channel->UpdateVolume();
    EXPECT_EQ(FMOD_OK, channel->setPriority(10));

    // Tracing starts only now because the kit channel is created and filled inside one of the
    // updates below. The handle is checked first in the condition, since a failed load could free
    // the channel.
    zsound::StartCallTrace();
    ASSERT_TRUE(UpdateUntil([&] { return channel.IsValid() && channel->GetFMODChannel() != nullptr; }));
    const std::vector<std::string> trace = zsound::StopCallTrace();

    // The user data and callback come first so the kit channel can be traced to its owner, and the
    // base frequency is read before the pitch is applied to it. Unpausing comes last, once the
    // buffered values, volume and frequency are in place.
    const std::vector<std::string> expected = {
        "Channel::setUserData", "Channel::setCallback",     "Channel::getFrequency",
        "Channel::setPriority", "Channel::set3DAttributes", "Channel::set3DMinMaxDistance",
        "Channel::setVolume",   "Channel::setFrequency",    "Channel::setPaused"};
    // The roll-off callback asks each playing 3D channel for its owner; that is not part of the replay.
    std::vector<std::string> replay = KitCallsStartingWith(trace, "Channel::");
    // The remove step moves the kept entries forward in their original order and the erase cuts
    // off the leftover tail, so the comparison still checks the order.
    replay.erase(std::remove(replay.begin(), replay.end(), "Channel::getUserData"), replay.end());
    EXPECT_EQ(expected, replay);
    EXPECT_EQ(1, sounds->GetLoadedCount());
    EXPECT_FALSE(channel->IsWaiting());

    FMOD::Channel* kit = channel->GetFMODChannel();
    float volume = 0.0f;
    int priority = 0;
    // Starts as true so that the check below passes only if the kit really wrote false.
    bool paused = true;
    kit->getVolume(&volume);
    kit->getPriority(&priority);
    kit->getPaused(&paused);
    EXPECT_EQ(0.5f, volume);
    EXPECT_EQ(10, priority);
    EXPECT_FALSE(paused);
    zsound::Channel3DValues values{};
    ASSERT_EQ(FMOD_OK, zsound::GetChannel3DValues(kit, &values));
    EXPECT_EQ(2.0f, values.position.y);
    EXPECT_EQ(-0.5f, values.velocity.z);
    EXPECT_EQ(0.0f, values.minDistance);
    EXPECT_EQ(500.0f, values.maxDistance);
}

// There is no kit channel to stop yet, so the instance is only marked and stays valid until the
// load settles. The sound then has no channel left to start and is disposed instead of becoming
// loaded, which frees the channel and empties both handles.
TEST_F(SoundManagerTest, AWaitingChannelStoppedBeforeTheLoadNeverStartsAndItsSoundIsDisposed)
{
    SoundHandle handle =
        sounds->GetHandle(Resource(Wav("bg.wav", 4410)), 0, kSampleMode | FMOD_NONBLOCKING, 0, nullptr, false);
    SoundChannel channel = handle.CreateChannel(false);
    ASSERT_TRUE(channel.IsValid());
    channel->Stop();
    EXPECT_TRUE(channel->WasStoppedWhileWaiting());

    zsound::StartCallTrace();
    // Waits for both counts, because the sound leaves the loading list first and passes through
    // the disposal queue before it is freed.
    ASSERT_TRUE(UpdateUntil([&] { return sounds->GetLoadingCount() + sounds->GetDisposedCount() == 0; }));
    const std::vector<std::string> trace = zsound::StopCallTrace();
    EXPECT_EQ(0, CountCalls(trace, "System::playSound"));
    EXPECT_EQ(0, sounds->GetLoadedCount()) << "its only waiting channel was stopped: disposed at load";
    EXPECT_FALSE(handle.IsValid());
    EXPECT_FALSE(channel.IsValid()) << "freed with its sound";
}

// Disposing empties the handle at once, but the instance must outlive its background load, as the
// loader may still write to it.
TEST_F(SoundManagerTest, ADisposedSoundStillLoadingStaysQueuedUntilItsLoadSettles)
{
    SoundHandle handle =
        sounds->GetHandle(Resource(Wav("bg.wav", 4410)), 0, kSampleMode | FMOD_NONBLOCKING, 0, nullptr, false);
    // With the open state unreadable, the manager cannot tell that the load has settled. The 1000
    // failures are far more than three updates use up, so the result does not depend on how fast
    // the loader is.
    zsound::InjectFailure("Sound::getOpenState", 0, 1000, FMOD_ERR_INTERNAL);
    handle->Dispose();
    EXPECT_FALSE(handle.IsValid());
    for (int i = 0; i < 3; ++i)
        sounds->Update();
    EXPECT_EQ(1, sounds->GetDisposedCount()) << "freed while its loader may still fill it";
    zsound::ClearInjectedFailures();
    // The state can be read again, so a later update sees the load settled and releases the sound.
    EXPECT_TRUE(UpdateUntil([&] { return sounds->GetDisposedCount() == 0; }));
}

// A stream can play on only one channel at a time, so the second channel needs a second stream of
// the same resource. The two instances are linked as siblings, and unloading either one has to
// take the whole group down.
TEST_F(SoundManagerTest, PlayingAStreamThatAlreadyPlaysOpensASiblingAndUnloadingStopsBoth)
{
    SoundHandle handle = sounds->GetHandle(Resource(Wav("stream.wav", 44100)), 0, kStreamMode,
                                           SoundHandle::kFlagOneSoundPerChannel, nullptr, false);
    ASSERT_TRUE(handle.IsValid());
    // Saved now because creating the second channel moves the handle on to the new instance.
    SoundHandle::Instance* first = handle.GetInstance();
    SoundChannel one = handle.CreateChannel(true);
    SoundChannel two = handle.CreateChannel(true);
    ASSERT_TRUE(one.IsValid() && two.IsValid());
    SoundHandle::Instance* second = handle.GetInstance();
    EXPECT_NE(first, second) << "the handle names the newest stream";
    EXPECT_EQ(first, second->m_NextSibling);
    EXPECT_EQ(second, first->m_PreviousSibling);
    // Each channel keeps the stream it was started on, even though the handle has moved to the
    // newest one.
    EXPECT_EQ(first, one->GetSound().GetInstance());
    EXPECT_EQ(second, two->GetSound().GetInstance());
    EXPECT_NE(nullptr, two->GetFMODChannel());

    // Called on the newer instance to show that the links are followed back to the older one. Both
    // are queued at once and freed by the next update.
    sounds->DynamicUnload(second);
    EXPECT_FALSE(one.IsValid());
    EXPECT_FALSE(two.IsValid());
    EXPECT_FALSE(handle.IsValid());
    EXPECT_EQ(2, sounds->GetDisposedCount());
    sounds->Update();
    EXPECT_EQ(0, sounds->GetDisposedCount() + sounds->GetLoadedCount());
}

// The result of the refused play decides the outcome. Running out of channels is a warning and
// drops the channel, not ready is a warning and keeps it waiting, and any other error is logged as
// an error and drops it.
TEST_F(SoundManagerTest, RefusedPlaysReportByResult)
{
    SoundHandle handle = sounds->GetHandle(Resource(Wav("a.wav", 4410)), 0, kSampleMode, 0, nullptr, false);
    struct Case
    {
        FMOD_RESULT result;
        unsigned mode;
        std::string text;
        bool channelKept;
    };
    const std::string description = DescribeFMODResult(FMOD_ERR_INTERNAL);
    const Case cases[] = {
        {FMOD_ERR_CHANNEL_ALLOC, kLogWarning, "Ran out of virtual channels. Sound will not be played.", false},
        {FMOD_ERR_NOTREADY, kLogWarning,
         std::string("Streaming system overload -- deferring playback. FMOD Error: ") +
             DescribeFMODResult(FMOD_ERR_NOTREADY),
         true},
        {FMOD_ERR_INTERNAL, kLogError, "Sound could not be played. FMOD Error: " + description, false},
    };
    for (const Case& c : cases)
    {
        AudioLogRecorder log;
        // Refuses one play only, so the retry in the update below gets through.
        zsound::InjectFailure("System::playSound", 0, 1, c.result);
        SoundChannel channel = handle.CreateChannel(false);
        zsound::ClearInjectedFailures();
        EXPECT_EQ(c.channelKept, channel.IsValid()) << c.text;
        ASSERT_EQ(1u, log.Texts(c.mode).size()) << c.text;
        EXPECT_EQ(c.text, log.Texts(c.mode)[0]);
        if (!c.channelKept)
            continue;
        // A loaded sound's deferred channel is started by a later update.
        EXPECT_TRUE(channel->IsWaiting());
        sounds->Update();
        ASSERT_TRUE(channel.IsValid());
        EXPECT_NE(nullptr, channel->GetFMODChannel());
        EXPECT_FALSE(channel->IsWaiting());
    }
    // The one left is the channel from the not-ready case. Its handle went out of scope with the
    // loop body, which shows that dropping a channel handle does not end a playing channel.
    EXPECT_EQ(1, sounds->GetChannelCount());
}

// The sound is queued directly through the manager while the handle still points at it, so the
// refusal has to come from the play call itself.
TEST_F(SoundManagerTest, PlayingASoundQueuedForDisposalIsRefused)
{
    SoundHandle handle = sounds->GetHandle(Resource(Wav("a.wav", 4410)), 0, kSampleMode, 0, nullptr, false);
    sounds->DisposeSound(handle.GetInstance());
    AudioLogRecorder log;
    EXPECT_FALSE(handle.CreateChannel(false).IsValid());
    ASSERT_EQ(1u, log.Texts(kLogError).size());
    EXPECT_EQ("Error: Trying to play disposed sound!\n", log.Texts(kLogError)[0]);
}

// Gives the kit channel the sound's record in place of its own and fires the end callback by hand.
// The tag does not match, so the callback must not treat the sound as a channel.
TEST_F(SoundManagerTest, AForeignUserDataRecordDoesNotEndAChannel)
{
    SoundHandle handle = sounds->GetHandle(Resource(Wav("a.wav", 4410)), 0, kSampleMode, 0, nullptr, false);
    SoundChannel channel = handle.CreateChannel(true);
    FMOD::Channel* kit = channel->GetFMODChannel();
    ASSERT_NE(nullptr, kit);
    kit->setUserData(&handle->m_UserData);
    SoundChannelInstance::FMODChannelCallback(reinterpret_cast<FMOD_CHANNEL*>(kit), FMOD_CHANNEL_CALLBACKTYPE_END,
                                              nullptr, nullptr);
    EXPECT_TRUE(channel.IsValid()) << "a sound's record is not a channel's";
    // The channel's own record goes back first, because stopping relies on the end callback
    // finding the instance through it.
    kit->setUserData(&channel->m_UserData);
    channel->Stop();
    EXPECT_FALSE(channel.IsValid()) << "the end callback inside stop destroyed it";
}

// Runs a channel loop against a clock that jumps 20 on each reading, so the guard sees its limit
// passed at once and ends the process with code 1. The paused channel is there to give the loop
// something to visit.
TEST_F(SoundManagerTest, ALoopThatWaitsTooLongExitsWithTheStuckMessage)
{
    // In this style the child process runs the test again from its start instead of continuing
    // from a bare fork, which is unreliable once other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    SoundHandle handle = sounds->GetHandle(Resource(Wav("a.wav", 4410)), 0, kSampleMode, 0, nullptr, false);
    SoundChannel channel = handle.CreateChannel(true);
    EXPECT_EXIT(
        {
            SetConsolePrintHook(
                [](int, const char* format, va_list arguments)
                {
                    std::vfprintf(stderr, format, arguments);
                    return 0;
                });
            std::error_code ignored; // the child dies here and runs no tear-down
            std::filesystem::remove_all(folder, ignored);
            static double now = 0.0;
            SetSoundLoopClock([] { return now += 20.0; });
            sounds->UpdateChannels();
        },
        testing::ExitedWithCode(1), "Stuck in loop at .*SoundManager.cpp line [0-9]+");
}

// The guard must end the process from inside the worker's call, before any manager state is
// touched by two threads. The parentheses in the expected text are escaped because it is a regular
// expression.
TEST_F(SoundManagerTest, ACallFromAnotherThreadIsRefused)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            SetConsolePrintHook(
                [](int, const char* format, va_list arguments)
                {
                    std::vfprintf(stderr, format, arguments);
                    return 0;
                });
            std::error_code ignored; // the child dies here and runs no tear-down
            std::filesystem::remove_all(folder, ignored);
            std::thread worker([this] { sounds->Update(); });
            worker.join();
        },
        "Function void SoundManager::Update\\(\\) may only be called from main thread!");
}

// A kit channel taken for another sound answers stop with an invalid handle and ends only at the next kit
// update; freeing its sound must neither wait for it nor leave the kit a record to call back into.
TEST_F(SoundManagerTest, FreeingASoundWhoseKitChannelWasTakenDoesNotWaitForIt)
{
    SoundHandle handle = sounds->GetHandle(Resource(Wav("a.wav", 4410)), 0, kSampleMode, 0, nullptr, false);
    SoundChannel channel = handle.CreateChannel(true);
    FMOD::Channel* kit = channel->GetFMODChannel();
    ASSERT_NE(nullptr, kit);
    // Makes the stop attempts made by the disposal and by the update fail the way a taken channel
    // does. The failures are cleared only after the update, so freeing has to work without a
    // successful stop.
    zsound::InjectFailure("Channel::stop", 0, 3, FMOD_ERR_INVALID_HANDLE);
    handle->Dispose();
    EXPECT_TRUE(channel.IsValid()) << "its stop was refused";
    // Frees the sound and its channel together although the kit never confirmed an end. Both
    // counts must drop to zero in this single update.
    sounds->Update();
    zsound::ClearInjectedFailures();
    EXPECT_FALSE(channel.IsValid());
    EXPECT_EQ(0, sounds->GetDisposedCount() + sounds->GetChannelCount());
    // Starts as a non-null address, so the null expected below can only have been written by the
    // kit.
    void* userData = &userData;
    kit->getUserData(&userData);
    EXPECT_EQ(nullptr, userData) << "no record left for a late end callback";
}
