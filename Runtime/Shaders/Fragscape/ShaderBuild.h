#pragma once
// Building the runtime shader (RuntimeShader.h) from a parsed shader text: the default property sheet,
// the passes with their GPU programs and variants, UsePass references resolved into shared passes of
// other shaders, grab passes, fallback and dependency links. On the way it drops what the running
// device cannot do (deferred passes without deferred shading, variants that need native shadow
// samplers, program texts the device cannot use, unsupported passes and subshaders).
//
// Main thread. Building may parse other shaders found by name (through the finder), but only after
// the current parse has ended, which the parse's globals allow.
#include <cstddef>
#include <memory>

#include "Runtime/Shaders/Fragscape/ParserRecords.h"
#include "Runtime/Shaders/Fragscape/RuntimeShader.h"
#include "Runtime/Shaders/Fragscape/ShaderErrors.h"
#include "Runtime/Shaders/Fragscape/ShaderParser.h"

class GfxDevice;

namespace Fragscape
{
// What a build needs from its surroundings.
struct ShaderBuildContext
{
    // Finds other shaders by name for UsePass, Fallback and Dependency.
    ShaderFinder finder;
    // Makes the GPU programs; null builds the structure without any (no rendering).
    GfxDevice* device = nullptr;
    // Where the built shader's text comes from: a shader of a file, or one made at run time from a
    // string; only the "not supported" warning tells them apart.
    bool persistent = true;
};

// Parses and builds. parsed receives the parse (for the caller to destroy), also when the result is
// null. The result is null after parse errors or when the build left no subshader; the latter adds a
// warning unless the text said "Fallback Off". A text that declares no SubShader at all builds the
// empty runtime shader instead, so that its owner can report that it has none.
std::unique_ptr<RuntimeShader> ParseAndBuildShader(const char* text, size_t length, const ShaderParseTarget& target,
                                                   const ShaderBuildContext& context, ShaderErrors& errors,
                                                   std::unique_ptr<ParserShader>& parsed);

// The build of one parsed shader; errors receives its warnings and errors.
std::unique_ptr<RuntimeShader> CreateRuntimeShader(const ParserShader& parsed, const ShaderBuildContext& context,
                                                   ShaderErrors& errors);
// Null when a UsePass of the subshader found no pass (the whole subshader is then dropped).
RuntimeSubShader* CreateRuntimeSubShader(const ParserSubShader& parsed, const ShaderBuildContext& context,
                                         ShaderErrors& errors);
// Null for a deferred pass on a device without deferred shading.
RuntimePass* CreateRuntimePass(const ParserPass& parsed, const ShaderBuildContext& context);
RuntimePass* CreateRuntimeGrabPass(const ParserGrabPass& parsed);
// A program with one variant per sub-program the device can use; the first variant's GPU program is
// created at once. The properties its parameters read are added to used (when given). The caller
// owns the creation reference.
Program* CreateProgramFromParse(const ParserProgram& parsed, int32_t stage, int32_t gpuProgramID,
                                const ShaderBuildContext& context, GpuProgramNameCollection* used = nullptr);
// Appends every pass of subShader named exactly name, with one reference each.
void FindPassesByName(const RuntimeSubShader& subShader, const EngineString& name, ParserList<RuntimePass*>& found);
} // namespace Fragscape
