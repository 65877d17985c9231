/*
 * Keeps one clock for the graphs bound to it and manages its own lifetime. Bind fills arrays that
 * share one index per binding; Start registers with the manager, whose jobs then call AdvanceTime.
 * Stop only clears the started flag and queues the object, so it stays registered until the
 * manager drains that queue, and a Start before then keeps it going. Destroy frees the object at
 * once or leaves that to the same drain.
 */
#include "Runtime/Animation/Director/DirectorPlayState.h"

#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/Director/Playable.h"
#include "Runtime/Animation/Director/PlayableTraversal.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Player/TimeManager.h"

DirectorPlayState::DirectorPlayState()
    : m_TimeMode(0), m_Players(kMemDynamicArray), m_Playables(kMemDynamicArray), m_GraphSignatures(kMemDynamicArray),
      m_OutputIndices(kMemDynamicArray), m_TimeInfo(), m_UpdateStage(kDefaultUpdateStage), m_Started(0),
      m_Released(0), m_Queued(0), m_PlayerDataHandle(0)
{
    m_TimeInfo.graphJobSafe = 1;
}

DirectorPlayState::~DirectorPlayState()
{
    if (m_PlayerDataHandle != 0)
        FreeScriptingGCHandle(m_PlayerDataHandle);
}

void DirectorPlayState::SetTime(double time)
{
    m_TimeInfo.time = time;
    // The fraction is cut off: at frame rate 30, time 1.55 gives 46.5 and so frame 46.
    m_TimeInfo.frame = uint64_t(double(m_TimeInfo.frameRate) * time);
}

void DirectorPlayState::SetTimeMode(int32_t mode)
{
    if (mode == kManualTimeMode)
    {
        if (DirectorManager* manager = GetDirectorManagerPtr())
            manager->UnregisterPlayState(*this);
    }
    m_TimeMode = mode;
}

void DirectorPlayState::SetPlayMode(int32_t stage)
{
    // Refused once started, since the manager has filed entries under the old stage. The range
    // check bounds a value that RegisterNow uses as an index.
    if (IsStarted() || stage < kFixedUpdateStage || stage > kLastUpdateStage)
        return;
    m_UpdateStage = stage;
}

void DirectorPlayState::Bind(Playable* root, DirectorPlayer* player, int outputIndex, System::Object* playerData)
{
    if (root == nullptr)
    {
        ErrorString("The playable you are trying to bind is null.");
        return;
    }
    if (player == nullptr)
    {
        ErrorString("The player you are trying to bind is null.");
        return;
    }
    // A refusal is logged by the playable; the binding stands either way.
    Playable::Connect(root, kPlayerConnection, outputIndex, -1);

    m_Players.push_back(player);
    // -1 stands for the last output, counted after Connect: with three outputs, 2 is stored.
    m_OutputIndices.push_back(outputIndex == -1 ? root->GetOutputCount() - 1 : outputIndex);
    m_Playables.push_back(root);
    m_TimeInfo.frameCounter = 0;
    if (playerData)
    {
        if (m_PlayerDataHandle != 0)
            FreeScriptingGCHandle(m_PlayerDataHandle);
        m_PlayerDataHandle = CreateScriptingGCHandle(playerData);
    }

    PlayableTraversalState traversal{0, true, true};
    TraversePlayableGraph(&PrepareFrameVisitor, m_TimeInfo, root, nullptr, 1.0f, traversal);
    m_TimeInfo.graphJobSafe = traversal.jobSafe ? 1 : 0;
    // The first stage compares against this signature, so a graph unchanged since Bind is not
    // reported.
    m_GraphSignatures.push_back(traversal.signature);
}

void DirectorPlayState::Start()
{
    if (IsStarted())
        return;
    m_TimeInfo.playerData = m_PlayerDataHandle != 0 ? GetScriptingObjectFromGCHandle(m_PlayerDataHandle) : nullptr;
    // Still registered when a Stop of this frame has not been drained yet.
    const bool stillRegistered = __atomic_load_n(&m_Queued, __ATOMIC_ACQUIRE) != 0;
    if (m_TimeMode != kManualTimeMode && !stillRegistered)
    {
        if (DirectorManager* manager = GetDirectorManagerPtr())
            manager->RegisterPlayState(*this);
    }
    // For a play state still in the queue, this flag is what makes DrainReleasedPlayStates keep
    // its registration.
    __atomic_store_n(&m_Started, uint8_t(1), __ATOMIC_RELEASE);
}

void DirectorPlayState::Stop()
{
    if (!__atomic_exchange_n(&m_Started, uint8_t(0), __ATOMIC_ACQ_REL))
        return;
    if (MarkQueued())
        QueueReleasedPlayState(this);
}

void DirectorPlayState::Destroy()
{
    // Set before Stop, so that the drain that takes the play state off the queue also deletes it.
    m_Released = 1;
    if (m_PlayerDataHandle != 0)
    {
        FreeScriptingGCHandle(m_PlayerDataHandle);
        // The destructor would free the handle a second time if it were not zero.
        m_PlayerDataHandle = 0;
    }
    if (IsStarted() || __atomic_load_n(&m_Queued, __ATOMIC_ACQUIRE) != 0)
    {
        Stop();
        return;
    }
    // Neither registered nor waiting in the queue: nobody else would ever free it.
    ZentuDelete(this, kMemDirector);
}

void DirectorPlayState::AdvanceTime(float delta)
{
    m_TimeInfo.flags = 0;
    const TimeManager* time = static_cast<const TimeManager*>(GetManagerInSlotOrNull(kTimeManagerSlot));
    m_TimeInfo.timeScale = time ? time->GetTimeScale() : 1.0f;
    ++m_TimeInfo.frameCounter;
    // Saved before the time moves, so time minus previousTime is this step.
    m_TimeInfo.previousTime = m_TimeInfo.time;
    m_TimeInfo.previousFrame = m_TimeInfo.frame;
    m_TimeInfo.previousFrameRate = m_TimeInfo.frameRate;
    if (m_TimeInfo.frameRate == 0)
    {
        m_TimeInfo.time += double(delta);
        m_TimeInfo.frame = 0;
    }
    else
    {
        SetTime(m_TimeInfo.time + double(delta));
    }
}
