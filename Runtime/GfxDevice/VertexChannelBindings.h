#pragma once
// Which vertex channels a draw feeds and into which attribute slots of the program: built by the
// program that reads them (GpuProgramCreateOutput) or by the caller of immediate mode and batching,
// handed to GfxDevice::DrawBuffers. Plain record, copied and compared whole.
#include <cstdint>

#include "Runtime/GfxDevice/VertexChannelLayout.h"

struct VertexChannelBindings
{
    uint32_t targetMask;                  // attribute slots in use
    uint32_t sourceMask;                  // ShaderChannelMask of the channels in use
    int32_t targets[kShaderChannelCount]; // slot per channel, -1 when unbound

    VertexChannelBindings() { Clear(); }
    void Clear();
    // A target of -1 only marks the source as used.
    void Bind(int sourceChannel, int targetSlot);
};

// The channel index of a channel name ("VERTEX", "NORMAL", "COLOR", "TEXCOORD", "TEXCOORD1" to
// "TEXCOORD3", "TANGENT"), compared without regard to ASCII letter case; -1 for any other name.
int ShaderChannelFromName(const char* name);
