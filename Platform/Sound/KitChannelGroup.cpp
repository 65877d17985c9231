// Channel groups: a head unit over a tail unit, arranged in a tree below the master group.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Platform/Sound/KitHooks.h"
#include "Platform/Sound/KitInternal.h"

namespace zsound
{
// Builds a group whose head hears its tail, or returns null with whatever was made torn down
// again. The new group is not yet part of the tree: it is neither attached to a parent nor entered
// in system->groups here, so the caller has to do both.
GroupImpl* CreateGroup(SystemImpl* system, const char* name)
{
    GroupImpl* group = NewRecord<GroupImpl>();
    if (group == nullptr)
        return nullptr;
    group->system = system;
    std::strncpy(group->name, name != nullptr ? name : "", sizeof(group->name) - 1);
    char tailName[32];
    // The name is cut to 24 characters so that the suffix always fits: 24 + 5 for " tail" + 1 for
    // the terminator = 30 of the 32 bytes. A 30-character name thus loses its last 6 characters
    // here, while the head gets the group's name as stored.
    std::snprintf(tailName, sizeof(tailName), "%.24s tail", group->name);
    group->head = CreateUnit(system, UnitKind::GroupHead, group->name);
    group->tail = CreateUnit(system, UnitKind::GroupTail, tailName);
    bool ok = group->head != nullptr && group->tail != nullptr;
    if (ok)
    {
        // Both units point back to their group, so code that walks the unit graph can get from a
        // unit to its group.
        group->head->group = group;
        group->tail->group = group;
        ok = Connect(group->head, group->tail, nullptr) == FMOD_OK;
    }
    if (ok)
    {
        try
        {
            // Room for the first children is taken now, while failure can still be reported by
            // returning null.
            group->children.reserve(4);
        }
        catch (const std::bad_alloc&)
        {
            ok = false;
        }
    }
    if (!ok)
    {
        DestroyUnit(group->head);
        DestroyUnit(group->tail);
        DeleteRecord(group);
        return nullptr;
    }
    return group;
}

// Moves the child, with everything below it, under the parent. The tree (parent and children) and
// the unit graph (child head into parent tail) must change together. It takes no lock itself:
// ReleaseGroup and AddGroup call it with graphMutex held, and that mutex can't be locked twice by
// one thread.
FMOD_RESULT AttachGroup(GroupImpl* parent, GroupImpl* child)
{
    // The walk starts at the parent itself, so adding a group to itself is refused too. With A
    // under B under C, adding C to A visits A, B, then C, and stops there. Without this check the
    // parent walks in ResolveGroup and StopGroup would never end.
    for (GroupImpl* g = parent; g != nullptr; g = g->parent)
        if (g == child)
            return kErrChannelGroupLoop;
    if (child->parent != nullptr)
    {
        KitVector<GroupImpl*>& siblings = child->parent->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), child), siblings.end());
        // Only the head's output is cut. Its inputs stay, so the child's own chain from tail to
        // head moves along intact.
        DisconnectAll(child->head, false, true);
        child->parent = nullptr;
    }
    FMOD_RESULT result = Connect(parent->tail, child->head, nullptr);
    if (result != FMOD_OK)
        return result;
    try
    {
        parent->children.push_back(child);
    }
    catch (const std::bad_alloc&)
    {
        // The link was made but the list could not grow, so the link is undone to keep graph and
        // tree in agreement.
        DisconnectAll(child->head, false, true);
        return FMOD_ERR_MEMORY;
    }
    child->parent = parent;
    return FMOD_OK;
}

// Frees the units and the record only. The tree, the channels and system->groups must have stopped
// pointing to the group before this, as ReleaseGroup sees to.
void DestroyGroup(GroupImpl* group)
{
    DestroyUnit(group->head);
    DestroyUnit(group->tail);
    DeleteRecord(group);
}

