/*
 * Implements the graph node: its connections, its optional managed object and the calls into that
 * object's class. The connections live in a pooled node that can be replaced when an input is
 * appended, so code here reaches them through m_Node. The callback-set index decides what runs:
 * from 1 up there is managed code to call, -1 means there is none, and 0 means the lookup is still
 * to come. Time and play state travel from a playable down through its inputs by recursion, which
 * relies on the graph having no cycle.
 */
#include "Runtime/Animation/Director/Playable.h"

#include <cstdio>

#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Mono/ScriptingInvocation.h"

namespace
{
// The callback set of a playable with an index of at least 1, or null.
const DirectorCallbackSet* CallbacksOf(int16_t index)
{
    // Both 0 (not looked up) and -1 (none) end here without asking the manager.
    if (index < 1)
        return nullptr;
    DirectorManager* manager = GetDirectorManagerPtr();
    return manager ? manager->GetCallbackSet(index) : nullptr;
}

void InvokeWithFrameData(ScriptingMethodRef method, System::Object* target, const DirectorTimeInfo& info,
                         bool withPlayerData)
{
    DirectorFrameData frameData = MakeDirectorFrameData(info);
    ScriptingInvocation invocation(method);
    invocation.object = target;
    invocation.AddStructArgument(&frameData);
    // Only ProcessFrame passes the player data, as the second argument; PrepareFrame gets the
    // frame data alone.
    if (withPlayerData)
        invocation.AddObjectArgument(info.playerData);
    invocation.InvokeDiscardingException();
}
} // namespace

// The index starts at kNoCallbacks, so a native playable is job-safe from the start. A scripted
// one whose managed object cannot be created keeps that value and behaves like a native one.
Playable::Playable(zm::ClassRecord* managedClass)
    : m_ManagedObject(nullptr), m_Node(GetPlayableNodePool()->Acquire(0)), m_PlayState(1),
      m_CallbackSetIndex(kNoCallbacks), m_DestructionClaimed(false), m_ManagedHandle(0)
{
    // One empty output exists from the start, because SetOutput only fills existing slots and does
    // not add any.
    m_Node->outputs.push_back(PlayableConnection{0.0f, nullptr});
    if (managedClass == nullptr)
        return;
    m_ManagedObject = CreateScriptingObject(managedClass);
    if (m_ManagedObject == nullptr)
        return;
    m_ManagedHandle = CreateScriptingGCHandle(m_ManagedObject);
    *reinterpret_cast<Playable**>(reinterpret_cast<char*>(m_ManagedObject) + kManagedNativeFieldOffset) = this;
    if (DirectorManager* manager = GetDirectorManagerPtr())
    {
        QueueNewScriptedPlayable(this);
        m_CallbackSetIndex = manager->LookUpCallbackSet(managedClass);
    }
}

Playable::~Playable()
{
    GetPlayableNodePool()->Release(m_Node);
}

bool Playable::IsJobSafe() const
{
    // Index 0 answers false too, since a lookup still to come may find managed callbacks.
    return m_CallbackSetIndex == kNoCallbacks;
}

void Playable::PrepareFrame(const DirectorTimeInfo& info)
{
    if (const DirectorCallbackSet* callbacks = CallbacksOf(m_CallbackSetIndex); callbacks && callbacks->prepareFrame)
        InvokeWithFrameData(callbacks->prepareFrame, m_ManagedObject, info, false);
}

void Playable::SetTime(double time)
{
    // Indices 0 and -1 skip the managed call and go straight to the inputs.
    if (m_CallbackSetIndex >= 1)
    {
        const DirectorCallbackSet* callbacks = CallbacksOf(m_CallbackSetIndex);
        if (callbacks == nullptr || !callbacks->onSetTime)
            return;
        ScriptingInvocation invocation(callbacks->onSetTime);
        invocation.object = m_ManagedObject;
        // The managed method receives single precision, while the inputs below get the full
        // double.
        invocation.AddFloatArgument(float(time));
        invocation.InvokeDiscardingException();
    }
    for (const PlayableConnection& input : m_Node->inputs)
    {
        if (IsPlayableConnection(input.value))
            input.value->SetTime(time);
    }
}

