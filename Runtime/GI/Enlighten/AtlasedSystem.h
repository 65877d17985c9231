#pragma once
// The engine's GI system: the kit's CPU system whose outputs are not buffers of their own but windows
// into the atlas textures that several systems share, each system at its offset in the atlas. The
// update manager creates one for every system the runtime adds.
#include "Platform/GlobalIllumination/EnlightenSystem.h"

struct AtlasTextureSet;

class AtlasedSystem : public Enlighten::CpuSystem
{
public:
    AtlasedSystem() = default;
    // Every output still pointing into the atlas gives back its use of the atlas set.
    ~AtlasedSystem() override;

    void AllocateOutput(int index) override;
    void* GetOutputPointer(int index) const override { return m_OutputPointers[index]; }
    int32_t GetOutputPitch(int index) const override { return m_OutputPitches[index]; }
    void SetOutputUpdated(int index, bool updated) override { m_OutputUpdated[index] = updated; }
    // Marks the atlas textures the updated outputs wrote into: output 1 its own, the others output 0's.
    void CommitUpdatedOutputs() override;

    AtlasTextureSet* GetAtlasTextureSet() const { return m_AtlasTextureSet; }

private:
    AtlasTextureSet* m_AtlasTextureSet = nullptr;
    void* m_OutputPointers[Enlighten::kOutputCount] = {};
    int32_t m_OutputPitches[Enlighten::kOutputCount] = {};
};

// The update manager's system factory while the runtime exists.
Enlighten::CpuSystem* CreateAtlasedSystem();
