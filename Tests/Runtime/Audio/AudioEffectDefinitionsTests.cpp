// Native effect definitions: instantiation through the kit with the forwarding callbacks, the state
// every callback sees, refusals, the manager's list refreshed from plug-ins, spatializer lookup and the
// side-chain buffer's clearing after a gap in the clock.
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Audio/AudioClock.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Tests/Runtime/Audio/AudioTestSupport.h"

namespace
{
// Where the callbacks below leave their traces. They are plain function pointers and cannot
// capture a fixture, so they reach the current test's record through s_EffectCalls, which has to
// be set before a unit is created.
struct EffectCalls
{
    std::vector<std::string> names;
    AudioEffectState seenAtCreate{};
    std::vector<float> sideChainSeen;
    // What RecordCreate answers: 0 accepts the instance, and the refusal test sets 1.
    int createResult = 0;
};
EffectCalls* s_EffectCalls;

int RecordCreate(AudioEffectState* state)
{
    s_EffectCalls->names.push_back("create");
    // Copied by value so that a test can read the fields after the callback has returned. The
    // pointers in the copy still lead to the host's own data.
    s_EffectCalls->seenAtCreate = *state;
    return s_EffectCalls->createResult;
}
int RecordRelease(AudioEffectState*)
{
    s_EffectCalls->names.push_back("release");
    return 0;
}
int RecordSetParameter(AudioEffectState*, int index, float value)
{
    // The value is cut to a whole number to keep the text easy to compare: parameter 0 at 42.0
    // becomes "set 0 42".
    s_EffectCalls->names.push_back("set " + std::to_string(index) + " " + std::to_string(int(value)));
    return 0;
}
// Sums what the side chain holds and passes the block through.
int RecordProcess(AudioEffectState* state, float* in, float* out, unsigned int length, int inChannels, int)
{
    float sum = 0.0f;
    // Without a side chain the loop ends at once and 0 is recorded, so there is one entry per
    // processed block either way. The samples are interleaved, hence length times channels.
    for (unsigned int i = 0; state->sideChainBuffer != nullptr && i < length * unsigned(inChannels); ++i)
        sum += state->sideChainBuffer[i];
    s_EffectCalls->sideChainSeen.push_back(sum);
    // The input channel count sizes the copy, so the output needs room for at least that many
    // channels.
    std::memcpy(out, in, length * inChannels * sizeof(float));
    return 0;
}

AudioEffectDefinition MakeDefinition(const char* name, uint64_t flags = 0)
{
    // Zeroing first leaves the parameter list empty and keeps the name terminated, because strncpy
    // below writes at most all but the last byte.
    AudioEffectDefinition definition{};
    definition.structureSize = sizeof(AudioEffectDefinition);
    definition.parameterStructureSize = sizeof(AudioEffectParameterDefinition);
    definition.flags = flags;
    std::strncpy(definition.name, name, sizeof(definition.name) - 1);
    definition.create = &RecordCreate;
    definition.release = &RecordRelease;
    definition.process = &RecordProcess;
    definition.setFloatParameter = &RecordSetParameter;
    return definition;
}

class AudioEffectTest : public AudioManagerTest
{
protected:
    void SetUp() override
    {
        AudioManagerTest::SetUp();
        s_EffectCalls = &calls;
        // Plug-ins are cleared before the manager wakes, so that the effect list holds just what
        // the test itself registers.
        RemoveAllNativePlugins();
        manager->Awake(kAwakeDefault);
        system = GetFMODSystem();
        ASSERT_NE(nullptr, system);
    }
    void TearDown() override
    {
        // The base tears down while s_EffectCalls is still set, because a release callback that
        // runs during it writes through that pointer.
        AudioManagerTest::TearDown();
        RemoveAllNativePlugins();
        s_EffectCalls = nullptr;
    }
    EffectCalls calls;
    FMOD::System* system = nullptr;
};

TEST_F(AudioEffectTest, AnInstanceSeesTheStateTheHostFills)
{
    AudioEffectParameterDefinition parameter{};
    std::strcpy(parameter.name, "Depth");
    std::strcpy(parameter.unit, "dB");
    parameter.description = "how deep";
    parameter.minimum = 0;
    parameter.maximum = 100;
    parameter.defaultValue = 10;
    AudioEffectDefinition definition = MakeDefinition("Echo", kAudioEffectSpatializer);
    definition.parameterCount = 1;
    definition.parameters = &parameter;
    // The holder takes its own copy, texts included: the description is changed right after this,
    // and the check near the end still expects "how deep".
    AudioEffectHolder holder(definition, true);
    parameter.description = "changed after the holder copied it";

    int effectData = 0;
    AudioSpatializerData* spatializer = nullptr;
    FMOD::DSP* unit = holder.Instantiate(system, &effectData, nullptr, &spatializer);
    ASSERT_NE(nullptr, unit);
    const AudioEffectState& state = calls.seenAtCreate;
    EXPECT_EQ(80u, state.structureSize);
    EXPECT_EQ(0x10300u, state.hostAPIVersion);
    EXPECT_EQ(&effectData, state.effectData);
    EXPECT_EQ(&GetAudioClockRecord(), state.hostData);
    EXPECT_EQ(uint32_t(GetAudioClockRecord().sampleRate.load()), state.sampleRate);
    EXPECT_EQ(0u, state.dspBufferSize) << "the stored buffer size: 0 while the kit's default is used";
    ASSERT_NE(nullptr, spatializer);
    EXPECT_EQ(spatializer, state.spatializerData);
    // In a flat 4x4 matrix the indices divisible by 5 are 0, 5, 10 and 15, which is the diagonal,
    // so both matrices must start as the identity.
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ(i % 5 == 0 ? 1.0f : 0.0f, spatializer->listenerMatrix[i]);
        EXPECT_EQ(i % 5 == 0 ? 1.0f : 0.0f, spatializer->sourceMatrix[i]);
    }
    EXPECT_EQ(1, holder.GetLiveInstanceCount());

