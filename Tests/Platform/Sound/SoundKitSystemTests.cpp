// The kit's system: fixed numbers, memory callbacks, life, drivers, callbacks and the test hooks.
#include <chrono>
#include <string>
#include <thread>

#include "Tests/Platform/Sound/SoundKitTestSupport.h"

using namespace soundkit_test;

// The numbers the engine stores or relies on.
static_assert(FMOD_OK == 0 && FMOD_ERR_CHANNEL_ALLOC == 10 && FMOD_ERR_FILE_NOTFOUND == 23 && FMOD_ERR_FORMAT == 25 &&
              FMOD_ERR_NOTREADY == 54);
// The valid codes run from 0 to 95, so the description test below takes 95 as the last known code
// and 96 as the first unknown one.
static_assert(zsound::kResultCount == 96);
// The mode flags are separate bits added together: 32 + 16 + 2 = 50 with hardware, 64 + 16 + 2 =
// 82 with software. A changed bit would give stored values another meaning.
static_assert((FMOD_HARDWARE | FMOD_3D | FMOD_LOOP_NORMAL) == 50 && (FMOD_SOFTWARE | FMOD_3D | FMOD_LOOP_NORMAL) == 82);
static_assert(FMOD_SOUND_TYPE_FSB == 8 && zsound::kSoundTypeIT == 10 && zsound::kSoundTypeMOD == 12 &&
              zsound::kSoundTypeMPEG == 13 && zsound::kSoundTypeOggVorbis == 14 && zsound::kSoundTypeRaw == 16 &&
              zsound::kSoundTypeS3M == 17 && zsound::kSoundTypeWAV == 20 && zsound::kSoundTypeXM == 21);
static_assert(zsound::kSpeakerModeMono == 1 && FMOD_SPEAKERMODE_STEREO == 2 && zsound::kSpeakerModeQuad == 3 &&
              zsound::kSpeakerModeSurround == 4 && zsound::kSpeakerMode5Point1 == 5 && zsound::kSpeakerMode7Point1 == 6 &&
              zsound::kSpeakerModeMatrix5Point1 == 7);
static_assert(sizeof(FMOD_CREATESOUNDEXINFO) == 216);
// The types are single bits, so they can be combined in a mask. The allocation test below finds
// type 4 in counter 2 and type 8 in counter 3, the bit's position.
static_assert(zsound::kMemoryStreamFile == 1 && zsound::kMemoryStreamDecode == 2 && zsound::kMemorySampleData == 4 &&
              zsound::kMemoryDspBuffer == 8);
static_assert(FMOD_DELAYTYPE_DSPCLOCK_PAUSE < 4, "the engine indexes four-entry delay tables by delay type");

TEST(SoundKitResults, EveryCodeHasADescriptionAndOthersAreUnknown)
{
    // The rows sit at both edges of the valid range: 0 and 95 inside, -1 and 96 just outside. 1000
    // stands for codes far beyond the table.
    struct Case
    {
        int code;
        bool known;
    } cases[] = {{0, true}, {10, true}, {23, true}, {25, true}, {54, true}, {95, true}, {96, false}, {1000, false},
                 {-1, false}};
    for (const Case& c : cases)
    {
        std::string text = FMOD_ErrorString(FMOD_RESULT(c.code));
        EXPECT_FALSE(text.empty()) << c.code;
        // Comparing two truth values tests both directions at once: a known code must not get the
        // fallback text, and an unknown code must get exactly that text.
        EXPECT_EQ(text == "Unknown error.", !c.known) << c.code;
    }
    EXPECT_STRNE(FMOD_ErrorString(FMOD_ERR_NOTREADY), FMOD_ErrorString(FMOD_ERR_FORMAT));
}

// Adds nothing to the shared fixture; it gives these tests a suite name of their own.
class SoundKitSystem : public SoundKitTest
{
};

TEST_F(SoundKitSystem, MemoryCallbacksAreFixedWhileASystemExists)
{
    FMOD::System* s = NewSystem();
    EXPECT_EQ(FMOD::Memory_Initialize(nullptr, 0, CountingAlloc, CountingRealloc, CountingFree, zsound::kMemoryAll),
              zsound::kErrMemoryInUse);
    s->release();
    // The system was released by hand, so the fixture's list must not keep a pointer to it.
    m_Systems.clear();
    // The same call that was refused above now succeeds, which shows that the live system was the
    // reason and not the arguments.
    EXPECT_EQ(FMOD::Memory_Initialize(nullptr, 0, CountingAlloc, CountingRealloc, CountingFree, zsound::kMemoryAll),
              FMOD_OK);
    // Half a set of callbacks, or a pool, is refused.
    EXPECT_EQ(FMOD::Memory_Initialize(nullptr, 0, CountingAlloc, nullptr, nullptr, zsound::kMemoryAll),
              FMOD_ERR_INVALID_PARAM);
    char pool[64];
    EXPECT_EQ(FMOD::Memory_Initialize(pool, sizeof(pool), nullptr, nullptr, nullptr, 0), FMOD_ERR_INVALID_PARAM);
}

