/*
 * Turns program source text into a backend's program by matching its leading type header against
 * one table. CreateGpuProgramFromSource finds the row, asks it whether the real device's renderer,
 * level and capabilities can run the type, then passes the text to the builder registered for that
 * backend. IsGpuProgramTypeUnsupported asks the same rows without building anything. A builder
 * must be registered before the first source of its kind, or creation yields null.
 * ExtractIfdefBlocks is separate text splitting and shares no state with the rest.
 */
#include "Runtime/GfxDevice/GpuProgramCreation.h"

#include <cstdio>
#include <cstring>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParameterTable.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/VertexChannelBindings.h"

GpuProgramCreateOutput::~GpuProgramCreateOutput()
{
    // Frees what GetParams and GetChannels made, under the kMemShader label they allocated with;
    // references obtained from them end here.
    ZentuDelete(params, kMemShader);
    ZentuDelete(channels, kMemShader);
}

GpuProgramParameterTable& GpuProgramCreateOutput::GetParams()
{
    // Made on first use, so later calls return the same table and a program that asks for none
    // leaves the pointer null.
    if (params == nullptr)
        params = ZentuNew<GpuProgramParameterTable>(kMemShader);
    return *params;
}

VertexChannelBindings& GpuProgramCreateOutput::GetChannels()
{
    if (channels == nullptr)
        channels = ZentuNew<VertexChannelBindings>(kMemShader);
    return *channels;
}

namespace
{
// Null until a backend registers; creation checks for that before calling.
GpuProgramBuilder s_GLSLBuilder;
GpuProgramBuilder s_MetalBuilder;

enum ProgramBackend
{
    kBackendNone,
    kBackendGLSL,
    kBackendMetal,
    kBackendUnknown
};

// One known type header. The runs test is kept apart from the backend so that support can be asked
// without creating a program.
struct ProgramHeader
{
    const char* prefix;
    ProgramBackend backend;
    bool (*runs)(GfxRenderer renderer, int level, const GraphicsCaps& caps);
};

bool IsOpenGL(GfxRenderer renderer)
{
    return renderer == kGfxRendererOpenGLES2 || renderer == kGfxRendererOpenGLES3 || renderer == kGfxRendererOpenGLCore;
}

bool Never(GfxRenderer, int, const GraphicsCaps&)
{
    return false;
}

// Levels: 1 ES 2.0, 2 ES 3.0, 3 ES 3.1, 4 ES 3.1 with the extension pack, 6 to 13 desktop core.
const ProgramHeader kHeaders[] = {
    {"!!GLSL", kBackendNone, Never},
    {"!!GLES31AEP", kBackendGLSL,
     [](GfxRenderer r, int level, const GraphicsCaps& caps)
     { return IsOpenGL(r) && (level == 4 || caps.allowsGLES31Programs); }},
    {"!!GLES31", kBackendGLSL,
     [](GfxRenderer r, int level, const GraphicsCaps& caps)
     { return IsOpenGL(r) && (level == 3 || level == 4 || caps.allowsGLES31Programs); }},
    {"!!GLES3", kBackendGLSL,
     [](GfxRenderer r, int level, const GraphicsCaps& caps)
     { return IsOpenGL(r) && ((level >= 2 && level <= 4) || caps.allowsGLES3Programs); }},
    {"!!GLES", kBackendGLSL,
     [](GfxRenderer r, int level, const GraphicsCaps& caps)
     { return IsOpenGL(r) && ((level >= 1 && level <= 4) || caps.allowsGLES2Programs); }},
    {"!!GL3x", kBackendGLSL,
     [](GfxRenderer r, int level, const GraphicsCaps&) { return IsOpenGL(r) && level >= 6 && level <= 13; }},
    {"!!GL4x", kBackendGLSL,
     [](GfxRenderer r, int level, const GraphicsCaps&) { return IsOpenGL(r) && level >= 11 && level <= 13; }},
    {"vs_2_0", kBackendNone, Never},
    {"vs_3_0", kBackendNone, Never},
    {"ps_2_0", kBackendNone, Never},
    {"ps_3_0", kBackendNone, Never},
    {"vs_4_0_level_9", kBackendNone, Never},
    {"ps_4_0_level_9", kBackendNone, Never},
    {"vs_dx11", kBackendNone, Never},
    {"vs_4_0", kBackendNone, Never},
    {"vs_5_0", kBackendNone, Never},
    {"ps_dx11", kBackendNone, Never},
    {"ps_4_0", kBackendNone, Never},
    {"ps_5_0", kBackendNone, Never},
    {"gs_4_0", kBackendNone, Never},
    {"gs_5_0", kBackendNone, Never},
    {"hs_5_0", kBackendNone, Never},
    {"ds_5_0", kBackendNone, Never},
    {"agal_vs", kBackendNone, Never},
    {"agal_ps", kBackendNone, Never},
    {"metal_vs", kBackendMetal, [](GfxRenderer r, int, const GraphicsCaps&) { return r == kGfxRendererMetal; }},
    {"metal_fs", kBackendMetal, [](GfxRenderer r, int, const GraphicsCaps&) { return r == kGfxRendererMetal; }},
};

// Old program types that no renderer of this engine runs but that are not in the table above.
const char* const kRetiredHeaders[] = {"!!ARBvp1.0", "3.0-!!ARBvp1.0", "!!ARBfp1.0", "3.0-!!ARBfp1.0"};

// The first matching row wins, so a longer header must stand before its own prefix: "!!GLES31AEP",
// "!!GLES31", "!!GLES3", "!!GLES". With "!!GLES" first, a "!!GLES3" source would be judged by the
// wrong rule and reach the builder with a stray "3" in front.
const ProgramHeader* FindHeader(const char* source)
{
    for (const ProgramHeader& header : kHeaders)
        if (StartsWith(source, header.prefix))
            return &header;
    return nullptr;
}

GfxRenderer CurrentRenderer()
{
    // Without a real device the renderer is kGfxRendererNone and the level 0, which fails the test
    // of each row.
    GfxDevice* device = PeekRealGfxDevice();
    return device != nullptr ? device->GetRenderer() : kGfxRendererNone;
}

int CurrentLevel()
{
    GfxDevice* device = PeekRealGfxDevice();
    return device != nullptr ? device->GetRendererLevel() : 0;
}
} // namespace