    // The kit forwards this to RecordSetParameter, which leaves the "set 0 42" entry expected
    // between create and release.
    EXPECT_EQ(FMOD_OK, unit->setParameter(0, 42.0f));
    char name[32] = {};
    unit->getInfo(name, nullptr, nullptr, nullptr, nullptr);
    EXPECT_STREQ("Echo", name);
    EXPECT_STREQ("how deep", holder.GetDefinition()->parameters[0].description);

    EXPECT_EQ(FMOD_OK, unit->release());
    EXPECT_EQ((std::vector<std::string>{"create", "set 0 42", "release"}), calls.names);
    EXPECT_EQ(0, holder.GetLiveInstanceCount());
}

TEST_F(AudioEffectTest, ARefusingCreateCallbackGivesNoUnit)
{
    calls.createResult = 1;
    AudioEffectHolder holder(MakeDefinition("Refuser", kAudioEffectSpatializer), true);
    // The address is just a non-null marker and is not read through. It shows that a failed
    // Instantiate resets the out pointer instead of leaving it alone.
    AudioSpatializerData* spatializer = reinterpret_cast<AudioSpatializerData*>(&calls);
    zsound::StartCallTrace();
    EXPECT_EQ(nullptr, holder.Instantiate(system, nullptr, nullptr, &spatializer));
    zsound::StopCallTrace();
    EXPECT_EQ(nullptr, spatializer);
    EXPECT_EQ(0, holder.GetLiveInstanceCount());
    EXPECT_EQ(std::vector<std::string>{"create"}, calls.names) << "the kit drops the unit without a release";
}

