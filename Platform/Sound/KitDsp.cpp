// DSP units and connections: the mix network and its per-block evaluation.
#include <algorithm>
#include <cstring>

#include "Platform/Sound/KitHooks.h"
#include "Platform/Sound/KitInternal.h"

namespace zsound
{
// Builds a unit with two blocks of BlockFloats() floats each, for example 1024 frames × 2 channels
// = 2048. On an allocation failure it returns null after DestroyUnit has given back what was made
// so far. The unit comes out unconnected and in no list; both are left to the caller.
DspUnit* CreateUnit(SystemImpl* system, UnitKind kind, const char* name)
{
    DspUnit* unit = NewRecord<DspUnit>();
    if (unit == nullptr)
        return nullptr;
    unit->system = system;
    unit->kind = kind;
    // The description starts zeroed, so copying at most size - 1 bytes leaves the last byte zero:
    // a longer name is cut but still terminated.
    std::strncpy(unit->description.name, name, sizeof(unit->description.name) - 1);
    // Description callbacks receive the state rather than the unit, so the state carries the
    // public pointer back to it.
    unit->state.unit = static_cast<FMOD::DSP*>(unit);
    unit->inBlock = AllocateFloats(system->BlockFloats(), kMemoryDspBuffer);
    unit->outBlock = AllocateFloats(system->BlockFloats(), kMemoryDspBuffer);
    // A unit usually has one input and one output; room for a few keeps connecting allocation-free.
    try
    {
        unit->inputs.reserve(4);
        unit->outputs.reserve(2);
    }
    catch (const std::bad_alloc&)
    {
        DestroyUnit(unit);
        return nullptr;
    }
    if (unit->inBlock == nullptr || unit->outBlock == nullptr)
    {
        DestroyUnit(unit);
        return nullptr;
    }
    return unit;
}

void DestroyUnit(DspUnit* unit)
{
    if (unit == nullptr)
        return;
    // Links go first, because the units at their far ends hold the same Connection pointers, which
    // would dangle once this record is gone.
    DisconnectAll(unit, true, true);
    Free(unit->inBlock, kMemoryDspBuffer);
    Free(unit->outBlock, kMemoryDspBuffer);
    DeleteRecord(unit);
}

namespace
{
// True when from is target or feeds target, directly or through other units.
bool Feeds(const DspUnit* from, const DspUnit* target)
{
    if (from == target)
        return true;
    // The recursion ends because Connect refuses a link that would close a loop. A unit reachable
    // by several paths may be visited more than once.
    for (const Connection* c : from->outputs)
        if (Feeds(c->output, target))
            return true;
    return false;
}

void Erase(KitVector<Connection*>& list, Connection* connection)
{
    list.erase(std::remove(list.begin(), list.end(), connection), list.end());
}
} // namespace

// Makes output pull from input, with a mix of 1. A null input, a unit linked to itself or a link
// that would close a loop gives kErrDspConnection. A second link between the same pair is accepted
// and adds the signal again. The out pointer is written only on success.
FMOD_RESULT Connect(DspUnit* output, DspUnit* input, Connection** connection)
{
    // The network must stay a tree of pulls without loops: output may not already feed input.
    if (input == nullptr || Feeds(output, input))
        return kErrDspConnection;
    Connection* c = NewRecord<Connection>();
    if (c == nullptr)
        return FMOD_ERR_MEMORY;
    c->input = input;
    c->output = output;
    try
    {
        output->inputs.push_back(c);
        input->outputs.push_back(c);
    }
    catch (const std::bad_alloc&)
    {
        // Either push_back may have thrown. Erase leaves a list without the pointer unchanged, so
        // this undoes the first push if it happened and is harmless if it did not.
        Erase(output->inputs, c);
        DeleteRecord(c);
        return FMOD_ERR_MEMORY;
    }
    if (connection != nullptr)
        *connection = c;
    return FMOD_OK;
}

// The record is shared by both ends, so it has to leave both lists before it is deleted.
void Disconnect(Connection* connection)
{
    Erase(connection->output->inputs, connection);
    Erase(connection->input->outputs, connection);
    DeleteRecord(connection);
}

void DisconnectAll(DspUnit* unit, bool inputs, bool outputs)
{
    // Disconnect shrinks this very list, so the loop takes the last entry afresh each time instead
    // of holding an iterator.
    while (inputs && !unit->inputs.empty())
        Disconnect(unit->inputs.back());
    while (outputs && !unit->outputs.empty())
        Disconnect(unit->outputs.back());
}

namespace
{
void AddScaled(float* dst, const float* src, size_t count, float mix)
{
    // A new connection has a mix of exactly 1, so this common case skips the multiplication.
    if (mix == 1.0f)
    {
        for (size_t i = 0; i < count; ++i)
            dst[i] += src[i];
        return;
    }
    for (size_t i = 0; i < count; ++i)
        dst[i] += src[i] * mix;
}
} // namespace

// Evaluates the network by pulling: a unit sums the blocks of its inputs, processed recursively,
// into inBlock and turns that into outBlock. The returned pointer is the unit's own buffer,
// overwritten when a later block is processed.
const float* ProcessUnit(DspUnit* unit)
{
    SystemImpl* system = unit->system;
    // A unit with several outputs is pulled once by each of them, but runs and advances its state
    // only on the first pull. processedBlock starts at the largest uint64_t, so block 0 is not
    // mistaken for done.
    if (unit->processedBlock == system->blockIndex)
        return unit->outBlock;
    unit->processedBlock = system->blockIndex;
    size_t count = system->BlockFloats();
    // An inactive unit gives silence without pulling its inputs, so nothing that is reached only
    // through it runs in this block.
    if (!unit->active.load(std::memory_order_relaxed))
    {
        std::memset(unit->outBlock, 0, count * sizeof(float));
        return unit->outBlock;
    }
    // A group tail's inBlock is not cleared here: MixGroupVoices writes it before the child inputs
    // are added on top.
    if (unit->kind == UnitKind::GroupTail)
        MixGroupVoices(unit->group);
    else
        std::memset(unit->inBlock, 0, count * sizeof(float));
    for (size_t i = 0; i < unit->inputs.size(); ++i)
    {
        Connection* c = unit->inputs[i];
        float mix = c->mix.load(std::memory_order_relaxed);
        // The input is pulled even at a mix of 0, so a muted branch keeps advancing and comes back
        // in time when its mix is raised.
        const float* in = ProcessUnit(c->input);
        if (mix != 0.0f)
            AddScaled(unit->inBlock, in, count, mix);
    }
    bool bypass = unit->bypass.load(std::memory_order_relaxed);
    if (unit->kind == UnitKind::User && unit->description.read != nullptr && !bypass)
    {
        unit->description.read(&unit->state, unit->inBlock, unit->outBlock, system->blockLength,
                               system->outputChannels, system->outputChannels);
    }
    else if (unit->kind == UnitKind::Gain && !bypass)
    {
        float gain = unit->gain.load(std::memory_order_relaxed);
        for (size_t i = 0; i < count; ++i)
            unit->outBlock[i] = unit->inBlock[i] * gain;
    }
    else if (unit->kind == UnitKind::Reverb && !bypass)
    {
        RunReverb(system, unit->inBlock, unit->outBlock);
    }
    else
    {
        // Mixers, heads, tails and the soundcard pass their sum on unchanged, as do a bypassed
        // unit and a User unit without a read callback.
        std::memcpy(unit->outBlock, unit->inBlock, count * sizeof(float));
    }
    return unit->outBlock;
}

namespace
{
FMOD_RESULT Splice(DspUnit* unit);

// Only User, Mixer and Gain units fall outside this set and can be released through the public
// call.
bool IsStructural(const DspUnit* unit)
{
    return unit->kind == UnitKind::GroupHead || unit->kind == UnitKind::GroupTail ||
           unit->kind == UnitKind::Soundcard || unit->kind == UnitKind::Reverb;
}

} // namespace

FMOD_RESULT ReleaseUnit(DspUnit* unit)
{
    SystemImpl* system = unit->system;
    // Heads, tails, the root and the reverb belong to the kit; they go with their group or the system.
    if (IsStructural(unit))
        return FMOD_ERR_INVALID_PARAM;
    {
        std::lock_guard<std::mutex> lock(system->graphMutex);
        // Channels generating from this unit are stopped before it is unlinked and freed, so that
        // none keeps playing a deleted generator.
        EndChannelsUsing(system, nullptr, unit);
        // A released effect leaves its chain joined, as remove() would.
        Splice(unit);
        system->units.erase(std::remove(system->units.begin(), system->units.end(), unit), system->units.end());
    }
    // Runs after the lock's scope has closed: graphMutex is not recursive, so a callback that
    // called a locking method such as getNumInputs would otherwise deadlock.
    if (unit->kind == UnitKind::User && unit->description.release != nullptr)
        unit->description.release(&unit->state);
    DestroyUnit(unit);
    return FMOD_OK;
}

namespace
{
// The unit pulls from target, so target is the source. The caller's connection pointer stays
// untouched on failure.
FMOD_RESULT AddInput(DspUnit* unit, FMOD::DSP* target, FMOD::DSPConnection** connection)
{
    if (target == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::mutex> lock(unit->system->graphMutex);
    Connection* c = nullptr;
    FMOD_RESULT result = Connect(unit, Impl(target), &c);
    if (result == FMOD_OK && connection != nullptr)
        *connection = c;
    return result;
}

FMOD_RESULT DisconnectAllLocked(DspUnit* unit, bool inputs, bool outputs)
{
    std::lock_guard<std::mutex> lock(unit->system->graphMutex);
    DisconnectAll(unit, inputs, outputs);
    return FMOD_OK;
}

// Joins every input of the unit to every output it fed, then takes it out (graphMutex held).
FMOD_RESULT Splice(DspUnit* unit)
{
    // With 2 outputs and 3 inputs this makes up to 6 links. Connect appends to the neighbours'
    // lists, not to the two being walked here, so the iterators stay valid. The new links start at
    // a mix of 1; the mixes of the old ones are not carried over.
    for (Connection* out : unit->outputs)
        for (Connection* in : unit->inputs)
        {
            // A pair that is already linked is skipped, since a second link would add the same
            // signal twice.
            bool joined = std::any_of(out->output->inputs.begin(), out->output->inputs.end(),
                                      [&](const Connection* c) { return c->input == in->input; });
            if (!joined)
            {
                FMOD_RESULT result = Connect(out->output, in->input, nullptr);
                if (result != FMOD_OK)
                    return result;
            }
        }
    // The joins are read from the unit's own lists, so those are emptied last.
    DisconnectAll(unit, true, true);
    return FMOD_OK;
}

FMOD_RESULT RemoveUnit(DspUnit* unit)
{
    std::lock_guard<std::mutex> lock(unit->system->graphMutex);
    return Splice(unit);
}

// Looks up one neighbour by its position in the inputs or outputs; with 2 links, indices 0 and 1
// are valid. The pointers are handed out past the lock, and the connection lives only until it is
// disconnected.
FMOD_RESULT GetLink(DspUnit* unit, bool input, int index, FMOD::DSP** other, FMOD::DSPConnection** connection)
{
    std::lock_guard<std::mutex> lock(unit->system->graphMutex);
    const KitVector<Connection*>& list = input ? unit->inputs : unit->outputs;
    if (index < 0 || size_t(index) >= list.size())
    {
        // A bad index clears the neighbour pointer but leaves the connection pointer as it was.
        if (other != nullptr)
            *other = nullptr;
        return FMOD_ERR_INVALID_PARAM;
    }
    Connection* c = list[size_t(index)];
    if (other != nullptr)
        *other = input ? c->input : c->output;
    if (connection != nullptr)
        *connection = c;
    return FMOD_OK;
}

FMOD_RESULT CountLinks(DspUnit* unit, bool input, int* count)
{
    if (count == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::mutex> lock(unit->system->graphMutex);
    *count = int(input ? unit->inputs.size() : unit->outputs.size());
    return FMOD_OK;
}

// A Gain unit has the single parameter 0, stored unclamped for the mixer's next read. A User
// unit's value goes through its description, on the calling thread and without graphMutex.
FMOD_RESULT SetParameter(DspUnit* unit, int index, float value)
{
    if (unit->kind == UnitKind::Gain)
    {
        if (index != 0)
            return FMOD_ERR_INVALID_PARAM;
        unit->gain.store(value, std::memory_order_relaxed);
        return FMOD_OK;
    }
    if (unit->kind != UnitKind::User || index < 0 || index >= unit->description.parameterCount)
        return FMOD_ERR_INVALID_PARAM;
    const FMOD_DSP_PARAMETERDESC& desc = unit->description.parameters[index];
    // With a range of 0 to 1, a value of 1.5 reaches the callback as 1. A reversed range is
    // skipped because std::clamp is undefined for it.
    if (desc.minimum <= desc.maximum)
        value = std::clamp(value, desc.minimum, desc.maximum);
    // Without a callback, a valid index succeeds and the value is dropped.
    if (unit->description.setParameter == nullptr)
        return FMOD_OK;
    return unit->description.setParameter(&unit->state, index, value);
}

FMOD_RESULT GetParameter(DspUnit* unit, int index, float* value, char* text, int textLength)
{
    if (unit->kind == UnitKind::Gain && index == 0)
    {
        if (value != nullptr)
            *value = unit->gain.load(std::memory_order_relaxed);
        return FMOD_OK;
    }
    if (unit->kind != UnitKind::User || index < 0 || index >= unit->description.parameterCount)
        return FMOD_ERR_INVALID_PARAM;
    // The declared default is the answer when the description has no getter, and the text then
    // stays empty.
    float v = unit->description.parameters[index].defaultValue;
    char buffer[32] = {};
    FMOD_RESULT result = FMOD_OK;
    if (unit->description.getParameter != nullptr)
        result = unit->description.getParameter(&unit->state, index, &v, buffer);
    if (value != nullptr)
        *value = v;
    if (text != nullptr && textLength > 0)
    {
        // strncpy does not terminate a cut string, hence the explicit zero: a textLength of 8
        // keeps at most 7 characters.
        std::strncpy(text, buffer, size_t(textLength) - 1);
        text[textLength - 1] = '\0';
    }
    return result;
}

FMOD_RESULT GetInfo(DspUnit* unit, char* name, unsigned* version, int* channels, int* width, int* height)
{
    // name receives up to 32 bytes, terminated.
    if (name != nullptr)
    {
        std::memcpy(name, unit->description.name, sizeof(unit->description.name));
        name[sizeof(unit->description.name) - 1] = '\0';
    }
    if (version != nullptr)
        *version = unit->description.version;
    if (channels != nullptr)
        *channels = unit->description.channels;
    if (width != nullptr)
        *width = 0;
    if (height != nullptr)
        *height = 0;
    return FMOD_OK;
}
} // namespace
} // namespace zsound

using namespace zsound;

// ZSOUND_CALL returns from the method itself, so it forms the whole body; an injected failure
// returns before the unit is touched.
FMOD_RESULT FMOD::DSP::release() { ZSOUND_CALL("DSP::release", ReleaseUnit(Impl(this))); }
FMOD_RESULT FMOD::DSP::addInput(DSP* target, DSPConnection** connection)
{
    ZSOUND_CALL("DSP::addInput", AddInput(Impl(this), target, connection));
}
// Only cuts links. Unlike remove(), it does not join the neighbours to each other.
FMOD_RESULT FMOD::DSP::disconnectAll(bool inputs, bool outputs)
{
    ZSOUND_CALL("DSP::disconnectAll", DisconnectAllLocked(Impl(this), inputs, outputs));
}
// Takes the unit out of its chain but keeps it alive, so it can be connected again.
FMOD_RESULT FMOD::DSP::remove() { ZSOUND_CALL("DSP::remove", RemoveUnit(Impl(this))); }
FMOD_RESULT FMOD::DSP::getNumInputs(int* numinputs) { ZSOUND_CALL("DSP::getNumInputs", CountLinks(Impl(this), true, numinputs)); }
FMOD_RESULT FMOD::DSP::getNumOutputs(int* numoutputs)
{
    ZSOUND_CALL("DSP::getNumOutputs", CountLinks(Impl(this), false, numoutputs));
}
FMOD_RESULT FMOD::DSP::getInput(int index, DSP** input, DSPConnection** inputconnection)
{
    ZSOUND_CALL("DSP::getInput", GetLink(Impl(this), true, index, input, inputconnection));
}
FMOD_RESULT FMOD::DSP::getOutput(int index, DSP** output, DSPConnection** outputconnection)
{
    ZSOUND_CALL("DSP::getOutput", GetLink(Impl(this), false, index, output, outputconnection));
}
FMOD_RESULT FMOD::DSP::setActive(bool active)
{
    ZSOUND_ENTER("DSP::setActive");
    // Stored without graphMutex; the mixer picks it up when it next processes the unit.
    Impl(this)->active.store(active, std::memory_order_relaxed);
    return FMOD_OK;
}
FMOD_RESULT FMOD::DSP::getActive(bool* active)
{
    ZSOUND_CALL("DSP::getActive", Store(active, Impl(this)->active.load(std::memory_order_relaxed)));
}
FMOD_RESULT FMOD::DSP::setBypass(bool bypass)
{
    ZSOUND_ENTER("DSP::setBypass");
    // Bypass differs from inactivity: the inputs are still pulled and summed, and only the unit's
    // own effect is left out.
    Impl(this)->bypass.store(bypass, std::memory_order_relaxed);
    return FMOD_OK;
}
FMOD_RESULT FMOD::DSP::getBypass(bool* bypass)
{
    ZSOUND_CALL("DSP::getBypass", Store(bypass, Impl(this)->bypass.load(std::memory_order_relaxed)));
}
FMOD_RESULT FMOD::DSP::setParameter(int index, float value)
{
    ZSOUND_CALL("DSP::setParameter", SetParameter(Impl(this), index, value));
}
FMOD_RESULT FMOD::DSP::getParameter(int index, float* value, char* valuestr, int valuestrlen)
{
    ZSOUND_CALL("DSP::getParameter", GetParameter(Impl(this), index, value, valuestr, valuestrlen));
}
FMOD_RESULT FMOD::DSP::getInfo(char* name, unsigned int* version, int* channels, int* configwidth, int* configheight)
{
    ZSOUND_CALL("DSP::getInfo", GetInfo(Impl(this), name, version, channels, configwidth, configheight));
}
FMOD_RESULT FMOD::DSP::setUserData(void* userdata)
{
    ZSOUND_ENTER("DSP::setUserData");
    // Atomic because callbacks on the mixer thread may read the pointer while it is being
    // replaced.
    Impl(this)->userData.store(userdata, std::memory_order_relaxed);
    return FMOD_OK;
}
FMOD_RESULT FMOD::DSP::getUserData(void** userdata)
{
    ZSOUND_CALL("DSP::getUserData", Store(userdata, Impl(this)->userData.load(std::memory_order_relaxed)));
}

FMOD_RESULT FMOD::DSPConnection::setMix(float volume)
{
    ZSOUND_ENTER("DSPConnection::setMix");
    // The mixer reads this once per block and applies it without a ramp, so a change takes effect
    // at a block boundary.
    Impl(this)->mix.store(volume, std::memory_order_relaxed);
    return FMOD_OK;
}
FMOD_RESULT FMOD::DSPConnection::getMix(float* volume)
{
    ZSOUND_CALL("DSPConnection::getMix", Store(volume, Impl(this)->mix.load(std::memory_order_relaxed)));
}
