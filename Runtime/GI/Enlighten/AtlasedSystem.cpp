/*
 * Connects a kit system's outputs to atlas memory handed out by the runtime manager.
 * AllocateOutput takes one use of the atlas set for a non-null output, the destructor gives the
 * uses back, and CommitUpdatedOutputs turns the per-output flags into dirty marks that the
 * manager's upload reads.
 */
#include "Runtime/GI/Enlighten/AtlasedSystem.h"

#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"

AtlasedSystem::~AtlasedSystem()
{
    for (int i = 0; i < Enlighten::kOutputCount; ++i)
        if (m_OutputPointers[i] != nullptr && m_AtlasTextureSet != nullptr)
            m_AtlasTextureSet->useCount.fetch_sub(1);
}

void AtlasedSystem::AllocateOutput(int index)
{
    EnlightenRuntimeManager* runtime = GetEnlightenRuntime();
    const Hash128 guid = ToHash128(GetGuid());
    if (runtime == nullptr)
    {
        // Without a runtime, the null pointer also keeps the destructor from giving back a use
        // that was not taken.
        m_OutputPitches[index] = 0;
        m_OutputPointers[index] = nullptr;
        return;
    }
    m_OutputPitches[index] = runtime->GetSystemOutputPitch(guid);
    AtlasTextureSet* set = m_AtlasTextureSet;
    m_OutputPointers[index] = runtime->AllocateSystemOutput(guid, index, set);
    if (m_OutputPointers[index] != nullptr)
        m_AtlasTextureSet = set;
}

void AtlasedSystem::CommitUpdatedOutputs()
{
    for (int i = 0; i < Enlighten::kOutputCount; ++i)
    {
        if (!m_OutputUpdated[i])
            continue;
        m_OutputUpdated[i] = false;
        if (m_AtlasTextureSet != nullptr)
            m_AtlasTextureSet->dirty[i == 1 ? 1 : 0] = true;
    }
}

Enlighten::CpuSystem* CreateAtlasedSystem()
{
    return Geo::GeoNew<AtlasedSystem>("AtlasedSystem");
}
