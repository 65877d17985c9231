#pragma once
// DirectorPlayer: the abstract behaviour that plays one director graph at a time through a
// DirectorPlayState. The animation runtime's Animator derives from it and overrides the update
// callbacks it collects, the topology-change notice, the time mode and the update stage; Play, Stop,
// SetTime and GetTime are used as they are.
//
// Serialized: the Behaviour part, then alignment to 4; no fields of its own, no class version.
// Main thread only, except OnGraphTopologyChanged, which runs on the job that prepares a job-safe graph.
#include <cstdint>

#include "Runtime/Animation/Director/DirectorStageRecords.h"
#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Objects/Behaviour.h"

class DirectorPlayState;
class Playable;
struct DirectorTimeInfo;

class DirectorPlayer : public Behaviour
{
    ZENTU_DECLARE_OBJECT_TRANSFERS(DirectorPlayer, Behaviour)

public:
    DirectorPlayer(MemoryLabel label, ObjectCreationMode mode);
    ~DirectorPlayer() override;
    int GetClassIDVirtual() const override { return kClassDirectorPlayer; }
    // The object's clean-up: ReleasePlayState.
    void CleanupBeforeDelete() override;
    // Unregisters at once every per-frame play state whose only player is this one, then destroys
    // this player's play state.
    void ReleasePlayState();

    // Appends (callback, stage) pairs that the manager runs at those stages for this player's play
    // state; the base asks for ProcessGraphs at stage 2.
    virtual void CollectUpdateCallbacks(dynamic_array<DirectorStageCallbackRequest>& callbacks);
    // The graph's signature changed at its last preparation. Empty in the base.
    virtual void OnGraphTopologyChanged(DirectorTimeInfo& info, Playable* root, int outputIndex);
    // 0-3 (DirectorPlayState.h); the base answers 1.
    virtual int32_t GetTimeMode() const;
    virtual void SetTime(double time);
    virtual double GetTime() const;
    // Stops, then plays root on a new play state, keeping playerData alive while it plays.
    virtual void Play(Playable* root, System::Object* playerData);
    // Destroys the play state, if any.
    virtual void Stop();
    // Chooses the new play state's update stage (DirectorPlayState::SetPlayMode); the base: stage 2.
    virtual void ApplyUpdateStage();

    DirectorPlayState* GetPlayState() const { return m_PlayState; }

    // The base's stage-2 callback: processes every record's graph from its root ("ProcessFrame"
    // visitor, weight 1, playing inputs not forced).
    static void ProcessGraphs(const DirectorCallbackRecord* records, size_t count);

protected:
    // Joins no update manager: the director manager drives it.
    void RegisterWithUpdateManager() override {}
    void UnregisterFromUpdateManager() override {}

private:
    DirectorPlayState* m_PlayState;
};

ZENTU_OBJECT_CLASS_TRAITS(DirectorPlayer)

// Attaches the class's size to the class table (no factory: the class is abstract).
void AttachDirectorPlayerClass();