// Computes the values in force for one block by combining the group's own settings with those of
// its ancestors. Volume and pitch multiply, so 0.5 under a parent at 0.8 gives 0.4; mute counts as
// volume 0 and silences everything below; a pause anywhere above pauses the group.
void ResolveGroup(GroupImpl* group, uint64_t block)
{
    // Each group is worked out once per block number, however many descendants ask for it. A
    // setting changed after that takes effect with the next block number.
    if (group->resolvedBlock == block)
        return;
    group->resolvedBlock = block;
    float volume = group->mute.load(std::memory_order_relaxed) ? 0.0f : group->volume.load(std::memory_order_relaxed);
    float pitch = group->pitch.load(std::memory_order_relaxed);
    bool paused = group->paused.load(std::memory_order_relaxed);
    if (group->parent != nullptr)
    {
        // The parent has to be resolved first, since the lines below read its block values.
        ResolveGroup(group->parent, block);
        volume *= group->parent->blockVolume;
        pitch *= group->parent->blockPitch;
        paused = paused || group->parent->blockPaused;
    }
    group->blockVolume = volume;
    group->blockPitch = pitch;
    group->blockPaused = paused;
}

namespace
{
FMOD_RESULT ReleaseGroup(GroupImpl* group)
{
    SystemImpl* system = group->system;
    // The master group belongs to the system.
    if (group == system->master)
        return FMOD_ERR_INVALID_PARAM;
    {
        // One lock covers the whole unlinking, so other holders of the lock never see a
        // half-removed group. The loop over children ends because AttachGroup takes each child out
        // of this list before it connects it to the master.
        std::lock_guard<std::mutex> lock(system->graphMutex);
        // Children and channels of a released group carry on under the master group.
        while (!group->children.empty())
            AttachGroup(system->master, group->children.back());
        // Every slot is checked, whatever its state, because the group's memory is about to be
        // freed and no slot may keep a pointer to it.
        for (int i = 0; i < system->maxChannels; ++i)
            if (system->channels[i].group == group)
                system->channels[i].group = system->master;
        // Effects added below the head are the caller's units: they stay alive, disconnected.
        DisconnectAll(group->head, true, true);
        DisconnectAll(group->tail, true, true);
        if (group->parent != nullptr)
        {
            KitVector<GroupImpl*>& siblings = group->parent->children;
            siblings.erase(std::remove(siblings.begin(), siblings.end(), group), siblings.end());
        }
        system->groups.erase(std::remove(system->groups.begin(), system->groups.end(), group), system->groups.end());
    }
    DestroyGroup(group);
    return FMOD_OK;
}

// Null is refused before Impl is used on it, and the master group can't become a child of another
// group.
FMOD_RESULT AddGroup(GroupImpl* parent, FMOD::ChannelGroup* child)
{
    if (child == nullptr || child == parent->system->master)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::mutex> lock(parent->system->graphMutex);
    return AttachGroup(parent, Impl(child));
}

// Inserts the unit right below the head: head ← unit ← what the head heard before.
FMOD_RESULT AddDsp(GroupImpl* group, FMOD::DSP* dsp, FMOD::DSPConnection** connection)
{
    if (dsp == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    DspUnit* unit = Impl(dsp);
    // Group heads and tails are among the kinds refused: moving one would break the links that
    // CreateGroup and AttachGroup set up.
    if (unit->kind != UnitKind::User && unit->kind != UnitKind::Mixer && unit->kind != UnitKind::Gain)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::mutex> lock(group->system->graphMutex);
    // A unit already placed elsewhere moves here; its old chain stays joined.
    if (!unit->inputs.empty() || !unit->outputs.empty())
    {
        // Each unit that heard this one is joined to each unit it heard, so two outputs and one
        // input make two new links. This must come before DisconnectAll, which empties both lists.
        for (Connection* out : unit->outputs)
            for (Connection* in : unit->inputs)
                Connect(out->output, in->input, nullptr);
        DisconnectAll(unit, true, true);
    }
    // Read only after the move above, which may have changed what the head hears. When the unit
    // already sat right below this head, the head now hears the unit that was beneath it.
    DspUnit* below = group->head->inputs.empty() ? nullptr : group->head->inputs.front()->input;
    Connection* top = nullptr;
    // The new links are made before the old one is cut, so a failure leaves the head's earlier
    // input in place. Starting from head ← tail, adding A and then B gives head ← B ← A ← tail.
    FMOD_RESULT result = Connect(group->head, unit, &top);
    if (result != FMOD_OK)
        return result;
    if (below != nullptr)
    {
        result = Connect(unit, below, nullptr);
        if (result != FMOD_OK)
        {
            Disconnect(top);
            return result;
        }
        // The front entry must still be the old link to the unit below; this relies on Connect
        // placing the new link behind it.
        Disconnect(group->head->inputs.front());
    }
    if (connection != nullptr)
        *connection = top;
    return FMOD_OK;
}

FMOD_RESULT CountGroups(GroupImpl* group, int* count)
{
    if (count == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::mutex> lock(group->system->graphMutex);
    *count = int(group->children.size());
    return FMOD_OK;
}

// Indices follow the order of attachment and shift when a child leaves. A bad index also sets the
// result to null, so no stale pointer is left with the caller.
FMOD_RESULT GetGroup(GroupImpl* group, int index, FMOD::ChannelGroup** out)
{
    if (out == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::mutex> lock(group->system->graphMutex);
    if (index < 0 || size_t(index) >= group->children.size())
        return *out = nullptr, FMOD_ERR_INVALID_PARAM;
    *out = group->children[size_t(index)];
    return FMOD_OK;
}

// Channels count in slot order.
FMOD_RESULT CountOrGetChannel(GroupImpl* group, int index, int* count, FMOD::Channel** out)
{
    SystemImpl* system = group->system;
    std::lock_guard<std::mutex> lock(system->graphMutex);
    int n = 0;
    for (int i = 0; i < system->maxChannels; ++i)
    {
        ChannelImpl& c = system->channels[i];
        if (c.group != group || c.state.load() != SlotState::Playing)
            continue;
        if (out != nullptr && n == index)
            return *out = ChannelHandle(&c), FMOD_OK;
        ++n;
    }
    if (count != nullptr)
        return *count = n, FMOD_OK;
    if (out != nullptr)
        *out = nullptr;
    return FMOD_ERR_INVALID_PARAM;
}

// Stops the playing channels of this group and of all groups below it, by walking up from each
// channel's group. For a channel in B, with B under A, stopping A visits B, then A, and finds a
// match.
FMOD_RESULT StopGroup(GroupImpl* group)
{
    SystemImpl* system = group->system;
    for (int i = 0; i < system->maxChannels; ++i)
    {
        ChannelImpl& c = system->channels[i];
        bool below = false;
        {
            // The lock is held only for the walk and is free again when StopChannel runs, so the
            // tree may change between one slot and the next.
            std::lock_guard<std::mutex> lock(system->graphMutex);
            for (GroupImpl* g = c.group; g != nullptr && c.state.load() == SlotState::Playing; g = g->parent)
                below = below || g == group;
        }
        if (below)
            StopChannel(&c);
    }
    return FMOD_OK;
}
} // namespace
} // namespace zsound

using namespace zsound;

FMOD_RESULT FMOD::ChannelGroup::release() { ZSOUND_CALL("ChannelGroup::release", ReleaseGroup(Impl(this))); }
FMOD_RESULT FMOD::ChannelGroup::addGroup(ChannelGroup* group)
{
    ZSOUND_CALL("ChannelGroup::addGroup", AddGroup(Impl(this), group));
}
FMOD_RESULT FMOD::ChannelGroup::addDSP(DSP* dsp, DSPConnection** connection)
{
    ZSOUND_CALL("ChannelGroup::addDSP", AddDsp(Impl(this), dsp, connection));
}
FMOD_RESULT FMOD::ChannelGroup::getDSPHead(DSP** dsp)
{
    ZSOUND_CALL("ChannelGroup::getDSPHead", Store<DSP*>(dsp, Impl(this)->head));
}
FMOD_RESULT FMOD::ChannelGroup::getParentGroup(ChannelGroup** group)
{
    ZSOUND_ENTER("ChannelGroup::getParentGroup");
    // The parent changes under this lock in AttachGroup, so it is read under it too.
    std::lock_guard<std::mutex> lock(Impl(this)->system->graphMutex);
    return Report("ChannelGroup::getParentGroup", Store<ChannelGroup*>(group, Impl(this)->parent));
}
FMOD_RESULT FMOD::ChannelGroup::getNumGroups(int* numgroups)
{
    ZSOUND_CALL("ChannelGroup::getNumGroups", CountGroups(Impl(this), numgroups));
}
FMOD_RESULT FMOD::ChannelGroup::getGroup(int index, ChannelGroup** group)
{
    ZSOUND_CALL("ChannelGroup::getGroup", GetGroup(Impl(this), index, group));
}
FMOD_RESULT FMOD::ChannelGroup::getNumChannels(int* numchannels)
{
    // Null is caught here because CountOrGetChannel takes a null count to mean that a channel is
    // wanted.
    ZSOUND_CALL("ChannelGroup::getNumChannels",
                numchannels == nullptr ? FMOD_ERR_INVALID_PARAM
                                       : CountOrGetChannel(Impl(this), -1, numchannels, nullptr));
}
FMOD_RESULT FMOD::ChannelGroup::getChannel(int index, Channel** channel)
{
    ZSOUND_CALL("ChannelGroup::getChannel",
                channel == nullptr ? FMOD_ERR_INVALID_PARAM : CountOrGetChannel(Impl(this), index, nullptr, channel));
}
FMOD_RESULT FMOD::ChannelGroup::setVolume(float volume)
{
    ZSOUND_ENTER("ChannelGroup::setVolume");
    // Written as a negated comparison so that NaN is refused as well: every comparison with NaN is
    // false. Values above 1 pass.
    if (!(volume >= 0.0f))
        return Report("ChannelGroup::setVolume", FMOD_ERR_INVALID_PARAM);
    Impl(this)->volume.store(volume, std::memory_order_relaxed);
    return FMOD_OK;
}
FMOD_RESULT FMOD::ChannelGroup::getVolume(float* volume)
{
    // Gives the group's own setting, without mute or the parents' volumes.
    ZSOUND_CALL("ChannelGroup::getVolume", Store(volume, Impl(this)->volume.load(std::memory_order_relaxed)));
}
FMOD_RESULT FMOD::ChannelGroup::setPitch(float pitch)
{
    ZSOUND_ENTER("ChannelGroup::setPitch");
    if (!(pitch >= 0.0f))
        return Report("ChannelGroup::setPitch", FMOD_ERR_INVALID_PARAM);
    Impl(this)->pitch.store(pitch, std::memory_order_relaxed);
    return FMOD_OK;
}
FMOD_RESULT FMOD::ChannelGroup::getPitch(float* pitch)
{
    ZSOUND_CALL("ChannelGroup::getPitch", Store(pitch, Impl(this)->pitch.load(std::memory_order_relaxed)));
}
FMOD_RESULT FMOD::ChannelGroup::setMute(bool mute)
{
    ZSOUND_ENTER("ChannelGroup::setMute");
    // The stored volume is left alone, so unmuting brings the earlier level back.
    Impl(this)->mute.store(mute, std::memory_order_relaxed);
    return FMOD_OK;
}
FMOD_RESULT FMOD::ChannelGroup::getMute(bool* mute)
{
    ZSOUND_CALL("ChannelGroup::getMute", Store(mute, Impl(this)->mute.load(std::memory_order_relaxed)));
}
FMOD_RESULT FMOD::ChannelGroup::setPaused(bool paused)
{
    ZSOUND_ENTER("ChannelGroup::setPaused");
    Impl(this)->paused.store(paused, std::memory_order_relaxed);
    return FMOD_OK;
}
FMOD_RESULT FMOD::ChannelGroup::getPaused(bool* paused)
{
    // A group paused only through a parent still reports false here.
    ZSOUND_CALL("ChannelGroup::getPaused", Store(paused, Impl(this)->paused.load(std::memory_order_relaxed)));
}
FMOD_RESULT FMOD::ChannelGroup::stop() { ZSOUND_CALL("ChannelGroup::stop", StopGroup(Impl(this))); }
FMOD_RESULT FMOD::ChannelGroup::setUserData(void* userdata)
{
    ZSOUND_ENTER("ChannelGroup::setUserData");
    Impl(this)->userData = userdata;
    return FMOD_OK;
}
FMOD_RESULT FMOD::ChannelGroup::getUserData(void** userdata)
{
    ZSOUND_CALL("ChannelGroup::getUserData", Store(userdata, Impl(this)->userData));
}