double Playable::GetDuration() const
{
    return 0.0;
}

void Playable::SetPlayState(int32_t state)
{
    // Stored before the managed call, so a callback that asks for the state reads the new one. It
    // is also stored when a missing method ends the call early and the inputs are not told.
    m_PlayState = state;
    if (m_CallbackSetIndex >= 1)
    {
        const DirectorCallbackSet* callbacks = CallbacksOf(m_CallbackSetIndex);
        if (callbacks == nullptr || !callbacks->onSetPlayState)
            return;
        ScriptingInvocation invocation(callbacks->onSetPlayState);
        invocation.object = m_ManagedObject;
        invocation.AddEnumArgument(state);
        invocation.InvokeDiscardingException();
    }
    for (const PlayableConnection& input : m_Node->inputs)
    {
        if (IsPlayableConnection(input.value))
            input.value->SetPlayState(state);
    }
}

int32_t Playable::GetPlayState() const
{
    return m_PlayState;
}

Playable* Playable::GetLastLeaf()
{
    Playable* leaf = this;
    bool hasInput = false;
    for (const PlayableConnection& input : m_Node->inputs)
    {
        if (IsPlayableConnection(input.value))
        {
            // Every connected input overwrites the result, so the last one wins: with inputs A, B
            // and an empty slot, the answer is B's last leaf.
            leaf = input.value->GetLastLeaf();
            hasInput = true;
        }
    }
    return hasInput ? leaf : this;
}

void Playable::ProcessFrame(const DirectorTimeInfo& info)
{
    // A lookup that finds a set or answers -1 is not repeated. Without a manager the index stays
    // 0, nothing is called, and the next frame tries again.
    if (m_CallbackSetIndex == kCallbacksNotLookedUp && m_ManagedObject)
    {
        if (DirectorManager* manager = GetDirectorManagerPtr())
            m_CallbackSetIndex = manager->LookUpCallbackSet(GetScriptingObjectClass(m_ManagedObject));
    }
    if (const DirectorCallbackSet* callbacks = CallbacksOf(m_CallbackSetIndex); callbacks && callbacks->processFrame)
        InvokeWithFrameData(callbacks->processFrame, m_ManagedObject, info, true);
}

void Playable::ReleaseScriptingHandle()
{
    // Zeroing the handle makes a second call do nothing, so the handle is freed once.
    if (m_ManagedHandle != 0)
    {
        FreeScriptingGCHandle(m_ManagedHandle);
        m_ManagedHandle = 0;
    }
}

bool Playable::SetInput(Playable* playable, int index)
{
    dynamic_array<PlayableConnection>& inputs = m_Node->inputs;
    if (index == -1)
    {
        // Grows before the places run out. With a capacity of 4, an append at 2 used still fits (2
        // free), while one at 3 used (1 free) grows first. Grow may return another node and
        // release the old one, so the push goes through m_Node again and not through the inputs
        // reference taken above.
        if (inputs.capacity() - inputs.size() < 2)
            m_Node = GetPlayableNodePool()->Grow(m_Node);
        m_Node->inputs.push_back(PlayableConnection{1.0f, playable});
        return true;
    }
    if (index < 0 || size_t(index) >= inputs.size() || inputs[size_t(index)].value == kPlayerConnection)
        return false;
    inputs[size_t(index)].value = playable;
    return true;
}

bool Playable::SetOutput(Playable* playable, int index)
{
    if (index == -1)
        index = 0;
    dynamic_array<PlayableConnection>& outputs = m_Node->outputs;
    if (index < 0 || size_t(index) >= outputs.size())
    {
        ErrorString("attempting to explicitely set an output connection to a non-existing port");
        return false;
    }
    Playable*& slot = outputs[size_t(index)].value;
    // A taken output refuses every new value, null included; DisconnectInput therefore clears the
    // slot directly instead of calling this method.
    if (slot != nullptr && slot != kPlayerConnection)
    {
        char message[160];
        std::snprintf(message, sizeof(message),
                      "Cannot connect output %d, it is already connected, the tree topology will be invalid. "
                      "Disconnect it first",
                      index);
        ErrorString(message);
        return false;
    }
    slot = playable;
    return true;
}

