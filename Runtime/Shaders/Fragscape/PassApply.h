#pragma once
// Applying a normal pass for drawing: choosing each stage's variant for the enabled keywords,
// handing the programs with their collected parameter values to the device, and setting the
// blend, depth, raster and stencil state objects of the pass's cached key.
//
// Main thread, once per pass per draw (or per batch): after the first draw with a keyword set the
// variant choice is a cache probe per stage and the state objects a scan of the pass's few keys.
#include <cstdint>

#include "Runtime/GfxDevice/GpuProgramParameterTable.h"
#include "Runtime/Shaders/Fragscape/RuntimeShader.h"

class GfxDevice;
struct ShaderGlobalState;
struct VertexChannelBindings;

namespace Fragscape
{
// Reads program parameter values from the material's sheet, then the global sheet.
class SheetValueSource final : public GpuProgramValueSource
{
public:
    SheetValueSource(const PropertySheet* material, const ShaderGlobalState& global)
        : m_Material(material), m_Global(global)
    {
    }
    int GetVector(int32_t nameID, float out[4]) const override;
    int GetMatrix(int32_t nameID, float out[16]) const override;
    int GetTexture(int32_t nameID, int32_t dimension, TextureID& texture, int32_t& samplerState) const override;
    int GetBuffer(int32_t nameID, int32_t& bufferID) const override;

private:
    const PropertySheet* m_Material;
    const ShaderGlobalState& m_Global;
};

// Render loops that drive the stencil buffer themselves clear this while they draw; passes then
// only contribute their reference value.
extern bool g_ShaderPassStencilEnabled;

// The variant of every stage (null for stages without a program). A variant whose GPU program fails
// restarts the choice (at most ten times), so that all stages agree; restarted tells whether one did.
// False when some stage has no usable variant, the pass turned out unusable, or a GLSL program (which
// holds both stages) has no vertex variant to go with it: the caller draws with the error shader.
bool SelectPassPrograms(RuntimePass& pass, const ShaderKeywordSet& keywords, ProgramVariant* out[kProgramSlotCount],
                        bool* restarted = nullptr);

// The key of the current values of the listed properties; 0 for an empty list.
int32_t ComputeStatePropertyHash(const ParserList<int32_t>& properties, const PropertySheet* material,
                                 const ShaderGlobalState& global);

// The key of the values the pass's programs would receive for these keywords: the pass, the keyword
// set and each stage's collected parameter values. Shadow rendering sorts and batches casters by it.
uint32_t ComputeParameterHash(RuntimePass& pass, const ShaderKeywordSet& keywords, const PropertySheet* material,
                              const ShaderGlobalState& global);

// Makes every pass of every subshader ready to apply its render state for key (a material's key), so
// that drawing only looks the state objects up. device may be null (descriptions only).
void PrepareRenderStates(RuntimeShader& shader, int32_t key, const PropertySheet* material,
                         const ShaderGlobalState& global, GfxDevice* device);

struct PassApplyResult
{
    // The vertex variant's channel bindings; null without a vertex program.
    const VertexChannelBindings* channels = nullptr;
    // False when the pass's programs could not serve the keywords (nothing was bound).
    bool programsBound = false;
    // A variant failed while choosing, so the choice was made again: the shader is checked again
    // after the frame rather than replaced outright.
    bool restarted = false;
};

// Binds the pass's programs and state on device. key selects the cached state objects (a material's
// prepared key, 0 for the global values); a pass whose state reads undeclared properties computes its
// own key per draw.
PassApplyResult ApplyPassState(RuntimePass& pass, int32_t key, const PropertySheet* material,
                               const ShaderGlobalState& global, GfxDevice& device);
} // namespace Fragscape