void SetGLSLProgramBuilder(GpuProgramBuilder builder)
{
    s_GLSLBuilder = builder;
}

void SetMetalProgramBuilder(GpuProgramBuilder builder)
{
    s_MetalBuilder = builder;
}

GpuProgram* CreateGpuProgramFromSource(const char* source, GpuProgramCreateOutput& output)
{
    if (source == nullptr)
        source = "";
    if (const ProgramHeader* header = FindHeader(source))
    {
        // A known type that this renderer cannot run gives null without a message, unlike the
        // cases further down.
        if (!header->runs(CurrentRenderer(), CurrentLevel(), GetGraphicsCaps()))
            return nullptr;
        // The GLSL builder gets the text behind the header. The Metal builder gets the whole
        // source, where the header still tells "metal_vs" from "metal_fs".
        if (header->backend == kBackendGLSL)
            return s_GLSLBuilder != nullptr ? s_GLSLBuilder(source + std::strlen(header->prefix), output) : nullptr;
        if (header->backend == kBackendMetal)
            return s_MetalBuilder != nullptr ? s_MetalBuilder(source, output) : nullptr;
        return nullptr;
    }
    // Compares the whole string, so "!!error" followed by more text falls through to the general
    // message below.
    if (std::strcmp(source, "!!error") == 0)
    {
        PrintToConsole("Shader had programs with errors, disabling subshader\n");
        return nullptr;
    }
    if (source[0] == '\0')
    {
        ErrorString("GpuProgram creation error: empty shader string");
        return nullptr;
    }
    // Eleven zeroed bytes with at most ten copied keep the terminator, which strncpy does not
    // write for a longer source.
    char start[11] = {};
    std::strncpy(start, source, 10);
    char message[200];
    std::snprintf(message, sizeof(message),
                  "Failed to create a shader variant (starts with '%s'). You probably have precompiled shader asset "
                  "from an old Zentu version.",
                  start);
    ErrorString(message);
    return nullptr;
}

