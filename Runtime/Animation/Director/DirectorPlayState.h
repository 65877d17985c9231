#pragma once
// DirectorPlayState: one playing graph. It binds the graph's root playable to a DirectorPlayer (one
// binding per Bind), keeps the graph's time (DirectorTimeInfo) and is registered with the director
// manager, which advances its time every frame (or fixed step, for update stage 0) and prepares its
// graph at its update stage.
//
// Time modes: 0 and 1 advance by the frame's scaled delta time, 2 by the unscaled real-time delta,
// 3 is manual: the play state is never registered, so the manager neither advances nor prepares it
// (the owner calls AdvanceTime).
//
// Life: created by DirectorPlayer::Play -> Bind -> Start (registered) -> Stop (queued for the manager,
// which unregisters it at its next stage) -> freed by the manager when Destroy marked it released.
// Stop and Destroy may run on any thread: they only push onto a lock-free stack. A Start that follows
// a Stop before the manager drained it keeps the registration it still has.
//
// Threads: Bind, Start, SetTimeMode, SetPlayMode on the main thread; AdvanceTime on the job that
// advances this play state (or by its owner for mode 3).
#include <cstdint>

#include "Runtime/Animation/Director/DirectorTimeInfo.h"
#include "Runtime/Core/Memory/dynamic_array.h"

class DirectorPlayer;
class Playable;

class DirectorPlayState
{
public:
    static constexpr int32_t kManualTimeMode = 3;
    static constexpr int32_t kDefaultUpdateStage = 2;
    static constexpr int32_t kFixedUpdateStage = 0;
    static constexpr int32_t kLastUpdateStage = 6;

    DirectorPlayState();
    ~DirectorPlayState();
    DirectorPlayState(const DirectorPlayState&) = delete;
    DirectorPlayState& operator=(const DirectorPlayState&) = delete;

    // time = t and frame = frame rate x t.
    void SetTime(double time);
    double GetTime() const { return m_TimeInfo.time; }
    // Mode 3 first unregisters the play state from the manager.
    void SetTimeMode(int32_t mode);
    int32_t GetTimeMode() const { return m_TimeMode; }
    // The update stage 0-6 (others are ignored); ignored once started.
    void SetPlayMode(int32_t stage);
    int32_t GetUpdateStage() const { return m_UpdateStage; }

    // Binds root's output outputIndex (-1: its last output) to player, keeps playerData alive, and
    // prepares the graph once to learn its signature and whether it is job-safe. A null root or
    // player is logged and binds nothing.
    void Bind(Playable* root, DirectorPlayer* player, int outputIndex, System::Object* playerData);
    // Registers with the manager (unless manual); nothing when started.
    void Start();
    // Queues the play state for unregistration; nothing unless started.
    void Stop();
    // Marks it to be freed, frees the player data handle and stops. One that is neither started nor
    // queued is freed at once.
    void Destroy();

    // Clears the flags, takes the time scale, counts the frame and moves time on by delta.
    void AdvanceTime(float delta);
    DirectorTimeInfo& GetTimeInfo() { return m_TimeInfo; }
    const DirectorTimeInfo& GetTimeInfo() const { return m_TimeInfo; }

    bool IsStarted() const { return __atomic_load_n(&m_Started, __ATOMIC_ACQUIRE) != 0; }
    bool IsReleased() const { return m_Released != 0; }

    // The bindings, in Bind order.
    size_t GetBindingCount() const { return m_Players.size(); }
    DirectorPlayer* GetPlayer(size_t binding) const { return m_Players[binding]; }
    Playable* GetPlayable(size_t binding) const { return m_Playables[binding]; }
    uint64_t GetGraphSignature(size_t binding) const { return m_GraphSignatures[binding]; }
    int32_t GetOutputIndex(size_t binding) const { return m_OutputIndices[binding]; }

    // The manager's side of the release queue: true when the play state was not queued yet.
    bool MarkQueued() { return !__atomic_exchange_n(&m_Queued, uint8_t(1), __ATOMIC_ACQ_REL); }
    void ClearQueued() { __atomic_store_n(&m_Queued, uint8_t(0), __ATOMIC_RELEASE); }

private:
    int32_t m_TimeMode;
    dynamic_array<DirectorPlayer*> m_Players;
    dynamic_array<Playable*> m_Playables;
    dynamic_array<uint64_t> m_GraphSignatures;
    dynamic_array<int32_t> m_OutputIndices;
    DirectorTimeInfo m_TimeInfo;
    int32_t m_UpdateStage;
    uint8_t m_Started;
    uint8_t m_Released;
    uint8_t m_Queued; // on the manager's release stack
    uint32_t m_PlayerDataHandle;
};