bool Playable::ReachesThroughInputs(const Playable* target) const
{
    // Counting the start itself makes a playable connected to itself a cycle. The walk ends only
    // if the graph has none yet; SetInput does not check for one.
    if (this == target)
        return true;
    for (const PlayableConnection& input : m_Node->inputs)
    {
        if (IsPlayableConnection(input.value) && input.value->ReachesThroughInputs(target))
            return true;
    }
    return false;
}

bool Playable::Connect(Playable* child, Playable* parent, int childOutputIndex, int parentInputIndex)
{
    // The player marker has no inputs, so with it as parent only the child's output is written.
    // The cycle test runs before either side changes: if A already feeds B, connecting B as a
    // child of A is refused, because B reaches A through its inputs.
    const bool parentIsPlayable = IsPlayableConnection(parent);
    // A cycle would make every walk over the graph recurse without end.
    if (parentIsPlayable && IsPlayableConnection(child) && child->ReachesThroughInputs(parent))
    {
        ErrorString("Cannot connect the playables, the connection would create a cycle in the graph");
        return false;
    }
    if (parentIsPlayable && !parent->SetInput(child, parentInputIndex))
        return false;
    if (child != nullptr && !child->SetOutput(parent, childOutputIndex))
        return false;
    return true;
}

void Playable::DisconnectInput(Playable* playable, int index)
{
    if (playable == nullptr)
        return;
    dynamic_array<PlayableConnection>& inputs = playable->m_Node->inputs;
    if (index < 0 || size_t(index) >= inputs.size())
    {
        char message[64];
        std::snprintf(message, sizeof(message), "Attempt to disconnect invalid input (%d)", index);
        ErrorString(message);
        return;
    }
    Playable* connected = inputs[size_t(index)].value;
    // The player marker and an empty slot must not be dereferenced, hence the test before the
    // other side is cleared.
    if (IsPlayableConnection(connected) && !connected->m_Node->outputs.empty())
        connected->m_Node->outputs[0].value = nullptr;
    // The slot is emptied, not erased, so the indices of later inputs do not shift.
    inputs[size_t(index)].value = nullptr;
}

System::Object* Playable::GetScriptingObjectIfValid(const Playable* value)
{
    return IsPlayableConnection(value) ? value->m_ManagedObject : nullptr;
}

void Playable::SetInputWeight(int index, float weight)
{
    // Negative weights are ignored without a message, which leaves -1 free for GetInputWeight to
    // mean that there is no such input.
    if (weight < 0.0f || index < 0 || size_t(index) >= m_Node->inputs.size())
        return;
    m_Node->inputs[size_t(index)].weight = weight;
}

float Playable::GetInputWeight(int index) const
{
    if (index < 0 || size_t(index) >= m_Node->inputs.size())
        return -1.0f;
    return m_Node->inputs[size_t(index)].weight;
}

Playable* Playable::GetInput(int index) const
{
    return index >= 0 && size_t(index) < m_Node->inputs.size() ? m_Node->inputs[size_t(index)].value : nullptr;
}

Playable* Playable::GetOutput(int index) const
{
    // The value may be the player marker, so callers test it with IsPlayableConnection before
    // using it as a playable.
    return index >= 0 && size_t(index) < m_Node->outputs.size() ? m_Node->outputs[size_t(index)].value : nullptr;
}

void Playable::DetachManagedObject()
{
    // Writes into the managed object, so it has to run while the handle still keeps that object
    // alive. Nothing happens for a native playable.
    if (m_ManagedObject)
        *reinterpret_cast<Playable**>(reinterpret_cast<char*>(m_ManagedObject) + kManagedNativeFieldOffset) = nullptr;
}
