// The mix network: units, connections, groups, the engine's reverb reroute, and what read callbacks see.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "Tests/Platform/Sound/SoundKitTestSupport.h"

using namespace soundkit_test;

namespace
{
// What the read callbacks of the tests saw.
struct ReadLog
{
    int calls = 0;
    // Frames in the block, not samples: a stereo buffer holds twice as many floats.
    unsigned length = 0;
    int inChannels = 0;
    int outChannels = 0;
    // First input sample of the latest call, enough to recognise a constant signal.
    float firstIn = 0.0f;
};

// Written by MasterRead and read by the tests; the fixture clears it before each test.
ReadLog gMasterLog;
uint64_t gMasterClock = 0;

// The engine's master unit: advances its clock by the block and copies in to out.
FMOD_RESULT MasterRead(zsound::DspState*, float* in, float* out, unsigned length, int inChannels, int outChannels)
{
    // Only the call count adds up; the other fields are overwritten, so a test sees the values of
    // the last block.
    ++gMasterLog.calls;
    gMasterLog.length = length;
    gMasterLog.inChannels = inChannels;
    gMasterLog.outChannels = outChannels;
    gMasterLog.firstIn = in[0];
    gMasterClock += length;
    // The size comes from the input side, so out must have at least as many channels. For a stereo
    // block it is 1024 * 2 * 4 = 8192 bytes.
    std::memcpy(out, in, sizeof(float) * length * size_t(inChannels));
    return FMOD_OK;
}

// A generator: writes a constant into every sample, whatever its input.
int gGeneratorCalls = 0;
// The call count lets tests tell a generator that was not pulled from one whose output was
// silenced further up.
FMOD_RESULT ConstantRead(zsound::DspState* state, float*, float* out, unsigned length, int, int outChannels)
{
    ++gGeneratorCalls;
    void* user = nullptr;
    state->unit->getUserData(&user);
    // The value is read through the pointer on each call, so the variable behind it must live as
    // long as the unit can run. Without user data the level is 0.25.
    float value = user != nullptr ? *static_cast<float*>(user) : 0.25f;
    for (size_t i = 0; i < size_t(length) * size_t(outChannels); ++i)
        out[i] = value;
    return FMOD_OK;
}

// Scales its input by a half, so tests can tell whether the unit ran or was bypassed.
FMOD_RESULT HalfRead(zsound::DspState*, float* in, float* out, unsigned length, int inChannels, int)
{
    // Runs over frames times input channels; the output is taken to have the same layout.
    for (size_t i = 0; i < size_t(length) * size_t(inChannels); ++i)
        out[i] = in[i] * 0.5f;
    return FMOD_OK;
}

// Creates a unit from a name, a read callback and optional user data. A failure marks the test as
// failed and returns null, so callers can use it in one line.
FMOD::DSP* MakeUnit(FMOD::System* s, const char* name, zsound::DspReadCallback read, void* user = nullptr)
{
    FMOD_DSP_DESCRIPTION description{};
    // Copies at most size - 1 characters into a zeroed description, so the name stays terminated
    // even when it is cut short.
    std::strncpy(description.name, name, sizeof(description.name) - 1);
    description.read = read;
    description.userData = user;
    FMOD::DSP* dsp = nullptr;
    EXPECT_EQ(s->createDSP(&description, &dsp), FMOD_OK);
    return dsp;
}

// Tests compare units by name where they have no pointer of their own, as with the built-in root,
// reverb and tail.
std::string NameOf(FMOD::DSP* dsp)
{
    char name[32] = {};
    EXPECT_EQ(dsp->getInfo(name, nullptr, nullptr, nullptr, nullptr), FMOD_OK);
    return name;
}

// The engine's checked call: a failure would be logged; the tests count them instead.
int gLogged = 0;
// The do-while shape makes the macro a single statement, so it can follow an if without braces, as
// it does in BuildEngineTree. The call is evaluated once, and execution goes on after a failure.
#define ENGINE_CHECK(call)                                                                                    \
    do                                                                                                        \
    {                                                                                                         \
        if ((call) != FMOD_OK)                                                                                \
            ++gLogged;                                                                                        \
    } while (0)

// What BuildEngineTree made. Two branches hang from the master group: fxIgnore with fxUse below
// it, and noFxIgnore with noFxUse below it.
struct EngineGroups
{
    FMOD::ChannelGroup* master = nullptr;
    FMOD::DSP* masterDSP = nullptr;
    FMOD::ChannelGroup* fxIgnore = nullptr;
    FMOD::ChannelGroup* fxUse = nullptr;
    FMOD::ChannelGroup* noFxIgnore = nullptr;
    FMOD::ChannelGroup* noFxUse = nullptr;
};

// The audio manager's group tree, master unit and reverb reroute, call for call.
EngineGroups BuildEngineTree(FMOD::System* system)
{
    EngineGroups e;
    ENGINE_CHECK(system->getMasterChannelGroup(&e.master));
    e.masterDSP = MakeUnit(system, "MasterDSP", MasterRead);
    FMOD::ChannelGroup* m_ChannelGroup_FMODMaster = e.master;
    FMOD::DSP* m_MasterDSP = e.masterDSP;
    // The unit goes directly below the master head, giving head <- MasterDSP <- tail. The walk
    // below counts on exactly this order.
    ENGINE_CHECK(m_ChannelGroup_FMODMaster->addDSP(m_MasterDSP, NULL));
    ENGINE_CHECK(system->createChannelGroup("FX_IgnoreVol", &e.fxIgnore));
    ENGINE_CHECK(system->createChannelGroup("FX_UseVol", &e.fxUse));
    ENGINE_CHECK(system->createChannelGroup("NoFX_IgnoreVol", &e.noFxIgnore));
    ENGINE_CHECK(system->createChannelGroup("NoFX_UseVol", &e.noFxUse));
    // The order of adding is the order of the child index: this group becomes child 0 of the
    // master, and GroupTreeWalksAsTheMixerRuntimeDoes checks that.
    ENGINE_CHECK(e.master->addGroup(e.fxIgnore));
    ENGINE_CHECK(e.fxIgnore->addGroup(e.fxUse));
    ENGINE_CHECK(e.master->addGroup(e.noFxIgnore));
    ENGINE_CHECK(e.noFxIgnore->addGroup(e.noFxUse));

    ENGINE_CHECK(system->update());
    FMOD::DSP* dspMaster = NULL;
    FMOD::DSP* dspMasterParent = NULL;
    FMOD::DSP* dspTarget = NULL;
    ENGINE_CHECK(m_ChannelGroup_FMODMaster->getDSPHead(&dspMaster));
    if (dspMaster == NULL)
        return e;
    // Signal flows from inputs to outputs, so the head's output leads up to the root, where the
    // reverb is attached as well.
    ENGINE_CHECK(dspMaster->getOutput(0, &dspMasterParent, NULL));
    // Two steps down from the head: first to MasterDSP, then to the unit feeding it, which is the
    // master tail. The variable is reused, so after the second step it no longer names MasterDSP.
    ENGINE_CHECK(dspMaster->getInput(0, &dspTarget, NULL));
    if (dspTarget != NULL)
        ENGINE_CHECK(dspTarget->getInput(0, &dspTarget, NULL));
    // Without both ends there is nothing to reroute; the tree built so far is still returned.
    if (dspMasterParent == NULL || dspTarget == NULL)
        return e;
    int numInputs = 0;
    // Read once, before any input is taken away. The reverb is the last input of the root, so
    // removing it inside the loop leaves no later index to visit.
    ENGINE_CHECK(dspMasterParent->getNumInputs(&numInputs));
    for (int n = 0; n < numInputs; n++)
    {
        FMOD::DSP* dspToBeRerouted = NULL;
        ENGINE_CHECK(dspMasterParent->getInput(n, &dspToBeRerouted, NULL));
        if (dspToBeRerouted == NULL)
            continue;
        char namebuf[32];
        ENGINE_CHECK(dspToBeRerouted->getInfo(namebuf, NULL, NULL, NULL, NULL));
        if (strcmp(namebuf, "SFX Reverb") == 0)
        {
            // The first flag is for inputs, the second for outputs. Only the link up to the root
            // is cut, so whatever feeds the reverb keeps feeding it.
            ENGINE_CHECK(dspToBeRerouted->disconnectAll(false, true));
            // As an input of the tail, the reverb's output now passes through MasterDSP and the
            // head before it reaches the root.
            ENGINE_CHECK(dspTarget->addInput(dspToBeRerouted, NULL));
        }
    }
    return e;
}

class SoundKitNetwork : public SoundKitTest
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first; then the globals that the read callbacks write are
        // cleared, so no test sees counts from an earlier one.
        SoundKitTest::SetUp();
        gLogged = 0;
        gMasterLog = ReadLog();
        gMasterClock = 0;
        gGeneratorCalls = 0;
    }
};
} // namespace

