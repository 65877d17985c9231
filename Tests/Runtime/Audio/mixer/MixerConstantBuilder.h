/*
 * Turns a plain list of vectors and numbers into the pointer-linked constant that mixer code
 * reads, and hands it out through a mixer object. A test fills a MixerPlan and gives it to
 * TestMixer, whose MixerConstantBlock copies it all into its own storage during construction, so
 * the plan may be dropped afterwards. The mixer's overrides then serve that constant, an allocator
 * and a few settings. Those settings are public fields, read afresh at each call, so a test sets
 * them before the call that should see them.
 */
#pragma once
// Mixer constant data built in the test (no mixer asset exists to load it from): a description of the
// groups, effects, snapshots and exposed parameters laid out into one aligned block, and a mixer object
// over it with an allocator that counts its live blocks. Header-only: the tests and the benchmark use it.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Audio/mixer/AudioMixer.h"
#include "Runtime/Audio/mixer/AudioMixerRuntime.h"

// One entry becomes one AudioMixerGroupConstant at the same position, so a group's place in the
// plan's vector is its index in the constant.
struct MixerGroupPlan
{
    // Only the pointer is kept here, so the text has to stay alive until the block is built, which
    // copies it. It must not be null, because its length is taken with strlen.
    const char* name;
    int parent;
    uint32_t volume;
    uint32_t pitch;
    bool mute = false;
    bool solo = false;
    bool bypassEffects = false;
};

struct MixerEffectPlan
{
    int type;
    uint32_t group;
    // These three are copied unchanged into the constant's wetLevelIndex, sendTargetEffectIndex
    // and secondLevelIndex, so they hold positions, not levels. An entry that leaves them out
    // passes -1.
    int wetLevel = -1;
    int sendTarget = -1;
    int secondLevel = -1;
    bool bypass = false;
    std::vector<uint32_t> parameters = {};
};

struct MixerSnapshotPlan
{
    // Each snapshot's value count is taken from its own vector.
    std::vector<float> values;
    int transition = 0;
    std::vector<AudioMixerTransitionOverride> overrides = {};
};

struct MixerPlan
{
    std::vector<MixerGroupPlan> groups;
    std::vector<MixerEffectPlan> effects;
    std::vector<std::string> effectNames;
    uint32_t sideChainBuffers = 0;
    std::vector<MixerSnapshotPlan> snapshots;
    std::vector<uint32_t> exposed;
};

// Gives each group its own identifier by varying the first word: group 0 becomes {1, 0xA0, 0xB0,
// 0xC0} and group 1 starts with 2. Tests can call it to name a group of a built mixer, since Build
// uses the same function.
inline AudioMixerGroupIdentifier MixerGroupIdentifier(uint32_t group)
{
    return AudioMixerGroupIdentifier{{group + 1, 0xA0u, 0xB0u, 0xC0u}};
}

// The constant in one block; offset pointers stay inside it.
class MixerConstantBlock
{
public:
    // The storage gets its full 65536 bytes before Build runs and is never resized, so pointers
    // handed out by Take stay valid. It starts zero-filled, which Names relies on.
    explicit MixerConstantBlock(const MixerPlan& plan) : m_Storage(1 << 16) { Build(plan); }
    const AudioMixerConstant& Get() const { return *m_Constant; }

private:
    template <class T>
    T* Take(size_t count)
    {
        // Rounds the offset up to a multiple of 16 so that differently typed arrays can follow
        // each other: after 21 used bytes the next array starts at 32.
        m_Used = (m_Used + 15) & ~size_t(15);
        T* result = reinterpret_cast<T*>(m_Storage.data() + m_Used);
        // An empty array still reserves one element, so its address is not shared with the next
        // array.
        m_Used += sizeof(T) * (count == 0 ? 1 : count);
        return result;
    }

    // Packs the names one after another, each with its terminator, and ends the list with one more
    // zero byte. For "A" and "BC" that is 1 + 2 + 3 = 6 bytes. The last byte is not written here;
    // it is zero from the storage's initial fill.
    char* Names(const std::vector<const char*>& names)
    {
        size_t bytes = 1;
        for (const char* name : names)
            bytes += std::strlen(name) + 1;
        char* block = Take<char>(bytes);
        for (const char* name : names)
        {
            std::strcpy(block, name);
            block += std::strlen(name) + 1;
        }
        // The loop has moved block past all the names but not past the closing byte, so stepping
        // back bytes - 1 returns to the start: 5 in the example of "A" and "BC".
        return block - (bytes - 1);
    }

