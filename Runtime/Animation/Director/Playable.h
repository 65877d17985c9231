#pragma once
// Playable: a node of a director graph. It has an ordered list of inputs, each a (weight, playable)
// pair, and a list of outputs; a graph is evaluated from a root playable bound to a DirectorPlayer.
// Native playables derive from this class (the animation runtime's clip, mixer and controller
// playables); a scripted playable owns a managed object whose class may define "PrepareFrame",
// "ProcessFrame", "OnSetTime" and "OnSetPlayState", which the director calls on the main thread.
//
// Connection storage comes from the director's node pool (PlayableNode.h): appending inputs moves the
// playable to a node of the next size class when fewer than two free places are left, so graphs are
// built without heap allocation once the pool is stocked.
//
// Life: the owner (a subclass's owner or the scripting bridge) makes a playable with ZentuNew under the
// "Director" label and ends it through QueueDestroyPlayable (DirectorManager.h), which detaches the
// managed object at once and frees the playable at the manager's next stage; the manager also ends
// every scripted playable when a scene is unloaded or the player quits. The node pool must exist for
// the whole life of a playable (the director module's start-up to its shutdown).
//
// Threads: a graph is built and changed by one thread at a time; the director evaluates it from one
// job or from the main thread. Construction of a scripted playable, and everything that calls managed
// code, runs on the main thread. Connection errors are logged without a context object.
#include <cstdint>

#include "Runtime/Animation/Director/DirectorTimeInfo.h"
#include "Runtime/Animation/Director/PlayableNode.h"

namespace zm
{
struct ClassRecord;
}

class Playable
{
public:
    // Callback-set index values (DirectorManager::LookUpCallbackSet): n >= 1 is the n-th set.
    static constexpr int16_t kCallbacksNotLookedUp = 0;
    static constexpr int16_t kNoCallbacks = -1;
    // Byte offset of the managed playable object's first field, its reference to the native playable
    // (after the 16-byte object header).
    static constexpr size_t kManagedNativeFieldOffset = 16;

    // Without a class: a native playable. With one: creates a managed object of the class without
    // running its constructor, keeps it alive by a handle, points its first field at this playable,
    // tells the director manager and looks up the class's callbacks. Main thread when scripted.
    explicit Playable(zm::ClassRecord* managedClass = nullptr);
    // Gives the node back to the pool; the managed handle is released separately.
    virtual ~Playable();
    Playable(const Playable&) = delete;
    Playable& operator=(const Playable&) = delete;

    // True when no managed callback can run: the graph may then be prepared on a worker.
    virtual bool IsJobSafe() const;
    virtual void PrepareFrame(const DirectorTimeInfo& info);
    // Tells the managed object (when it has callbacks) and then every input. A scripted playable whose
    // class lacks "OnSetTime" stops there and does not pass the time on.
    virtual void SetTime(double time);
    virtual double GetDuration() const;
    // Stores the state and passes it on like SetTime ("OnSetPlayState").
    virtual void SetPlayState(int32_t state);
    virtual int32_t GetPlayState() const;
    // The last leaf reached through the last non-empty input; itself without inputs.
    virtual Playable* GetLastLeaf();
    // Resolves a callback set not yet looked up, then calls "ProcessFrame" with the frame data and the
    // player data object.
    virtual void ProcessFrame(const DirectorTimeInfo& info);
    virtual void ReleaseScriptingHandle();
    // Index -1 appends (weight 1); 0 to count - 1 replaces the playable and keeps the weight; anything
    // else, or a slot holding the player marker, is refused.
    virtual bool SetInput(Playable* playable, int index);
    // Index -1 means 0. Stores the value in an empty output or over the player marker; an occupied or
    // missing output is logged and refused.
    virtual bool SetOutput(Playable* playable, int index);

    // child's output childOutputIndex feeds parent's input parentInputIndex; parent may be the player
    // marker (kPlayerConnection). False when a side refuses (a refused output leaves the input
    // connected), or when the connection would close a cycle (then nothing changes).
    static bool Connect(Playable* child, Playable* parent, int childOutputIndex, int parentInputIndex);
    // Empties the input slot (keeping its weight) and clears output 0 of the playable it held; an
    // index outside the inputs is logged. Nothing for a null playable.
    static void DisconnectInput(Playable* playable, int index);
    // The managed object of a connection value; null for an empty slot or the player marker.
    static System::Object* GetScriptingObjectIfValid(const Playable* value);

    void SetInputWeight(int index, float weight);
    // -1 outside the inputs.
    float GetInputWeight(int index) const;
    int GetInputCount() const { return int(m_Node->inputs.size()); }
    int GetOutputCount() const { return int(m_Node->outputs.size()); }
    // The connection value of an input or output; null outside the lists.
    Playable* GetInput(int index) const;
    Playable* GetOutput(int index) const;
    const PlayableNode& GetNode() const { return *m_Node; }

    System::Object* GetManagedObject() const { return m_ManagedObject; }
    int16_t GetCallbackSetIndex() const { return m_CallbackSetIndex; }
    void SetCallbackSetIndex(int16_t index) { m_CallbackSetIndex = index; }
    // Clears the managed object's reference to this playable (scripts then see a detached object).
    void DetachManagedObject();
    // Claims the one pass through the director's destroy stack: true for the first caller only.
    bool ClaimDestruction() { return !__atomic_exchange_n(&m_DestructionClaimed, true, __ATOMIC_ACQ_REL); }

protected:
    // True when any later playable is reachable from this one through its inputs (or is this one).
    bool ReachesThroughInputs(const Playable* target) const;

private:
    System::Object* m_ManagedObject;
    PlayableNode* m_Node;
    int32_t m_PlayState;
    int16_t m_CallbackSetIndex;
    bool m_DestructionClaimed;
    uint32_t m_ManagedHandle; // strong scripting handle, 0 for none
};