TEST_F(AudioEffectTest, DestroyingATrackingHolderReleasesItsLiveUnits)
{
    {
        // With tracking on, the end of this scope has to release both units, so the two release
        // entries come after both creates.
        AudioEffectHolder holder(MakeDefinition("Tracked"), true);
        ASSERT_NE(nullptr, holder.Instantiate(system, nullptr, nullptr, nullptr));
        ASSERT_NE(nullptr, holder.Instantiate(system, nullptr, nullptr, nullptr));
    }
    EXPECT_EQ((std::vector<std::string>{"create", "create", "release", "release"}), calls.names);

    // Without tracking the unit outlives its holder and keeps working (the master DSP's case).
    calls.names.clear();
    FMOD::DSP* unit = nullptr;
    {
        AudioEffectHolder holder(MakeDefinition("Untracked"), false);
        unit = holder.Instantiate(system, nullptr, nullptr, nullptr);
    }
    ASSERT_NE(nullptr, unit);
    // A kit call that succeeds after the holder's scope has closed shows that the unit is still
    // alive. The release entry then has to come from the explicit call below.
    EXPECT_EQ(FMOD_OK, unit->setBypass(true));
    unit->release();
    EXPECT_EQ((std::vector<std::string>{"create", "release"}), calls.names);
}

std::vector<AudioEffectDefinition>* s_FirstPluginDefinitions;
std::vector<AudioEffectDefinition>* s_SecondPluginDefinitions;
// The array handed out by a plug-in is still read after its callback returns, so the pointers live
// at file scope. The definitions they point to stay in the vectors of the running test.
std::vector<AudioEffectDefinition*> s_FirstPointers, s_SecondPointers;

int OfferDefinitions(std::vector<AudioEffectDefinition>& definitions, std::vector<AudioEffectDefinition*>& pointers,
                     void** out)
{
    // Built anew at each call, because a test may erase definitions in between, which shifts the
    // remaining elements and changes their number.
    pointers.clear();
    for (AudioEffectDefinition& definition : definitions)
        pointers.push_back(&definition);
    *out = pointers.data();
    return int(pointers.size());
}
// The callback gets nothing but the out pointer and cannot tell which plug-in is being asked, so
// each plug-in has its own function.
int OfferFirst(void** out)
{
    return OfferDefinitions(*s_FirstPluginDefinitions, s_FirstPointers, out);
}
int OfferSecond(void** out)
{
    return OfferDefinitions(*s_SecondPluginDefinitions, s_SecondPointers, out);
}

TEST_F(AudioEffectTest, TheListHoldsOneHolderPerNameAndDropsNamesNoPluginOffers)
{
    std::vector<AudioEffectDefinition> first = {MakeDefinition("Chorus"), MakeDefinition("Spatial", kAudioEffectSpatializer)};
    std::vector<AudioEffectDefinition> second = {MakeDefinition("Chorus"), MakeDefinition("Flanger")};
    s_FirstPluginDefinitions = &first;
    s_SecondPluginDefinitions = &second;
    AddNativePlugin("first", "first.so", NativePlugin{nullptr, &OfferFirst});
    AddNativePlugin("second", "second.so", NativePlugin{nullptr, &OfferSecond});
    // A plug-in without a definitions callback must be passed over and add nothing to the list.
    AddNativePlugin("renderer", "renderer.so", NativePlugin{nullptr, nullptr});

    auto names = [this] {
        int count = 0;
        AudioEffectHolder** holders = manager->GetEffectDefinitions(&count);
        std::vector<std::string> result;
        for (int i = 0; i < count; ++i)
            result.push_back(holders[i]->GetName());
        return result;
    };
    // Chorus is offered by both plug-ins but listed once, at its first place. The rest follow in
    // the order of registration, then in each plug-in's own order.
    EXPECT_EQ((std::vector<std::string>{"Chorus", "Spatial", "Flanger"}), names());
    EXPECT_EQ((std::vector<std::string>{"Chorus", "Spatial", "Flanger"}), names()) << "a refresh keeps the holders";

    // Chorus has to vanish from both plug-ins, since one offer is enough to keep a name. Its slot
    // 0 is then filled by the last entry, which turns Chorus, Spatial, Flanger into Flanger,
    // Spatial.
    first.erase(first.begin());
    second.erase(second.begin());
    EXPECT_EQ((std::vector<std::string>{"Flanger", "Spatial"}), names()) << "the last entry fills the gap";
}

