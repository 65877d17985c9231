#pragma once
// TextRenderingModule: the text module as the core reaches it (ITextRendering), and its hooks into
// the engine, installed by InitializeTextRenderingModule and removed by CleanupTextRenderingModule:
//   - the player loop's per-frame text slot evicts text meshes unused for more than 5 frames;
//   - a loaded scene's integration and the device's release list flush the text-mesh cache;
//   - the device's recreate list rebuilds every dynamic font texture (its only copy was on the device).
// Registered by RegisterTextModule with the start-up callbacks; main thread only.
#include "Runtime/Player/ITextRendering.h"

class TextRenderingModule : public ITextRendering
{
public:
    // Engine shutdown, before the remaining objects go: the cached text meshes are deleted.
    void Cleanup() override;
};

void InitializeTextRenderingModule();
void CleanupTextRenderingModule();
