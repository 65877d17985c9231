// Fuzz target: a shader text in the shader description language, as a shader asset hands it to the
// parse. The first byte chooses the renderer whose sub-programs are kept; the rest is the text. A
// parsed shader is walked as the build walks it. The name registries the parse fills (tags,
// keywords, property names) start over for every input, so a long run holds no more memory than one
// input needs.
#include <cstdint>
#include <cstring>
#include <string>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Core/Utilities/StartupCallbacks.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Fragscape/ShaderParser.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Tests/Fuzz/FuzzSupport.h"
#include "Tests/Runtime/Shaders/Fragscape/RepresentativeShader.h"

namespace
{
size_t s_Sink = 0;

void Walk(const Fragscape::ParserShader& shader)
{
    size_t count = shader.properties.size() + shader.dependencies.size();
    for (const auto& subShader : shader.subShaders)
    {
        count += subShader->tags.size();
        for (const auto& base : subShader->passes)
        {
            if (base->kind != Fragscape::kParserPassNormal)
                continue;
            const auto& pass = static_cast<const Fragscape::ParserPass&>(*base);
            count += pass.textureStages.size() + pass.state.tags.size();
            for (const auto& program : pass.programs)
                if (program != nullptr)
                    for (const auto& sub : program->subPrograms)
                        count += sub->text.size() + sub->vectorParams.size() + sub->textureParams.size();
        }
    }
    s_Sink += count;
}
} // namespace

extern "C" size_t ZentuFuzzBuiltinSeed(const uint8_t** data)
{
    static std::string seed = std::string(1, '\x0B') + kRepresentativeShader;
    *data = reinterpret_cast<const uint8_t*>(seed.data());
    return seed.size();
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    CaptureMainThreadID();
    MemoryThreadInitialize();
    RunInitCallbacksInOrder();
    SilenceEngineLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    ShaderParseTarget target;
    switch (data[0] % 3)
    {
    case 0:
        target.renderer = kGfxRendererMetal;
        break;
    case 1:
        target.renderer = kGfxRendererNone;
        break;
    default:
        target.renderer = kGfxRendererOpenGLES3;
        target.platformNames.names[0] = "gles ";
        target.platformNames.names[1] = "gles3 ";
        target.platformNames.count = 2;
        break;
    }
    ShaderErrors errors;
    std::unique_ptr<Fragscape::ParserShader> shader =
        ParseShaderText(reinterpret_cast<const char*>(data) + 1, size - 1, target, errors);
    if (shader != nullptr)
        Walk(*shader);
    s_Sink += errors.size();
    shader.reset();

    DestroyShaderTags();
    RegisterBuiltinShaderTags();
    ShaderKeywordRegistry::Cleanup();
    ShaderKeywordRegistry::Initialize();
    PropertyNameRegistry::Cleanup();
    PropertyNameRegistry::Initialize();
    return 0;
}