TEST_F(SoundKitSystem, AllocationsCarryTheirMemoryType)
{
    // The counters are read before the system exists, and the checks compare against these
    // starting values. For sample data, exactly one more therefore also means that starting the
    // system allocated none.
    uint64_t samples = Counts().byType[2].load(), dsp = Counts().byType[3].load();
    FMOD::System* s = ManualSystem();
    EXPECT_GT(Counts().byType[3].load(), dsp) << "DSP blocks are type 8";
    PcmSound(s, Tone(1000, 48000, 480), 48000);
    EXPECT_EQ(Counts().byType[2].load(), samples + 1) << "sample data is type 4";
}

TEST_F(SoundKitSystem, CloseThenInitOnOneSystemWorks)
{
    FMOD::System* s = ManualSystem();
    // ManualSystem hands back a system that is already initialised, so a second init without close
    // is refused.
    EXPECT_EQ(s->init(32, FMOD_INIT_NORMAL, nullptr), zsound::kErrAlreadyInitialised);
    EXPECT_EQ(s->close(), FMOD_OK);
    // The block size can be set again because close has returned the system to its state before
    // init. Moving this line above close would put it on a running system.
    EXPECT_EQ(s->setDSPBufferSize(512, 4), FMOD_OK);
    EXPECT_EQ(s->init(32, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
    unsigned length = 0;
    EXPECT_EQ(s->getDSPBufferSize(&length, nullptr), FMOD_OK);
    EXPECT_EQ(length, 512u);
    FMOD::ChannelGroup* master = nullptr;
    EXPECT_EQ(s->getMasterChannelGroup(&master), FMOD_OK);
    EXPECT_NE(master, nullptr);
    // One block of 512 frames in two channels needs 1024 floats. The size has to follow the block
    // length set above.
    std::vector<float> out(512 * 2);
    EXPECT_EQ(zsound::MixBlocks(s, 1, out.data()), FMOD_OK);
}

TEST_F(SoundKitSystem, ConfigurationIsCheckedAndOnlyTakenBeforeInit)
{
    FMOD::System* s = NewSystem();
    EXPECT_EQ(s->setSoftwareFormat(200000, zsound::kSoundFormatPCM16, 0, 8, 0), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(s->setSoftwareFormat(44100, zsound::kSoundFormatPCM16, 0, 8, 0), FMOD_OK);
    // 0 and 8 lie just outside the speaker modes 1 to 7 fixed at the top.
    EXPECT_EQ(s->setSpeakerMode(zsound::SpeakerMode(0)), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(s->setSpeakerMode(zsound::SpeakerMode(8)), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(s->setSpeakerMode(zsound::kSpeakerMode5Point1), FMOD_OK);
    EXPECT_EQ(s->setDSPBufferSize(16, 4), FMOD_ERR_INVALID_PARAM);
    // Zero channels are refused, and the refused init leaves the system uninitialised: setOutput
    // and a proper init still succeed after it.
    EXPECT_EQ(s->init(0, FMOD_INIT_NORMAL, nullptr), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(s->setOutput(zsound::kOutputManual), FMOD_OK);
    EXPECT_EQ(s->init(16, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
    int rate = 0, outputs = 0;
    EXPECT_EQ(s->getSoftwareFormat(&rate, nullptr, &outputs, nullptr, nullptr, nullptr), FMOD_OK);
    EXPECT_EQ(rate, 44100);
    // The output count follows the speaker mode: 5.1 means five speakers and one bass channel, six
    // in all, although setSoftwareFormat was given 0 outputs.
    EXPECT_EQ(outputs, 6);
    EXPECT_EQ(s->setSoftwareFormat(48000, zsound::kSoundFormatPCM16, 0, 8, 0), zsound::kErrAlreadyInitialised);
    EXPECT_EQ(s->setSpeakerMode(FMOD_SPEAKERMODE_STEREO), zsound::kErrAlreadyInitialised);
    FMOD::ChannelGroup* group = nullptr;
    EXPECT_EQ(NewSystem()->createChannelGroup("early", &group), zsound::kErrNotInitialised);
}

namespace
{
// Chooses SDL's audio driver for one test: "dummy" offers one silent device, an unknown name none.
class AudioDriverScope
{
public:
    // The environment belongs to the whole process, so the scope must be set up before the system
    // looks for drivers; both tests that use it declare it first.
    explicit AudioDriverScope(const char* driver)
    {
        const char* old = std::getenv("SDL_AUDIODRIVER");
        m_Had = old != nullptr;
        if (m_Had)
            m_Old = old;
        // The old value was copied into a string first, because changing the variable may
        // invalidate the pointer getenv returned. The final 1 makes setenv overwrite an existing
        // value.
        setenv("SDL_AUDIODRIVER", driver, 1);
    }
    // Puts back what was there before. A variable that was unset is removed again, since leaving
    // it empty would be a different state for later tests.
    ~AudioDriverScope()
    {
        if (m_Had)
            setenv("SDL_AUDIODRIVER", m_Old.c_str(), 1);
        else
            unsetenv("SDL_AUDIODRIVER");
    }

private:
    // Tells an unset variable from one set to an empty string, which m_Old alone could not do.
    bool m_Had = false;
    std::string m_Old;
};
} // namespace

// The engine's headless start: no driver, so the no-sound output; every step answers OK, so nothing logs.
TEST_F(SoundKitSystem, HeadlessStartAnswersEveryStepWithOk)
{
    AudioDriverScope noDevice("zentu-no-device");
    FMOD::System* s = NewSystem();
    // Starts at -1 so that the 0 checked below must have been written by the call.
    int drivers = -1;
    EXPECT_EQ(s->getNumDrivers(&drivers), FMOD_OK);
    EXPECT_EQ(drivers, 0);
    EXPECT_EQ(s->setOutput(FMOD_OUTPUTTYPE_NOSOUND), FMOD_OK);
    int driver = -1;
    EXPECT_EQ(s->getDriver(&driver), FMOD_OK);
    EXPECT_EQ(driver, 0);
    zsound::DriverCaps caps = 1;
    int rate = 0;
    zsound::SpeakerMode mode = zsound::SpeakerMode(0);
    // Driver 0 answers with usable defaults even though the driver count is 0. caps started at 1,
    // so its 0 is a written answer too.
    EXPECT_EQ(s->getDriverCaps(driver, &caps, &rate, &mode), FMOD_OK);
    EXPECT_EQ(caps, 0u);
    EXPECT_EQ(rate, 48000);
    EXPECT_EQ(mode, FMOD_SPEAKERMODE_STEREO);
    EXPECT_EQ(s->setSpeakerMode(mode), FMOD_OK);
    unsigned length = 0;
    int buffers = 0;
    EXPECT_EQ(s->getDSPBufferSize(&length, &buffers), FMOD_OK);
    EXPECT_EQ(s->setDSPBufferSize(1024, buffers), FMOD_OK);
    int defaultRate = 0;
    zsound::SoundFormat format = 0;
    zsound::Resampler resampler = 0;
    EXPECT_EQ(s->getSoftwareFormat(&defaultRate, &format, nullptr, nullptr, &resampler, nullptr), FMOD_OK);
    // The format and resampler just read are handed back unchanged, so the kit must accept its own
    // defaults as input.
    EXPECT_EQ(s->setSoftwareFormat(defaultRate, format, 0, 8, resampler), FMOD_OK);
    EXPECT_EQ(s->setSoftwareChannels(32), FMOD_OK);
    EXPECT_EQ(s->init(512, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
    // The stream buffer size is set after init here and accepted, unlike the software format and
    // speaker mode, which are refused by then.
    EXPECT_EQ(s->setStreamBufferSize(64000, FMOD_TIMEUNIT_RAWBYTES), FMOD_OK);
    EXPECT_EQ(s->update(), FMOD_OK);
}

TEST_F(SoundKitSystem, NullSinkMixesInRealTime)
{
    FMOD::System* s = NewSystem();
    ASSERT_EQ(s->setOutput(FMOD_OUTPUTTYPE_NOSOUND), FMOD_OK);
    ASSERT_EQ(s->init(32, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
    // hi starts at 1 so that the 0 expected later proves the call filled it in.
    unsigned hi = 1, lo = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Waits for three blocks of 1024, 3072 samples, about 64 ms at 48000 Hz. The loop never calls
    // update, so the clock has to advance by itself. The ten-second deadline keeps a stalled sink
    // from hanging the run.
    while (lo < 3 * 1024 && std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(s->getDSPClock(&hi, &lo), FMOD_OK);
    }
    EXPECT_EQ(hi, 0u);
    EXPECT_GE(lo, 3u * 1024u);
    EXPECT_EQ(lo % 1024, 0u) << "the clock moves by whole blocks";
    // Manual mixing belongs to the manual sink only.
    EXPECT_EQ(zsound::MixBlocks(s, 1, nullptr), FMOD_ERR_UNSUPPORTED);
    EXPECT_EQ(s->close(), FMOD_OK);
}

namespace
{
// These plain variables need no lock: the test expects the callback to run on its own thread,
// inside update.
std::thread::id gCallbackThread;
int gSystemCallbacks = 0;
zsound::SystemCallbackKind gLastKind = -1;

// Records the thread, the count and the kind for the test to check, then returns the result of a
// nested kit call. A kit that held a non-recursive lock needed by getNumDrivers while calling back
// would hang here.
FMOD_RESULT SystemCallback(FMOD::System* system, zsound::SystemCallbackKind type, void*, void*)
{
    gCallbackThread = std::this_thread::get_id();
    ++gSystemCallbacks;
    gLastKind = type;
    // The engine's handler asks the kit again from inside the callback.
    int drivers = -1;
    return system->getNumDrivers(&drivers);
}
} // namespace

TEST_F(SoundKitSystem, DeviceChangesReachTheSystemCallbackInsideUpdate)
{
    FMOD::System* s = ManualSystem();
    gSystemCallbacks = 0;
    ASSERT_EQ(s->setCallback(SystemCallback), FMOD_OK);
    // The change is reported from another thread, as a host might do it. Joining first makes sure
    // the report is complete before the count is checked.
    std::thread host([s] { zsound::NotifyDevicesChanged(s); });
    host.join();
    EXPECT_EQ(gSystemCallbacks, 0) << "nothing runs before update";
    EXPECT_EQ(s->update(), FMOD_OK);
    EXPECT_EQ(gSystemCallbacks, 1);
    EXPECT_EQ(gLastKind, zsound::kSystemCallbackDevicesChanged);
    EXPECT_EQ(gCallbackThread, std::this_thread::get_id());
    EXPECT_EQ(s->update(), FMOD_OK);
    EXPECT_EQ(gSystemCallbacks, 1) << "one change, one callback";
}

TEST_F(SoundKitSystem, InjectedFailuresHitTheNamedCallByCount)
{
    FMOD::System* s = NewSystem();
    ASSERT_EQ(s->setOutput(zsound::kOutputManual), FMOD_OK);
    // The numbers are how many calls to let through and then how many to fail. With 0 and 1 the
    // first init fails and the second works; with 1 and 2 group "a" is made, "b" and "c" fail, and
    // "d" is made.
    zsound::InjectFailure("System::init", 0, 1, FMOD_ERR_MEMORY);
    zsound::InjectFailure("System::createChannelGroup", 1, 2, FMOD_ERR_INTERNAL);
    EXPECT_EQ(s->init(32, FMOD_INIT_NORMAL, nullptr), FMOD_ERR_MEMORY);
    EXPECT_EQ(s->init(32, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
    FMOD::ChannelGroup* g[4] = {};
    EXPECT_EQ(s->createChannelGroup("a", &g[0]), FMOD_OK);
    EXPECT_EQ(s->createChannelGroup("b", &g[1]), FMOD_ERR_INTERNAL);
    EXPECT_EQ(s->createChannelGroup("c", &g[2]), FMOD_ERR_INTERNAL);
    EXPECT_EQ(s->createChannelGroup("d", &g[3]), FMOD_OK);
}

TEST_F(SoundKitSystem, CallTraceRecordsKitCallsInOrder)
{
    FMOD::System* s = ManualSystem();
    // Started after the system is set up, so the calls made by ManualSystem stay out of the
    // expected list.
    zsound::StartCallTrace();
    FMOD::ChannelGroup* master = nullptr;
    s->getMasterChannelGroup(&master);
    master->setVolume(0.5f);
    s->update();
    std::vector<std::string> trace = zsound::StopCallTrace();
    EXPECT_EQ(trace, (std::vector<std::string>{"System::getMasterChannelGroup", "ChannelGroup::setVolume",
                                               "System::update"}));
    s->update();
    // Stopping again gives an empty list, so the first stop also took the earlier entries away.
    EXPECT_TRUE(zsound::StopCallTrace().empty()) << "nothing is recorded once the trace stopped";
}

// The one test that needs SDL: its dummy driver offers a device that consumes sound in real time.
TEST_F(SoundKitSystem, DeviceSinkPlaysThroughSdlAudio)
{
    AudioDriverScope dummy("dummy");
    FMOD::System* s = NewSystem();
    int drivers = 0;
    ASSERT_EQ(s->getNumDrivers(&drivers), FMOD_OK);
    ASSERT_EQ(drivers, 1);
    int rate = 0;
    zsound::SpeakerMode mode = zsound::SpeakerMode(0);
    EXPECT_EQ(s->getDriverCaps(0, nullptr, &rate, &mode), FMOD_OK);
    EXPECT_EQ(rate, 48000);
    EXPECT_EQ(mode, FMOD_SPEAKERMODE_STEREO);
    ASSERT_EQ(s->init(32, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
    // Capture is switched on before the sound is played, so the recording includes its beginning.
    ASSERT_EQ(zsound::SetCapture(s, true), FMOD_OK);
    // The tone holds 48000 samples at 48000 Hz, one second, and loops, so it cannot run out while
    // the loop below waits for 8192 samples of clock.
    FMOD::Sound* sound = PcmSound(s, Tone(1000, 48000, 48000), 48000, FMOD_LOOP_NORMAL);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(s->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
    channel->setVolume(0.5f);
    unsigned lo = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (lo < 8 * 1024 && std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(s->update(), FMOD_OK);
        s->getDSPClock(nullptr, &lo);
    }
    EXPECT_GE(lo, 8u * 1024u);
    // The device switch the engine makes after a device change reopens the device.
    EXPECT_EQ(s->setDriver(0), FMOD_OK);
    // Closing comes before the capture is taken, so no more sound is being mixed in while it is
    // read. The captured samples outlive the close.
    ASSERT_EQ(s->close(), FMOD_OK);
    std::vector<float> captured;
    ASSERT_EQ(zsound::TakeCapture(s, &captured), FMOD_OK);
    float peak = 0.0f;
    for (float f : captured)
        peak = std::max(peak, std::fabs(f));
    // A peak of 0.4 at volume 0.5 corresponds to a tone that peaks at 0.8. Silence or an ignored
    // volume would both miss this value.
    EXPECT_NEAR(peak, 0.4f, 0.001f) << "the tone at half volume reached the device";
}

namespace
{
// Allocations still allowed before failure; a negative value means no limit, because the check
// below is for exactly 0. It is atomic since the kit may allocate from several threads.
std::atomic<int> gAllocationsLeft{-1};

// With a budget of 2 the counter goes 2, 1, 0 and the third request gets null. The counter then
// stays at 0, so later requests fail as well until the test stores a new budget.
void* FailingAlloc(unsigned size, zsound::MemoryType type)
{
    if (gAllocationsLeft.load() == 0)
        return nullptr;
    gAllocationsLeft.fetch_sub(1);
    return CountingAlloc(size, type);
}
} // namespace

// Every allocation of start-up failing in turn: each failure gives FMOD_ERR_MEMORY (or no system), frees
// what was made, and the system can still be released.
TEST_F(SoundKitSystem, RunningOutOfMemoryAnywhereInStartUpFailsCleanly)
{
    // The callbacks must be installed while no system exists, otherwise the kit refuses them as
    // the first test shows.
    ASSERT_EQ(FMOD::Memory_Initialize(nullptr, 0, FailingAlloc, CountingRealloc, CountingFree, zsound::kMemoryAll),
              FMOD_OK);
    bool succeeded = false;
    // Each round lets one more allocation through, moving the first failure one step further into
    // start-up. The loop ends at the first complete success; the cap of 200 stops it if that never
    // comes, and the check after the loop then fails.
    for (int budget = 0; budget < 200 && !succeeded; ++budget)
    {
        gAllocationsLeft.store(budget);
        FMOD::System* s = nullptr;
        FMOD_RESULT created = FMOD::System_Create(&s);
        if (created != FMOD_OK)
        {
            EXPECT_EQ(created, FMOD_ERR_MEMORY);
            // Creation itself ran out of memory, so there is no system to initialise or release in
            // this round.
            continue;
        }
        s->setOutput(zsound::kOutputManual);
        FMOD_RESULT result = s->init(16, FMOD_INIT_NORMAL, nullptr);
        FMOD::ChannelGroup* group = nullptr;
        // A group is asked for once init has worked, which takes the failing allocation past init
        // as well.
        if (result == FMOD_OK)
            result = s->createChannelGroup("late", &group);
        EXPECT_TRUE(result == FMOD_OK || result == FMOD_ERR_MEMORY) << FMOD_ErrorString(result);
        succeeded = result == FMOD_OK;
        // Release must succeed whether init or the group failed, or everything worked.
        EXPECT_EQ(s->release(), FMOD_OK);
    }
    // FailingAlloc is still installed, so the limit is lifted here; a leftover budget would make
    // later allocations fail.
    gAllocationsLeft.store(-1);
    EXPECT_TRUE(succeeded);
}
