/*
 * Chooses the function table through which a display surface is built, presented and freed, one
 * table for GLES and one for Metal. A table set by OverrideDisplaySurfaceFunctions takes
 * precedence over the built-in one for its API.
 */
#include "Classes/Zentu/DisplaySurface.h"

#include "Classes/Zentu/GlesHelper.h"
#include "Classes/Zentu/MetalHelper.h"

namespace
{
bool HasScreenBufferGLES(const ZentuDisplaySurfaceBase* surface)
{
    // The downcast is unchecked: it holds only because this function sits in the GLES table, so
    // the record must be a GLES one.
    return static_cast<const ZentuDisplaySurfaceGLES*>(surface)->screenFramebuffer != 0;
}

bool HasScreenBufferMTL(const ZentuDisplaySurfaceBase* surface)
{
    return static_cast<const ZentuDisplaySurfaceMTL*>(surface)->drawableTexture != nullptr;
}

bool IsSetUpMTL(const ZentuDisplaySurfaceBase* surface)
{
    return static_cast<const ZentuDisplaySurfaceMTL*>(surface)->layer != nullptr;
}

void NoDisplayFrameStep(ZentuDisplaySurfaceBase*)
{
    // Begin and end of a GLES display's frame: its framebuffers live from one rebuild to the next.
}

// Entries are positional and must follow the field order of DisplaySurfaceFunctions. The last two
// slots share one test, since a GLES screen framebuffer answers both questions.
const DisplaySurfaceFunctions kGLESDisplayFunctions = {
    &BuildScreenBufferGLES, &ReleaseScreenBufferGLES, &BuildTargetBuffersGLES, &ReleaseTargetBuffersGLES,
    &BuildDepthBufferGLES,  &ReleaseDepthBufferGLES,  &WrapEngineBuffersGLES,  &ReleaseEngineBuffersGLES,
    &NoDisplayFrameStep,    &NoDisplayFrameStep,      &PreparePresentGLES,     &PresentScreenGLES,
    &HasScreenBufferGLES,   &HasScreenBufferGLES,
};

const DisplaySurfaceFunctions kMetalDisplayFunctions = {
    &BuildScreenBufferMTL,  &ReleaseScreenBufferMTL,
    &BuildTargetBuffersMTL, &ReleaseTargetBuffersMTL,
    &BuildDepthBufferMTL,   &ReleaseDepthBufferMTL,
    &WrapEngineBuffersMTL,  &ReleaseEngineBuffersMTL,
    &BeginDisplayFrameMTL,  &EndDisplayFrameMTL,
    &PreparePresentMTL,     &PresentScreenMTL,
    &HasScreenBufferMTL,    &IsSetUpMTL,
};

const DisplaySurfaceFunctions* s_GLESOverride;
const DisplaySurfaceFunctions* s_MetalOverride;
} // namespace

const DisplaySurfaceFunctions& GetDisplaySurfaceFunctions(int32_t api)
{
    // Any value other than apiMetal (4) selects GLES, so 2 and 3 share a table.
    if (api == apiMetal)
        return s_MetalOverride != nullptr ? *s_MetalOverride : kMetalDisplayFunctions;
    return s_GLESOverride != nullptr ? *s_GLESOverride : kGLESDisplayFunctions;
}

// Keeps the pointer, not a copy, so the table must outlive the override.
void OverrideDisplaySurfaceFunctions(int32_t api, const DisplaySurfaceFunctions* functions)
{
    (api == apiMetal ? s_MetalOverride : s_GLESOverride) = functions;
}