TEST_F(AudioEffectTest, TheSpatializerIsFoundOnlyByExactNameWithItsFlag)
{
    std::vector<AudioEffectDefinition> offered = {MakeDefinition("Plain"),
                                                  MakeDefinition("Binaural", kAudioEffectSpatializer)};
    s_FirstPluginDefinitions = &offered;
    AddNativePlugin("first", "first.so", NativePlugin{nullptr, &OfferFirst});
    struct Case
    {
        const char* setting;
        const char* found;
    };
    // Plain matches by name but lacks the spatializer flag, "binaural" differs in case and
    // "Binaura" is merely a prefix, so each of these must give null.
    for (const Case& c : {Case{"", nullptr}, Case{"Plain", nullptr}, Case{"Binaural", "Binaural"},
                          Case{"binaural", nullptr}, Case{"Binaura", nullptr}})
    {
        manager->m_SpatializerPlugin = c.setting;
        AudioEffectHolder* holder = manager->FindSpatializerPlugin();
        if (c.found == nullptr)
            EXPECT_EQ(nullptr, holder) << c.setting;
        else
            EXPECT_STREQ(c.found, holder != nullptr ? holder->GetName() : "(none)") << c.setting;
    }
}

TEST_F(AudioEffectTest, ASideChainBufferIsClearedAfterAGapInTheClock)
{
    AudioEffectHolder holder(MakeDefinition("Ducker", kAudioEffectSideChainTarget), true);
    unsigned int blockLength = 0;
    int blocks = 0;
    system->getDSPBufferSize(&blockLength, &blocks);
    int channels = 0;
    system->getSoftwareFormat(nullptr, nullptr, &channels, nullptr, nullptr, nullptr);
    // One mix block of interleaved samples, the same amount that RecordProcess adds up: 1024
    // frames on two channels would make 2048 floats.
    std::vector<float> sideChain(size_t(blockLength) * size_t(channels), 0.0f);
    FMOD::DSP* unit = holder.Instantiate(system, nullptr, sideChain.data(), nullptr);
    ASSERT_NE(nullptr, unit);
    EXPECT_NE(0u, calls.seenAtCreate.flags & kAudioEffectStateSideChainTarget);
    // The unit has to sit in a channel group that is being mixed, or its process callback would
    // not run.
    ASSERT_EQ(FMOD_OK, GetChannelGroup_FX_UseVolume()->addDSP(unit, nullptr));

    // The master DSP advances the clock by one block per mix after our unit ran: consecutive blocks
    // see what the sender wrote; a block after the clock jumped sees silence.
    zsound::MixBlocks(system, 1, nullptr);
    std::fill(sideChain.begin(), sideChain.end(), 1.0f);
    zsound::MixBlocks(system, 1, nullptr);
    std::fill(sideChain.begin(), sideChain.end(), 1.0f);
    // Together with the mix before it, this puts the clock two blocks past the unit's last run
    // instead of one, which counts as a gap. The ones written just above must then be gone before
    // the callback reads them.
    GetAudioClockRecord().dspClock.fetch_add(blockLength);
    zsound::MixBlocks(system, 1, nullptr);
    ASSERT_EQ(3u, calls.sideChainSeen.size());
    // Every sample was 1, so the sum equals the number of samples. Whole numbers of this size are
    // exact in a float, which allows an equality check.
    EXPECT_EQ(float(sideChain.size()), calls.sideChainSeen[1]);
    EXPECT_EQ(0.0f, calls.sideChainSeen[2]);
    EXPECT_EQ(std::vector<float>(sideChain.size(), 0.0f), sideChain) << "a used block is cleared for the next";
}
} // namespace
