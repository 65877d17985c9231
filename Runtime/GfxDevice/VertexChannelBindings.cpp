/*
 * Fills the record of which channel feeds which slot, and turns channel names into the indices it
 * uses.
 */
#include "Runtime/GfxDevice/VertexChannelBindings.h"

#include <cstring>

void VertexChannelBindings::Clear()
{
    targetMask = 0;
    sourceMask = 0;
    for (int32_t& target : targets)
        target = -1;
}

void VertexChannelBindings::Bind(int sourceChannel, int targetSlot)
{
    if (sourceChannel < 0 || sourceChannel >= kShaderChannelCount)
        return;
    // Set before the slot is checked: Bind(2, -1) sets bit 2 (value 4) here and leaves targetMask
    // alone.
    sourceMask |= 1u << sourceChannel;
    if (targetSlot < 0 || targetSlot >= 32)
        return;
    targets[sourceChannel] = targetSlot;
    targetMask |= 1u << targetSlot;
}

int ShaderChannelFromName(const char* name)
{
    static const char* const kNames[kShaderChannelCount] = {"VERTEX",    "NORMAL",    "COLOR",     "TEXCOORD",
                                                            "TEXCOORD1", "TEXCOORD2", "TEXCOORD3", "TANGENT"};
    char upper[16];
    size_t length = std::strlen(name);
    // The longest known name has nine characters, so one that does not fit with its terminator
    // cannot match.
    if (length >= sizeof(upper))
        return -1;
    for (size_t i = 0; i <= length; ++i)
        upper[i] = (name[i] >= 'a' && name[i] <= 'z') ? char(name[i] - 'a' + 'A') : name[i];
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
        if (std::strcmp(upper, kNames[channel]) == 0)
            return channel;
    return -1;
}