    void Build(const MixerPlan& plan)
    {
        // Taken first, so the constant sits at the very start of the storage.
        m_Constant = Take<AudioMixerConstant>(1);
        AudioMixerConstant& c = *m_Constant;
        c.groupCount = uint32_t(plan.groups.size());
        auto* groups = Take<AudioMixerGroupConstant>(plan.groups.size());
        auto* identifiers = Take<AudioMixerGroupIdentifier>(plan.groups.size());
        std::vector<const char*> groupNames;
        for (size_t g = 0; g < plan.groups.size(); ++g)
        {
            const MixerGroupPlan& s = plan.groups[g];
            groups[g] = AudioMixerGroupConstant{s.parent, s.volume, s.pitch, s.mute, s.solo, s.bypassEffects};
            identifiers[g] = MixerGroupIdentifier(uint32_t(g));
            groupNames.push_back(s.name);
        }
        c.groups.Set(groups);
        c.groupIdentifiers.Set(identifiers);
        c.groupNames.Set(Names(groupNames));

        c.effectCount = uint32_t(plan.effects.size());
        auto* effects = Take<AudioMixerEffectConstant>(plan.effects.size());
        for (size_t e = 0; e < plan.effects.size(); ++e)
        {
            const MixerEffectPlan& s = plan.effects[e];
            AudioMixerEffectConstant& effect = effects[e];
            effect.type = s.type;
            effect.groupIndex = s.group;
            effect.sendTargetEffectIndex = s.sendTarget;
            effect.wetLevelIndex = s.wetLevel;
            effect.secondLevelIndex = s.secondLevel;
            effect.bypass = s.bypass;
            effect.parameterCount = uint32_t(s.parameters.size());
            // The effects array is already reserved in full, so the index arrays taken inside this
            // loop land behind it and do not split it.
            uint32_t* indices = Take<uint32_t>(s.parameters.size());
            std::copy(s.parameters.begin(), s.parameters.end(), indices);
            // An empty list is stored as null with a count of 0, although Take returned an address
            // for it. Overrides and exposed parameters below follow the same rule.
            effect.parameterIndices.Set(s.parameters.empty() ? nullptr : indices);
        }
        c.effects.Set(effects);
        std::vector<const char*> effectNames;
        // These pointers lead into the plan's own strings, which is enough because Names copies
        // the text before Build returns.
        for (const std::string& name : plan.effectNames)
            effectNames.push_back(name.c_str());
        c.effectNameCount = uint32_t(effectNames.size());
        c.effectNames.Set(effectNames.empty() ? nullptr : Names(effectNames));
        c.sideChainBufferCount = plan.sideChainBuffers;

        c.snapshotCount = uint32_t(plan.snapshots.size());
        auto* snapshots = Take<AudioMixerSnapshotConstant>(plan.snapshots.size());
        for (size_t s = 0; s < plan.snapshots.size(); ++s)
        {
            const MixerSnapshotPlan& source = plan.snapshots[s];
            AudioMixerSnapshotConstant& snapshot = snapshots[s];
            snapshot.valueCount = uint32_t(source.values.size());
            float* values = Take<float>(source.values.size());
            std::copy(source.values.begin(), source.values.end(), values);
            // Unlike the optional arrays, the values pointer is set even when the count is 0.
            snapshot.values.Set(values);
            snapshot.transitionType = source.transition;
            snapshot.overrideCount = uint32_t(source.overrides.size());
            auto* overrides = Take<AudioMixerTransitionOverride>(source.overrides.size());
            std::copy(source.overrides.begin(), source.overrides.end(), overrides);
            snapshot.overrides.Set(source.overrides.empty() ? nullptr : overrides);
        }
        c.snapshots.Set(snapshots);
        c.exposedParameterCount = uint32_t(plan.exposed.size());
        uint32_t* exposed = Take<uint32_t>(plan.exposed.size());
        std::copy(plan.exposed.begin(), plan.exposed.end(), exposed);
        c.exposedParameterIndices.Set(plan.exposed.empty() ? nullptr : exposed);
    }

    std::vector<char> m_Storage;
    size_t m_Used = 0;
    AudioMixerConstant* m_Constant = nullptr;
};

// Counts the blocks it has handed out and not taken back, and every allocation made.
class CountingMixerAllocator final : public kinemot::memory::Allocator
{
public:
    void* Allocate(size_t size, size_t alignment) override
    {
        ++allocations;
        ++live;
        // std::aligned_alloc expects a size that is a multiple of the alignment, so the size is
        // rounded up: 20 bytes at alignment 16 become 32.
        return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
    }
    void Deallocate(void* block) override
    {
        --live;
        std::free(block);
    }
    int allocations = 0;
    int live = 0;
};

// Both the constant and the allocator live inside the object, so whatever the mixer hands out from
// them is valid only as long as the mixer is.
class TestMixer : public AudioMixerObject
{
public:
    explicit TestMixer(const MixerPlan& plan, const char* name = "Music") : m_Block(plan), m_Name(name) {}
    // Has to run here rather than in the base destructor: by then the allocator member is gone and
    // GetMixerAllocator no longer resolves to this class.
    ~TestMixer() override { ReleaseUnits(); }

    const AudioMixerConstant* LoadConstant() override { return hasConstant ? &m_Block.Get() : nullptr; }
    kinemot::memory::Allocator& GetMixerAllocator() override { return allocator; }
    int GetStartSnapshotIndex() const override { return startSnapshot; }
    bool GetSuspendEnabled() const override { return suspendEnabled; }
    float GetSuspendThreshold() const override { return suspendThreshold; }
    const char* GetMixerName() const override { return m_Name.c_str(); }
    const AudioMixerGroupReference* GetOutputGroup() const override { return outputGroup; }
    void OnRuntimeCreated() override { ++runtimeNotifications; }

    CountingMixerAllocator allocator;
    // Set to false to make LoadConstant return null, as if the mixer had no data.
    bool hasConstant = true;
    int startSnapshot = 0;
    bool suspendEnabled = false;
    float suspendThreshold = -80.0f;
    const AudioMixerGroupReference* outputGroup = nullptr;
    // Goes up by one with each OnRuntimeCreated call, so a test can tell a repeated notification
    // from a single one.
    int runtimeNotifications = 0;

private:
    MixerConstantBlock m_Block;
    std::string m_Name;
};