TEST_F(SoundKitNetwork, RootFeedsOnTheMasterHeadAndTheReverbLast)
{
    FMOD::System* s = ManualSystem();
    FMOD::ChannelGroup* master = nullptr;
    ASSERT_EQ(s->getMasterChannelGroup(&master), FMOD_OK);
    FMOD::DSP* head = nullptr;
    ASSERT_EQ(master->getDSPHead(&head), FMOD_OK);
    FMOD::DSP* root = nullptr;
    // The root is reached from below, as the output of the master head.
    ASSERT_EQ(head->getOutput(0, &root, nullptr), FMOD_OK);
    EXPECT_EQ(NameOf(root), "Soundcard");
    int inputs = 0;
    ASSERT_EQ(root->getNumInputs(&inputs), FMOD_OK);
    ASSERT_EQ(inputs, 2);
    FMOD::DSP* last = nullptr;
    // The last index, not a fixed one: the reverb must come after the master head, since the
    // engine's loop relies on that position.
    ASSERT_EQ(root->getInput(inputs - 1, &last, nullptr), FMOD_OK);
    EXPECT_EQ(NameOf(last), "SFX Reverb");
    // A non-null starting value, so the null check below proves that the failed call cleared it.
    FMOD::DSP* none = reinterpret_cast<FMOD::DSP*>(1);
    // Valid indexes are 0 and 1, so 2 is the first one out of range.
    EXPECT_EQ(root->getInput(2, &none, nullptr), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(none, nullptr);
}

TEST_F(SoundKitNetwork, EngineReverbRerouteLogsNothingAndFeedsTheMasterTail)
{
    FMOD::System* s = ManualSystem();
    EngineGroups e = BuildEngineTree(s);
    // No call of the engine's sequence may fail, including those that walk and change the
    // connections.
    EXPECT_EQ(gLogged, 0);

    FMOD::DSP* head = nullptr;
    e.master->getDSPHead(&head);
    FMOD::DSP* root = nullptr;
    head->getOutput(0, &root, nullptr);
    int rootInputs = 0;
    root->getNumInputs(&rootInputs);
    // It was 2 before the reroute; only the master head is left.
    EXPECT_EQ(rootInputs, 1) << "the reverb no longer mixes beside the master group";

    FMOD::DSP* belowHead = nullptr;
    head->getInput(0, &belowHead, nullptr);
    EXPECT_EQ(belowHead, e.masterDSP);
    FMOD::DSP* tail = nullptr;
    e.masterDSP->getInput(0, &tail, nullptr);
    int tailInputs = 0;
    tail->getNumInputs(&tailInputs);
    // Stops the test before tailInputs - 1 could become a negative index.
    ASSERT_GE(tailInputs, 1);
    FMOD::DSP* reverb = nullptr;
    // addInput appends, so the rerouted reverb is the last input of the tail.
    tail->getInput(tailInputs - 1, &reverb, nullptr);
    EXPECT_EQ(NameOf(reverb), "SFX Reverb");
    FMOD::DSP* reverbOut = nullptr;
    reverb->getOutput(0, &reverbOut, nullptr);
    // The same connection seen from the other end: both directions must agree.
    EXPECT_EQ(reverbOut, tail);

    // The master unit now sees every block, with the reverb's output in its input.
    ASSERT_EQ(zsound::MixBlocks(s, 3, nullptr), FMOD_OK);
    // No channel is playing, yet the unit is called once per block. The engine's clock depends on
    // that, because it advances only inside this callback.
    EXPECT_EQ(gMasterLog.calls, 3);
    EXPECT_EQ(gMasterClock, 3u * 1024u);
}

// After the engine's reroute the room's tail passes through the master unit: it rings on after the
// channel stops, and an inactive master unit silences it with everything else.
TEST_F(SoundKitNetwork, TheReroutedReverbTailPassesThroughTheMasterUnit)
{
    FMOD::System* s = ManualSystem();
    EngineGroups e = BuildEngineTree(s);
    zsound::ReverbEnvironment room;
    room.level = 0;
    ASSERT_EQ(zsound::SetReverbEnvironment(s, room), FMOD_OK);
    // The generator reads this variable during each block, so it has to outlive the mixing below.
    float value = 0.125f;
    FMOD::DSP* generator = MakeUnit(s, "Constant", ConstantRead, &value);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(s->playDSP(FMOD_CHANNEL_FREE, generator, false, &channel), FMOD_OK);
    ASSERT_EQ(channel->setChannelGroup(e.fxUse), FMOD_OK);
    // Two blocks feed the room with signal before the channel stops; their output is not needed.
    ASSERT_EQ(zsound::MixBlocks(s, 2, nullptr), FMOD_OK);
    // From here on there is no direct sound, so whatever the next blocks contain comes from the
    // reverb.
    ASSERT_EQ(channel->stop(), FMOD_OK);
    std::vector<float> out(1024 * 2 * 4);
    ASSERT_EQ(zsound::MixBlocks(s, 4, out.data()), FMOD_OK);
    float peak = 0.0f;
    for (float f : out)
        peak = std::max(peak, std::fabs(f));
    EXPECT_GT(peak, 1e-3f) << "the tail rings on";
    // The rerouted reverb has no other way to the root, so an inactive master unit cuts it off. If
    // it were still attached to the root, the tail would be heard.
    ASSERT_EQ(e.masterDSP->setActive(false), FMOD_OK);
    ASSERT_EQ(zsound::MixBlocks(s, 4, out.data()), FMOD_OK);
    // Each sample must be zero from the very first, so the cut does not fade.
    for (float f : out)
        ASSERT_EQ(f, 0.0f);
}

TEST_F(SoundKitNetwork, ReadCallbacksGetTheBlockAndTheSpeakerCount)
{
    FMOD::System* s = ManualSystem();
    EngineGroups e = BuildEngineTree(s);
    float value = 0.125f;
    FMOD::DSP* generator = MakeUnit(s, "Constant", ConstantRead, &value);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(s->playDSP(FMOD_CHANNEL_FREE, generator, false, &channel), FMOD_OK);
    ASSERT_EQ(channel->setChannelGroup(e.fxUse), FMOD_OK);
    std::vector<float> out(1024 * 2 * 2);
    ASSERT_EQ(zsound::MixBlocks(s, 2, out.data()), FMOD_OK);
    EXPECT_EQ(gMasterLog.length, 1024u);
    EXPECT_EQ(gMasterLog.inChannels, 2);
    EXPECT_EQ(gMasterLog.outChannels, 2);
    // The constant arrives unchanged through fxUse, fxIgnore and the tail: groups at their initial
    // volume neither scale it nor add to it.
    EXPECT_EQ(gMasterLog.firstIn, 0.125f);
    // Once per block, so the generator is not pulled twice on its way through the nested groups.
    EXPECT_EQ(gGeneratorCalls, 2);
    for (float f : out)
        ASSERT_EQ(f, 0.125f);
    // The high half starts at 1, so reading 0 shows that it was written.
    unsigned hi = 1, lo = 0;
    s->getDSPClock(&hi, &lo);
    EXPECT_EQ(hi, 0u);
    EXPECT_EQ(lo, 2u * 1024u) << "clock = blocks x block length";
}

TEST_F(SoundKitNetwork, BypassCopiesAndAnInactiveUnitGivesZerosAndPullsNothing)
{
    FMOD::System* s = ManualSystem();
    FMOD::ChannelGroup* master = nullptr;
    s->getMasterChannelGroup(&master);
    // No user data, so the generator gives its built-in 0.25 and halving yields 0.125.
    FMOD::DSP* generator = MakeUnit(s, "Constant", ConstantRead);
    FMOD::DSP* half = MakeUnit(s, "Half", HalfRead);
    ASSERT_EQ(master->addDSP(half, nullptr), FMOD_OK);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(s->playDSP(FMOD_CHANNEL_FREE, generator, false, &channel), FMOD_OK);
    std::vector<float> out(2048);

    ASSERT_EQ(zsound::MixBlocks(s, 1, out.data()), FMOD_OK);
    EXPECT_EQ(out[0], 0.125f) << "the effect ran";
    ASSERT_EQ(half->setBypass(true), FMOD_OK);
    ASSERT_EQ(zsound::MixBlocks(s, 1, out.data()), FMOD_OK);
    // Index 2047 is the right sample of the last frame, so the whole block was passed through, not
    // just its beginning.
    EXPECT_EQ(out[2047], 0.25f) << "bypass passes the input through";

    // The tail below the master head is what pulls the channel; inactive, it neither pulls nor sounds.
    FMOD::DSP* tail = nullptr;
    half->getInput(0, &tail, nullptr);
    ASSERT_EQ(tail->setActive(false), FMOD_OK);
    // Counted after the two audible blocks; an unchanged count proves that the generator was not
    // even called, which silence alone would not show.
    int before = gGeneratorCalls;
    ASSERT_EQ(zsound::MixBlocks(s, 1, out.data()), FMOD_OK);
    for (float f : out)
        ASSERT_EQ(f, 0.0f);
    EXPECT_EQ(gGeneratorCalls, before) << "nothing below an inactive unit runs";
}

TEST_F(SoundKitNetwork, RemoveAndDisconnectAllOnAnUnconnectedUnitAnswerOk)
{
    FMOD::System* s = ManualSystem();
    FMOD::DSP* lone = MakeUnit(s, "Lone", HalfRead);
    // The unit was created but not connected. Having nothing to undo counts as success, so callers
    // can clean up without checking first.
    EXPECT_EQ(lone->remove(), FMOD_OK);
    EXPECT_EQ(lone->disconnectAll(true, true), FMOD_OK);
    EXPECT_EQ(lone->disconnectAll(false, true), FMOD_OK);
}

TEST_F(SoundKitNetwork, RemoveJoinsTheChainAndReleaseKeepsItJoined)
{
    FMOD::System* s = ManualSystem();
    FMOD::ChannelGroup* master = nullptr;
    s->getMasterChannelGroup(&master);
    FMOD::DSP* head = nullptr;
    master->getDSPHead(&head);
    FMOD::DSP* a = MakeUnit(s, "A", HalfRead);
    FMOD::DSP* b = MakeUnit(s, "B", HalfRead);
    ASSERT_EQ(master->addDSP(a, nullptr), FMOD_OK);
    // Each new unit goes directly below the head, so the one added last is nearest to the output.
    ASSERT_EQ(master->addDSP(b, nullptr), FMOD_OK); // head <- b <- a <- tail
    FMOD::DSP* below = nullptr;
    head->getInput(0, &below, nullptr);
    EXPECT_EQ(below, b);
    // Taking b out has to link a to the head, or the rest of the chain would fall silent.
    ASSERT_EQ(b->remove(), FMOD_OK);
    head->getInput(0, &below, nullptr);
    EXPECT_EQ(below, a);
    // Releasing a connected unit closes the gap as remove does, which leaves the tail directly
    // below the head.
    ASSERT_EQ(a->release(), FMOD_OK);
    head->getInput(0, &below, nullptr);
    EXPECT_EQ(NameOf(below), "master tail");
}

TEST_F(SoundKitNetwork, LoopsAreRefused)
{
    FMOD::System* s = ManualSystem();
    FMOD::DSP* a = MakeUnit(s, "A", HalfRead);
    FMOD::DSP* b = MakeUnit(s, "B", HalfRead);
    ASSERT_EQ(a->addInput(b, nullptr), FMOD_OK);
    // b already feeds a, so this link would make each wait for the other's output. The
    // self-connection below is the shortest such loop and gets the same error.
    EXPECT_EQ(b->addInput(a, nullptr), zsound::kErrDspConnection);
    EXPECT_EQ(a->addInput(a, nullptr), zsound::kErrDspConnection);
    FMOD::ChannelGroup *parent = nullptr, *child = nullptr, *master = nullptr;
    s->createChannelGroup("parent", &parent);
    s->createChannelGroup("child", &child);
    s->getMasterChannelGroup(&master);
    ASSERT_EQ(parent->addGroup(child), FMOD_OK);
    // Groups have an error code of their own for loops, separate from the one for units.
    EXPECT_EQ(child->addGroup(parent), zsound::kErrChannelGroupLoop);
    // The master is the root of the group tree and cannot be placed under any group, so it is
    // refused as a parameter and not as a loop.
    EXPECT_EQ(child->addGroup(master), FMOD_ERR_INVALID_PARAM);
}

TEST_F(SoundKitNetwork, GroupTreeWalksAsTheMixerRuntimeDoes)
{
    FMOD::System* s = ManualSystem();
    EngineGroups e = BuildEngineTree(s);
    int groups = 0;
    ASSERT_EQ(e.master->getNumGroups(&groups), FMOD_OK);
    // Only direct children are counted: the tree has four groups, but two of them sit one level
    // deeper.
    EXPECT_EQ(groups, 2);
    FMOD::ChannelGroup* first = nullptr;
    e.master->getGroup(0, &first);
    EXPECT_EQ(first, e.fxIgnore);
    FMOD::ChannelGroup* parent = nullptr;
    e.fxUse->getParentGroup(&parent);
    EXPECT_EQ(parent, e.fxIgnore);
    FMOD::DSP* generator = MakeUnit(s, "Constant", ConstantRead);
    FMOD::Channel* channel = nullptr;
    s->playDSP(FMOD_CHANNEL_FREE, generator, false, &channel);
    channel->setChannelGroup(e.fxUse);
    int channels = 0;
    EXPECT_EQ(e.fxUse->getNumChannels(&channels), FMOD_OK);
    EXPECT_EQ(channels, 1);
    FMOD::Channel* found = nullptr;
    EXPECT_EQ(e.fxUse->getChannel(0, &found), FMOD_OK);
    EXPECT_EQ(found, channel);
    // Starts as false, so the check below shows that isPlaying wrote true.
    bool playing = false;
    EXPECT_EQ(found->isPlaying(&playing), FMOD_OK);
    EXPECT_TRUE(playing);
    // Stopping a group stops the channels of its whole subtree at once.
    ASSERT_EQ(e.fxIgnore->stop(), FMOD_OK);
    // Stopping fxIgnore reached a channel two levels down, in fxUse, and its handle is dead
    // without an update in between.
    EXPECT_EQ(found->isPlaying(&playing), FMOD_ERR_INVALID_HANDLE);
    // Releasing a group hands its children to the master group.
    ASSERT_EQ(e.fxIgnore->release(), FMOD_OK);
    e.fxUse->getParentGroup(&parent);
    // fxUse moved up to the master when its parent went away. The pointer e.fxIgnore must not be
    // used after the release.
    EXPECT_EQ(parent, e.master);
    EXPECT_EQ(e.master->release(), FMOD_ERR_INVALID_PARAM);
}

TEST_F(SoundKitNetwork, UnitCreationRunsCreateWithItsUserDataAndParametersClamp)
{
    FMOD::System* s = ManualSystem();
    // These are static because the callbacks below are lambdas without captures, the only kind
    // that converts to a plain function pointer.
    static float seen = 0.0f;
    static float stored = 0.0f;
    // The first two numbers are the minimum and maximum that setParameter clamps to, the third is
    // the default.
    static FMOD_DSP_PARAMETERDESC param{0.0f, 10.0f, 5.0f, "Level", "dB", "a level"};
    FMOD_DSP_DESCRIPTION description{};
    std::strcpy(description.name, "Params");
    float user = 3.0f;
    description.userData = &user;
    description.create = [](zsound::DspState* state) {
        void* data = nullptr;
        // The user data must already be attached when create runs, since this callback reads it
        // through the unit.
        state->unit->getUserData(&data);
        seen = *static_cast<float*>(data);
        return FMOD_OK;
    };
    description.parameterCount = 1;
    description.parameters = &param;
    description.setParameter = [](zsound::DspState*, int, float value) {
        stored = value;
        return FMOD_OK;
    };
    FMOD::DSP* dsp = nullptr;
    ASSERT_EQ(s->createDSP(&description, &dsp), FMOD_OK);
    // Create has run by the time createDSP returns; no block has to be mixed first.
    EXPECT_EQ(seen, 3.0f);
    EXPECT_EQ(dsp->setParameter(0, 20.0f), FMOD_OK);
    // 20 lies above the maximum of 10. The call still succeeds, and the callback receives the
    // clamped value.
    EXPECT_EQ(stored, 10.0f);
    // One parameter means that index 0 is the only valid one.
    EXPECT_EQ(dsp->setParameter(1, 1.0f), FMOD_ERR_INVALID_PARAM);

    static int releases = 0;
    description.release = [](zsound::DspState*) {
        ++releases;
        return FMOD_OK;
    };
    FMOD::DSP* second = nullptr;
    ASSERT_EQ(s->createDSP(&description, &second), FMOD_OK);
    // This unit was never connected, and no mixing is needed: the release callback has run when
    // the call returns.
    ASSERT_EQ(second->release(), FMOD_OK);
    EXPECT_EQ(releases, 1) << "release runs the unit's release callback";

    // An error from create makes createDSP fail with the same code.
    description.create = [](zsound::DspState*) { return FMOD_ERR_UNSUPPORTED; };
    // The non-null start value shows that a failed creation clears the caller's pointer, so a
    // half-made unit cannot be used by mistake.
    FMOD::DSP* refused = reinterpret_cast<FMOD::DSP*>(1);
    EXPECT_EQ(s->createDSP(&description, &refused), FMOD_ERR_UNSUPPORTED);
    EXPECT_EQ(refused, nullptr);
}