bool IsGpuProgramTypeUnsupported(const char* source)
{
    GfxRenderer renderer = CurrentRenderer();
    // With no renderer each row's test would fail and each known type would look unsupported, so
    // the answer is false instead.
    if (renderer == kGfxRendererNone || source == nullptr)
        return false;
    if (const ProgramHeader* header = FindHeader(source))
        return !header->runs(renderer, CurrentLevel(), GetGraphicsCaps());
    // These headers have no table row, so creating such a program logs the general failure, while
    // here they simply count as unsupported.
    for (const char* retired : kRetiredHeaders)
        if (StartsWith(source, retired))
            return true;
    // Unknown, empty and "!!error" sources are not called unsupported; CreateGpuProgramFromSource
    // is what reports them.
    return false;
}

namespace
{
bool IsDirectiveSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Position of the "#endif" that closes the block whose body starts at from, or npos.
size_t FindMatchingEndif(const std::string& text, size_t from)
{
    // The block's own "#ifdef" counts as the first level. For a body "#if A #endif #endif" the
    // depth goes 1, 2, 1, 0 and the second "#endif" is returned.
    int depth = 1;
    size_t position = from;
    for (;;)
    {
        size_t endif = text.find("#endif", position);
        if (endif == std::string::npos)
            return endif;
        // Finds "#ifdef" and "#ifndef" as well, since both begin with "#if"; "#endif" does not
        // contain it.
        size_t nestedIf = text.find("#if", position);
        if (nestedIf != std::string::npos && nestedIf < endif)
        {
            ++depth;
            position = nestedIf + 3;
            continue;
        }
        if (--depth == 0)
            return endif;
        position = endif + 6;
    }
}
} // namespace

std::string ExtractIfdefBlocks(const char* keyword, const char* source, std::string* remainder)
{
    // Neither the keyword nor the source may be null, as both are made into strings unchecked.
    const std::string text = source;
    const std::string directive = std::string("#ifdef ") + keyword;
    std::string blocks;
    size_t searchFrom = 0;
    size_t previousEnd = 0;
    bool found = false;
    for (;;)
    {
        size_t at = text.find(directive, searchFrom);
        if (at == std::string::npos)
            break;
        size_t bodyStart = at + directive.size();
        // Keeps the keyword FOO from matching "#ifdef FOOBAR". The rejected text stays in the
        // remainder because previousEnd does not move.
        if (bodyStart >= text.size() || !IsDirectiveSpace(text[bodyStart]))
        {
            searchFrom = at + 1;
            continue;
        }
        size_t endif = FindMatchingEndif(text, bodyStart);
        if (endif == std::string::npos)
            break; // an unclosed block is not a block: the rest stays in the remainder
        // The body keeps the white space after the keyword. For keyword A, "x #ifdef A y #endif z"
        // adds " y " to the blocks and leaves "x " and " z" for the remainder.
        blocks.append(text, bodyStart, endif - bodyStart);
        if (remainder != nullptr)
            remainder->append(text, previousEnd, at - previousEnd);
        // Marks where uncopied text begins, just past the six characters of "#endif". Searching on
        // from there means a block for the same keyword nested in this one is not extracted a
        // second time.
        previousEnd = endif + 6;
        searchFrom = previousEnd;
        found = true;
    }
    // The remainder is appended to and not cleared, so text already in the caller's string stays
    // in front.
    if (remainder != nullptr)
    {
        if (found)
            remainder->append(text, previousEnd, std::string::npos);
        else
            remainder->append(text);
    }
    return blocks;
}
