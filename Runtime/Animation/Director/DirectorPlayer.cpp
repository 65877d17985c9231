/*
 * Plays one director graph at a time for a behaviour. Play gives up the current play state, makes
 * a new one, sets its time mode and stage, binds the root and starts it. A play state is given up
 * through Destroy and never deleted here, so the pointer is dropped right after. While the graph
 * plays, the director manager calls ProcessGraphs with the records of the players that asked for
 * that callback.
 */
#include "Runtime/Animation/Director/DirectorPlayer.h"

#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/Director/DirectorPlayState.h"
#include "Runtime/Animation/Director/Playable.h"
#include "Runtime/Animation/Director/PlayableTraversal.h"
#include "Runtime/Objects/ClassTable.h"

DirectorPlayer::DirectorPlayer(MemoryLabel label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_PlayState(nullptr)
{
}

DirectorPlayer::~DirectorPlayer()
{
    // Objects deleted without their clean-up (tests, shutdown) still give their play state back.
    ReleasePlayState();
}

template <class TransferFunction>
void DirectorPlayer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Align();
}
ZENTU_IMPLEMENT_OBJECT_TRANSFERS(DirectorPlayer)

void DirectorPlayer::CleanupBeforeDelete()
{
    Behaviour::CleanupBeforeDelete();
    ReleasePlayState();
}

void DirectorPlayer::ReleasePlayState()
{
    // Destroy only queues the unregistration, so the manager must first let go of this player at
    // once, or it could still call a deleted object. Running again from the destructor is
    // harmless: the pointer is null by then.
    if (DirectorManager* manager = GetDirectorManagerPtr())
        manager->UnregisterPlayer(*this);
    if (m_PlayState)
    {
        m_PlayState->Destroy();
        m_PlayState = nullptr;
    }
}

void DirectorPlayer::CollectUpdateCallbacks(dynamic_array<DirectorStageCallbackRequest>& callbacks)
{
    callbacks.push_back(DirectorStageCallbackRequest{&DirectorPlayer::ProcessGraphs, 2});
}

void DirectorPlayer::OnGraphTopologyChanged(DirectorTimeInfo&, Playable*, int)
{
}

int32_t DirectorPlayer::GetTimeMode() const
{
    return 1;
}

void DirectorPlayer::SetTime(double time)
{
    // Without a play state the time is dropped, not kept for the next Play.
    if (m_PlayState)
        m_PlayState->SetTime(time);
}

double DirectorPlayer::GetTime() const
{
    return m_PlayState ? m_PlayState->GetTime() : 0.0;
}

void DirectorPlayer::Play(Playable* root, System::Object* playerData)
{
    Stop();
    m_PlayState = ZentuNew<DirectorPlayState>(kMemDirector);
    // Mode and stage come before Start: a manual play state must never register, and the stage is
    // ignored once started.
    m_PlayState->SetTimeMode(GetTimeMode());
    ApplyUpdateStage();
    m_PlayState->Bind(root, this, -1, playerData);
    m_PlayState->Start();
}

void DirectorPlayer::Stop()
{
    if (m_PlayState)
    {
        m_PlayState->Destroy();
        m_PlayState = nullptr;
    }
}

void DirectorPlayer::ApplyUpdateStage()
{
    if (m_PlayState)
        m_PlayState->SetPlayMode(DirectorPlayState::kDefaultUpdateStage);
}

void DirectorPlayer::ProcessGraphs(const DirectorCallbackRecord* records, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        const DirectorCallbackRecord& record = records[i];
        PlayableTraversalState traversal{0, true, false};
        TraversePlayableGraph(&ProcessFrameVisitor, record.playState->GetTimeInfo(), record.root, nullptr, 1.0f,
                              traversal);
    }
}

void AttachDirectorPlayerClass()
{
    AttachClassImplementation(kClassDirectorPlayer, {nullptr, int(sizeof(DirectorPlayer)), nullptr, nullptr, nullptr});
}
