// Scanning and parsing a shader text of about 100 KB into parser records (the GL compile is not
// part of it), beside the peer: rapidjson reading a JSON document that carries the same shader
// (properties, subshaders, passes with their state, programs with their texts and parameters) into
// its DOM. Both are text readers that build a tree; the JSON twin is generated from the same loop,
// so its size and its count of values match the shader text's. Throughput is bytes per second of
// the input each reads.
//
// Two texts: "typical", where program texts (long quoted strings) make up most of the bytes, as in
// compiled shader assets; and "dense", with no program texts, only commands, parameters and tags.
#include <benchmark/benchmark.h>

#include <rapidjson/document.h>

#include <string>

#include "Runtime/Shaders/Fragscape/ShaderParser.h"

namespace
{
struct ShaderTexts
{
    std::string shader;
    std::string json;
};

// Appends to both texts in step; programText empty leaves the program texts out.
ShaderTexts MakeTexts(size_t targetBytes, bool withProgramTexts)
{
    ShaderTexts t;
    std::string programText;
    if (withProgramTexts)
        for (int line = 0; line < 24; ++line)
            programText += "uniform highp vec4 _Param" + std::to_string(line) + "; // value of line " +
                           std::to_string(line) + " of the program\n";
    t.shader = "Shader \"Bench/Generated\" {\nProperties {\n";
    t.json = "{\"name\":\"Bench/Generated\",\"properties\":[\n";
    for (int i = 0; i < 20; ++i)
    {
        std::string n = std::to_string(i);
        t.shader += "  [HDR] _Color" + n + " (\"Colour " + n + "\", Color) = (1, 0.5, 0.25, 1)\n";
        t.shader += "  _Tex" + n + " (\"Texture " + n + "\", 2D) = \"white\" {}\n";
        t.json += std::string(i ? "," : "") + "{\"attributes\":[\"HDR\"],\"name\":\"_Color" + n +
                  "\",\"description\":\"Colour " + n + "\",\"type\":\"Color\",\"default\":[1,0.5,0.25,1]},\n";
        t.json += "{\"name\":\"_Tex" + n + "\",\"description\":\"Texture " + n +
                  "\",\"type\":\"2D\",\"default\":\"white\",\"options\":{}}\n";
    }
    t.shader += "}\n";
    t.json += "],\"subShaders\":[\n";
    for (int s = 0; t.shader.size() < targetBytes; ++s)
    {
        t.shader += "SubShader {\nTags { \"Queue\"=\"Transparent+" + std::to_string(s) +
                    "\" \"RenderType\"=\"Transparent\" }\nLOD " + std::to_string(100 + s) + "\n";
        t.json += std::string(s ? "," : "") + "{\"tags\":{\"Queue\":\"Transparent+" + std::to_string(s) +
                  "\",\"RenderType\":\"Transparent\"},\"lod\":" + std::to_string(100 + s) + ",\"passes\":[\n";
        for (int p = 0; p < 3; ++p)
        {
            t.shader += "Pass {\nName \"Pass" + std::to_string(p) +
                        "\"\nTags { \"LightMode\"=\"ForwardBase\" }\n"
                        "ZTest LEqual ZWrite Off Cull Back Blend SrcAlpha OneMinusSrcAlpha ColorMask RGB\n"
                        "Stencil { Ref [_Ref] Comp Always Pass Replace }\nOffset -1, -1\n";
            t.json += std::string(p ? "," : "") + "{\"name\":\"Pass" + std::to_string(p) +
                      "\",\"tags\":{\"LightMode\":\"ForwardBase\"},\"state\":{\"ZTest\":\"LEqual\","
                      "\"ZWrite\":\"Off\",\"Cull\":\"Back\",\"Blend\":[\"SrcAlpha\",\"OneMinusSrcAlpha\"],"
                      "\"ColorMask\":\"RGB\",\"Stencil\":{\"Ref\":\"[_Ref]\",\"Comp\":\"Always\",\"Pass\":"
                      "\"Replace\"},\"Offset\":[-1,-1]},\"programs\":{\n";
            const char* stages[] = {"vp", "fp"};
            for (int stage = 0; stage < 2; ++stage)
            {
                t.shader += std::string("Program \"") + stages[stage] + "\" {\n";
                t.json += std::string(stage ? "," : "") + "\"" + stages[stage] + "\":[\n";
                const char* platforms[] = {"gles3 ", "glcore "};
                for (int platform = 0; platform < 2; ++platform)
                {
                    t.shader += std::string("SubProgram \"") + platforms[platform] +
                                "\" {\nKeywords { \"DIRECTIONAL\" \"SHADOWS_OFF\" }\n\"!!GLES3\n" + programText +
                                "\"\nVector 0 [_Color0]\nVector 1 [_Tex0_ST]\nMatrix 4 [_Object2World]\n"
                                "Float 8 [_Cutoff]\nSetTexture 0 [_Tex0] 2D 0\n}\n";
                    std::string escaped;
                    for (char c : programText)
                        escaped += c == '\n' ? std::string("\\n") : std::string(1, c);
                    t.json += std::string(platform ? "," : "") + "{\"platform\":\"" + platforms[platform] +
                              "\",\"keywords\":[\"DIRECTIONAL\",\"SHADOWS_OFF\"],\"text\":\"!!GLES3\\n" + escaped +
                              "\",\"params\":[{\"vector\":0,\"name\":\"_Color0\"},{\"vector\":1,\"name\":"
                              "\"_Tex0_ST\"},{\"matrix\":4,\"name\":\"_Object2World\"},{\"float\":8,\"name\":"
                              "\"_Cutoff\"},{\"texture\":0,\"name\":\"_Tex0\",\"dim\":\"2D\",\"sampler\":0}]}\n";
                }
                t.shader += "}\n";
                t.json += "]\n";
            }
            t.shader += "}\n";
            t.json += "}}\n";
        }
        t.shader += "}\n";
        t.json += "]}\n";
    }
    t.shader += "Fallback \"Diffuse\"\n}\n";
    t.json += "],\"fallback\":\"Diffuse\"}\n";
    return t;
}

const ShaderTexts& Texts(bool typical)
{
    static const ShaderTexts typicalTexts = MakeTexts(100 * 1024, true);
    static const ShaderTexts denseTexts = MakeTexts(100 * 1024, false);
    return typical ? typicalTexts : denseTexts;
}

void BM_ParseShaderText(benchmark::State& state)
{
    const std::string& text = Texts(state.range(0) != 0).shader;
    ShaderParseTarget target;
    target.renderer = kGfxRendererOpenGLES3;
    target.platformNames.names[0] = "gles3 ";
    target.platformNames.count = 1;
    for (auto _ : state)
    {
        ShaderErrors errors;
        std::unique_ptr<Fragscape::ParserShader> shader = ParseShaderText(text.data(), text.size(), target, errors);
        if (shader == nullptr || !errors.empty())
            state.SkipWithError("the generated shader did not parse cleanly");
        benchmark::DoNotOptimize(shader.get());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["kB"] = double(text.size()) / 1024.0;
}
BENCHMARK(BM_ParseShaderText)->ArgName("typical")->Arg(1)->Arg(0);

void BM_Peer_RapidJsonDom(benchmark::State& state)
{
    const std::string& text = Texts(state.range(0) != 0).json;
    for (auto _ : state)
    {
        rapidjson::Document document;
        document.Parse(text.data(), text.size());
        if (document.HasParseError())
            state.SkipWithError("the generated JSON did not parse");
        benchmark::DoNotOptimize(document.MemberCount());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["kB"] = double(text.size()) / 1024.0;
}
BENCHMARK(BM_Peer_RapidJsonDom)->ArgName("typical")->Arg(1)->Arg(0);
} // namespace
