/*
 * Turns one GLSL text holding several shader stages into a linked GL program, records its
 * uniforms, textures and uniform blocks in a parameter table, and later feeds it values from a
 * packed stream. The constructor splits the text, Build compiles the stages, binds attributes and
 * links, and Reflect then fills the table from GL queries, which need the linked program. Apply
 * walks that table to decode the stream, so the table's order is also the stream's layout. Plain
 * vector uniforms pass through a per-program cache that drops unchanged values, while block
 * members go to the device's constant buffers.
 */
#include "Runtime/GfxDevice/GLES/GlslGpuProgramGLES.h"

#include <cstring>
#include <string_view>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/GfxDevice/GLES/GLIncludes.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgramCreation.h"
#include "Runtime/GfxDevice/GpuProgramParameterTable.h"
#include "Runtime/GfxDevice/VertexChannelBindings.h"

namespace
{
// The engine's vertex attribute names: row k feeds attribute target k at the row's location.
struct AttributeRow
{
    const char* oldName;
    const char* newName;
    int location;
    // Looked up with ShaderChannelFromName when one of the row's names occurs in the source.
    const char* channel;
};
// The row index and the location differ from row 4 on: the placeholder in row 3 uses up a target
// but no location, so in_TEXCOORD0 is target 4 at location 3. Inserting or removing a row shifts
// the targets of those after it. Locations must keep rising, since BindAttributes stops at the
// first one past the limit.
const AttributeRow kAttributes[] = {
    {"_glesVertex", "in_POSITION0", 0, "Vertex"},
    {"_glesColor", "in_COLOR0", 1, "Color"},
    {"_glesNormal", "in_NORMAL0", 2, "Normal"},
    {"_gles_unused__", "_gles_unused__", -1, ""},
    {"_glesMultiTexCoord0", "in_TEXCOORD0", 3, "TexCoord"},
    {"_glesMultiTexCoord1", "in_TEXCOORD1", 4, "TexCoord1"},
    {"_glesMultiTexCoord2", "in_TEXCOORD2", 5, "TexCoord2"},
    {"_glesMultiTexCoord3", "in_TEXCOORD3", 6, "TexCoord3"},
    {"_glesMultiTexCoord4", "in_TEXCOORD4", 7, "TexCoord4"},
    {"_glesMultiTexCoord5", "in_TEXCOORD5", 8, "TexCoord5"},
    {"_glesMultiTexCoord6", "in_TEXCOORD6", 9, "TexCoord6"},
    {"_glesMultiTexCoord7", "in_TEXCOORD7", 10, "TexCoord7"},
};
// A row index into kAttributes, not a location: row 4 holds location 3.
const int kFirstTexCoordRow = 4;

// GLSL names of the light records and what the engine calls them.
struct RenamedUniform
{
    std::string glsl;
    std::string engine;
};
const std::vector<RenamedUniform>& RenameTable()
{
    // Built on the first call and shared afterwards; initialization of a function-local static is
    // thread-safe.
    static const std::vector<RenamedUniform> table = []
    {
        std::vector<RenamedUniform> rows;
        const char* fields[4][2] = {{"diffuse", "zentu_LightColor"},
                                    {"position", "zentu_LightPosition"},
                                    {"spotDirection", "zentu_SpotDirection"},
                                    {"atten", "zentu_LightAtten"}};
        // Four fields times four lights give 16 rows, and the ambient row makes 17. For
        // "spotDirection" and i = 2 the row maps "_glesLightSource[2].spotDirection" to
        // "zentu_SpotDirection2".
        for (auto& field : fields)
            for (int i = 0; i < 4; ++i)
                rows.push_back(
                    {"_glesLightSource[" + std::to_string(i) + "]." + field[0], field[1] + std::to_string(i)});
        rows.push_back({"_glesLightModel.ambient", "glstate_lightmodel_ambient"});
        return rows;
    }();
    return table;
}

std::string RenameUniform(const std::string& name)
{
    // The table needs an exact match of the whole name and wins over the prefix rule. Otherwise a
    // leading "hlslcc_zcmp" is cut, so "hlslcc_zcmpFoo[0]" becomes "Foo[0]", and other names pass
    // through unchanged.
    for (const RenamedUniform& row : RenameTable())
        if (row.glsl == name)
            return row.engine;
    const char kPrefix[] = "hlslcc_zcmp";
    if (name.compare(0, sizeof(kPrefix) - 1, kPrefix) == 0)
        return name.substr(sizeof(kPrefix) - 1);
    return name;
}

bool Contains(const std::string& text, const char* name)
{
    // A plain, case-sensitive substring search: "tex2D" is also found inside "tex2Dlod", and a
    // name inside a GLSL comment counts too.
    return text.find(name) != std::string::npos;
}

// The name occurs at least twice (the second search starts one past the first match).
bool ContainsTwice(const std::string& text, const char* name)
{
    const size_t first = text.find(name);
    return first != std::string::npos && text.find(name, first + 1) != std::string::npos;
}

std::string Trim(const std::string& text)
{
    const char* kBlank = " \n\t";
    const size_t begin = text.find_first_not_of(kBlank);
    // Text of nothing but blanks becomes empty, which Build takes to mean that the stage is
    // absent.
    if (begin == std::string::npos)
        return std::string();
    return text.substr(begin, text.find_last_not_of(kBlank) - begin + 1);
}

} // namespace

// Vector types: base type (0 float, 1 int, 2 bool, 5 unsigned) and columns; false for others.
bool GlslVectorType(GLenum type, int& baseType, int& columns)
{
    struct Row
    {
        GLenum type;
        int baseType, columns;
    };
    static const Row kRows[] = {
        {GL_FLOAT, 0, 1},
        {GL_FLOAT_VEC2, 0, 2},
        {GL_FLOAT_VEC3, 0, 3},
        {GL_FLOAT_VEC4, 0, 4},
        {GL_INT, 1, 1},
        {GL_INT_VEC2, 1, 2},
        {GL_INT_VEC3, 1, 3},
        {GL_INT_VEC4, 1, 4},
        {GL_BOOL, 2, 1},
        {GL_BOOL_VEC2, 2, 2},
        {GL_BOOL_VEC3, 2, 3},
        {GL_BOOL_VEC4, 2, 4},
        {GL_UNSIGNED_INT, 5, 1},
        {GL_UNSIGNED_INT_VEC2, 5, 2},
        {GL_UNSIGNED_INT_VEC3, 5, 3},
        {GL_UNSIGNED_INT_VEC4, 5, 4},
    };
    for (const Row& row : kRows)
        if (row.type == type)
        {
            baseType = row.baseType;
            columns = row.columns;
            return true;
        }
    // Without a match both outputs keep the caller's values, so they may be read only after a true
    // result.
    return false;
}

int GlslSamplerDimension(GLenum type)
{
    // Shadow samplers share the dimension of their plain kind. Zero doubles as "not a sampler
    // handled here", and Reflect then adds no texture parameter.
    switch (type)
    {
    case GL_SAMPLER_2D:
    case GL_SAMPLER_2D_SHADOW:
        return 2;
    case GL_SAMPLER_3D:
        return 3;
    case GL_SAMPLER_CUBE:
    case GL_SAMPLER_CUBE_SHADOW:
        return 4;
    default:
        return 0;
    }
}

// ==== Uniform cache ==============================================================================================

void UniformValueCacheGLES::Resize(int locations)
{
    // Sixteen bytes, four floats, per location, whatever the uniform's real width; a negative
    // count is treated as zero.
    m_Data.resize_uninitialized(size_t(locations > 0 ? locations : 0) * 16);
    // With all bits set, an entry reads as a NaN pattern that no ordinary float has, so the
    // bitwise comparison in SetCachedUniformGLES fails and the first real value is sent. Filling
    // with zeros would be wrong for a first value compared by bits, as a zero would look already
    // sent.
    if (!m_Data.empty())
        std::memset(m_Data.data(), 0xFF, m_Data.size());
}

// Sends a vector uniform unless the cache holds the same bits for its location. The program that
// owns the cache must be the one in use, because glUniform calls write to the current program. GL
// keeps uniform values per program, so the cache stays valid while other programs are drawn with.
void SetCachedUniformGLES(GLApi& api, UniformValueCacheGLES& cache, int columns, int baseType, int location,
                          const float value[4])
{
    // Reflect records an array's base name with zero columns; such a width returns here and
    // touches neither the cache nor the counters.
    if (columns < 1 || columns > 4)
        return;
    const size_t bytes = size_t(columns) * 4;
    // A location without an entry is sent each time and never cached. The comparison covers just
    // the columns in use and works on bits, so 0.0 followed by -0.0 counts as a change.
    if (uint8_t* entry = cache.Entry(location))
    {
        if (std::memcmp(entry, value, bytes) == 0)
        {
            ++cache.skipped;
            return;
        }
        std::memcpy(entry, value, bytes);
    }
    ++cache.sent;
    if (baseType == 0)
    {
        switch (columns)
        {
        case 1:
            GL_CALL_ON(api, glUniform1fv)(location, 1, value);
            break;
        case 2:
            GL_CALL_ON(api, glUniform2fv)(location, 1, value);
            break;
        case 3:
            GL_CALL_ON(api, glUniform3fv)(location, 1, value);
            break;
        default:
            GL_CALL_ON(api, glUniform4fv)(location, 1, value);
            break;
        }
        return;
    }
    // The stream carries floats, so they are converted here, and the conversion truncates toward
    // zero: 2.9 is sent as 2. All four components are converted whatever the column count, so the
    // caller must supply four readable floats.
    GLint integers[4];
    for (int i = 0; i < 4; ++i)
        integers[i] = GLint(value[i]);
    switch (columns)
    {
    case 1:
        GL_CALL_ON(api, glUniform1iv)(location, 1, integers);
        break;
    case 2:
        GL_CALL_ON(api, glUniform2iv)(location, 1, integers);
        break;
    case 3:
        GL_CALL_ON(api, glUniform3iv)(location, 1, integers);
        break;
    default:
        GL_CALL_ON(api, glUniform4iv)(location, 1, integers);
        break;
    }
}

// ==== Stage split and the precision patch ===========================================================================

GlslStageSources SplitGlslStages(const char* source)
{
    // The calls form a chain: the remainder of one is the input of the next, and what is left
    // after HULL is the text common to the stages. A new stage has to be linked into this chain,
    // or its block would stay in the common text.
    std::string afterVertex, afterFragment, afterGeometry, afterDomain, common;
    const std::string vertex = ExtractIfdefBlocks("VERTEX", source, &afterVertex);
    const std::string fragment = ExtractIfdefBlocks("FRAGMENT", afterVertex.c_str(), &afterFragment);
    const std::string geometry = ExtractIfdefBlocks("GEOMETRY", afterFragment.c_str(), &afterGeometry);
    const std::string domain = ExtractIfdefBlocks("DOMAIN", afterGeometry.c_str(), &afterDomain);
    const std::string hull = ExtractIfdefBlocks("HULL", afterDomain.c_str(), &common);
    // Vertex and fragment get the common text in any case, the other stages only if their own
    // block has more than two characters. A geometry result of just "\n" is returned as it is and
    // trimmed to empty; with the common text in front it would look like a real stage and be
    // compiled by Build.
    auto optional = [&common](const std::string& own) { return own.size() > 2 ? common + own : own; };
    GlslStageSources stages;
    stages.vertex = Trim(common + vertex);
    stages.fragment = Trim(common + fragment);
    stages.geometry = Trim(optional(geometry));
    stages.hull = Trim(optional(hull));
    stages.domain = Trim(optional(domain));
    return stages;
}

std::string PatchGlslFragmentPrecision(const std::string& source, int level, bool highPrecision)
{
    if (level != kGLLevelES2)
        return source;
    // The header: white space and whole preprocessor lines. Directives such as #extension must stay
    // ahead of the first statement.
    size_t at = 0;
    // Stops at the first character that is neither white space nor the start of a directive. In
    // "#version 100\nvoid main()" the directive ends at the line break, the break is skipped as
    // white space, and the statement goes in right before "void". A text of directives alone gets
    // it at the end.
    while (at < source.size())
    {
        const char c = source[at];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
            ++at;
        else if (c == '#')
        {
            const size_t end = source.find_first_of("\n\r", at);
            at = end == std::string::npos ? source.size() : end;
        }
        else
            break;
    }
    // An ES 2 fragment shader has no default float precision: without one (and Mesa holds to that)
    // it does not compile. One statement more is harmless where the text has its own.
    const char* line = highPrecision ? "precision highp float;\n" : "precision mediump float;\n";
    return source.substr(0, at) + line + source.substr(at);
}

// ==== Construction ===================================================================================================

GlslGpuProgramGLES::GlslGpuProgramGLES(const char* source, GpuProgramCreateOutput& output, const char* shaderName)
    : m_Api(GetCurrentGLApi())
{
    SetKind(kKind);
    // These cases return before the failed mark is set, and nothing is compiled or reflected.
    if (source == nullptr || source[0] == '\0' || m_Api == nullptr)
        return;
    // Set up front so that the early returns below leave the program marked as failed; the mark is
    // cleared only at the very end.
    SetFailed(true);
    const char* name = shaderName != nullptr ? shaderName : "<unknown>";
    output.GetChannels();
    if (!Build(SplitGlslStages(source), output))
    {
        PrintToConsole("Note: Creation of internal variant of shader '%s' failed.\n", name);
        return;
    }
    GpuProgramParameterTable& table = output.GetParams();
    Reflect(table);
    // Starting at -1 makes the cache empty when there are no plain vectors. With vector locations
    // 0, 3 and 7 the highest is 7, giving 8 entries or 128 bytes. Matrices are left out because
    // Apply sends them without the cache.
    int highest = -1;
    for (const GpuProgramValueParam& param : table.GetValueParams())
        if (!param.isMatrix && param.index > highest)
            highest = param.index;
    m_UniformCache.Resize(highest + 1);

    // The lower of the driver's limit and the engine's own applies. Reflect hands out units from 0
    // upward, one per texture parameter, so the parameter count is the number of units needed.
    const int units =
        m_Api->Caps().maxTextureUnits < kGLMaxTextureUnits ? m_Api->Caps().maxTextureUnits : int(kGLMaxTextureUnits);
    if (int(table.GetTextureParams().size()) > units)
    {
        PrintToConsole("Warning: Shader '%s' exceeds the number of texture image units, marking as unsupported.\n",
                       name);
        return;
    }
    SetFailed(false);
}

GlslGpuProgramGLES::~GlslGpuProgramGLES()
{
    // A program outliving its device has nothing left to delete.
    if (m_Api == nullptr || GetCurrentGLApi() != m_Api)
        return;
    // The shader objects are kept after linking, since HasStage reads these slots, so they are
    // deleted here along with the program. Slots at 0 hold nothing.
    for (GLuint& shader : m_Shaders)
        if (shader != 0)
            m_Api->DeleteShader(shader);
    if (m_Program != 0)
        m_Api->DeleteProgram(m_Program);
}

bool GlslGpuProgramGLES::Build(const GlslStageSources& sources, GpuProgramCreateOutput& output)
{
    GLApi& api = *m_Api;
    const GraphicsCapsGLES& caps = api.Caps();
    // Slots in m_Shaders. HasStage uses the same numbers as literals, so the two must change
    // together.
    enum
    {
        kVertex = 1,
        kFragment = 2,
        kGeometry = 3,
        kHull = 4,
        kDomain = 5
    };
    if (!sources.vertex.empty())
    {
        // On a device without vertex textures such a shader is logged and its slot stays 0. The
        // check loop below skips slots at 0, so this does not count as a compile failure there.
        if (!caps.hasVertexTextures && (Contains(sources.vertex, "texture2D") || Contains(sources.vertex, "tex2D")))
            LogMessageWithSource("GLES20: vprog textures are used, but not supported.\n", 0, __FILE__, __LINE__,
                                 kLogError, 0);
        else
            m_Shaders[kVertex] = api.CompileShader(kGLStageVertex, sources.vertex.c_str());
    }
    if (!sources.fragment.empty())
    {
        const std::string fragment =
            PatchGlslFragmentPrecision(sources.fragment, caps.level, caps.fragmentHighPrecision);
        m_Shaders[kFragment] = api.CompileShader(kGLStageFragment, fragment.c_str());
    }
    // Without device support the optional stages are left out and their slots stay 0, with no
    // message.
    if (!sources.geometry.empty() && caps.hasGeometryShaders)
        m_Shaders[kGeometry] = api.CompileShader(kGLStageGeometry, sources.geometry.c_str());
    if (!sources.hull.empty() && caps.hasTessellationShaders)
        m_Shaders[kHull] = api.CompileShader(kGLStageTessControl, sources.hull.c_str());
    if (!sources.domain.empty() && caps.hasTessellationShaders)
        m_Shaders[kDomain] = api.CompileShader(kGLStageTessEvaluation, sources.domain.c_str());
    // Status is read only after the stages have been submitted, which lets a driver compile them
    // in parallel; asking after each one could make it wait. The loop goes on past a failure so
    // that each failed slot is set to 0.
    bool compiled = true;
    for (GLuint& shader : m_Shaders)
        if (shader != 0 && !api.CheckShader(shader))
        {
            compiled = false;
            shader = 0;
        }
    if (!compiled)
        return false;

    // The arguments follow the pipeline (vertex, hull, domain, geometry, fragment), not the slot
    // numbers.
    m_Program = api.CreateProgram(m_Shaders[kVertex], m_Shaders[kHull], m_Shaders[kDomain], m_Shaders[kGeometry],
                                  m_Shaders[kFragment]);
    // Must come between creation and linking: glBindAttribLocation takes effect only at the next
    // link.
    BindAttributes(sources.vertex, output);
    api.LinkProgram(m_Program);
    if (!api.CheckProgram(m_Program))
    {
        // At 0, Apply returns at once and the destructor has no program to delete.
        m_Program = 0;
        return false;
    }
    // These flags record what the source contains, even if the stage was left out for lack of
    // support, which is why the queries below test the capabilities as well.
    m_HasGeometry = !sources.geometry.empty();
    m_HasHull = !sources.hull.empty();
    m_HasDomain = !sources.domain.empty();
    if (m_HasHull && caps.hasTessellationShaders)
        GL_CALL_ON(api, glGetProgramiv)(m_Program, GL_TESS_CONTROL_OUTPUT_VERTICES, &m_PatchVertices);
    if (m_HasGeometry && caps.hasGeometryShaders)
        GL_CALL_ON(api, glGetProgramiv)(m_Program, GL_GEOMETRY_INPUT_TYPE, &m_GeometryInputType);
    return true;
}

// Decides by text search which attributes the vertex source uses, then ties each name to its GL
// location and the engine's channel to the row index. A source with "in_TEXCOORD1" hits row 5, so
// the name is bound to location 4 and the TexCoord1 channel to target 5.
void GlslGpuProgramGLES::BindAttributes(const std::string& vertex, GpuProgramCreateOutput& output)
{
    GLApi& api = *m_Api;
    VertexChannelBindings& channels = output.GetChannels();
    const int maxAttributes = api.Caps().maxVertexAttribs;
    bool stop = false;
    for (int k = 0; k < int(std::size(kAttributes)) && !stop; ++k)
    {
        const AttributeRow& row = kAttributes[k];
        for (const char* name : {row.oldName, row.newName})
        {
            // The negative location keeps the placeholder row from being bound.
            if (row.location < 0 || !Contains(vertex, name))
                continue;
            // Locations rise with the rows, so no later row could fit either. Ending both loops
            // also keeps the message to one per program.
            if (row.location >= maxAttributes)
            {
                LogMessageWithSource("Shader uses too many vertex attributes for this platform", 0, __FILE__, __LINE__,
                                     kLogError, 0);
                stop = true;
                break;
            }
            GL_CALL_ON(api, glBindAttribLocation)(m_Program, GLuint(row.location), name);
            const int channel = ShaderChannelFromName(row.channel);
            if (channel >= 0)
                channels.Bind(channel, k);
        }
    }
    // A single mention, such as a declaration that is never used, is not enough. The tessellation
    // position takes the place of the ordinary one: location 0, target 0 and the Vertex channel.
    if (ContainsTwice(vertex, "INTERNALTESSPOS"))
    {
        channels.Bind(kShaderChannelVertex, 0);
        GL_CALL_ON(api, glBindAttribLocation)
        (m_Program, 0, Contains(vertex, "in_INTERNALTESSPOS0") ? "in_INTERNALTESSPOS0" : "_glesInternalTessPos");
    }
    if (ContainsTwice(vertex, "TANGENT"))
    {
        // The tangent takes the first texture-coordinate location the source does not use itself: a
        // location shared with a declared attribute would fail to link.
        for (int k = kFirstTexCoordRow; k < int(std::size(kAttributes)); ++k)
        {
            // If the source names texture coordinates 0 and 1, rows 4 and 5 are taken and the
            // tangent gets row 6: target 6 at location 5. When the free row lies past the
            // attribute limit, the tangent stays unbound.
            const AttributeRow& row = kAttributes[k];
            if (Contains(vertex, row.oldName) || Contains(vertex, row.newName))
                continue;
            if (row.location >= maxAttributes)
                break;
            channels.Bind(kShaderChannelTangent, k);
            GL_CALL_ON(api, glBindAttribLocation)
            (m_Program, GLuint(row.location), Contains(vertex, "in_TANGENT0") ? "in_TANGENT0" : "_glesTANGENT");
            break;
        }
    }
}

// ==== Reflection =====================================================================================================

void GlslGpuProgramGLES::Reflect(GpuProgramParameterTable& table)
{
    GLApi& api = *m_Api;
    const GraphicsCapsGLES& caps = api.Caps();
    // The glUniform1i calls below write to the program in use, so this one has to be current
    // before the samplers are assigned.
    api.UseProgram(m_Program, m_HasHull || m_HasDomain);
    if (GfxDeviceGLES* device = static_cast<GfxDeviceGLES*>(nullptr))
        (void)device;
    char name[1024];

    if (caps.hasUniformBuffers)
    {
        GLint count = 0;
        GL_CALL_ON(api, glGetProgramiv)(m_Program, GL_ACTIVE_UNIFORM_BLOCKS, &count);
        for (GLint i = 0; i < count; ++i)
        {
            GLsizei length = 0;
            name[0] = '\0';
            GL_CALL_ON(api, glGetActiveUniformBlockName)(m_Program, GLuint(i), sizeof(name), &length, name);
            GLint size = 0;
            GL_CALL_ON(api, glGetActiveUniformBlockiv)(m_Program, GLuint(i), GL_UNIFORM_BLOCK_DATA_SIZE, &size);
            table.AddConstantBuffer(name, size);
            // Block i gets binding point i, in the order in which the blocks enter the table.
            // Apply likewise passes a buffer's position in the table when it looks the buffer up.
            GL_CALL_ON(api, glUniformBlockBinding)(m_Program, GLuint(i), GLuint(i));
        }
    }

    GLint uniformCount = 0;
    GL_CALL_ON(api, glGetProgramiv)(m_Program, GL_ACTIVE_UNIFORMS, &uniformCount);
    int textureUnits = 0;
    for (GLint i = 0; i < uniformCount; ++i)
    {
        GLsizei length = 0;
        GLint arraySize = 0;
        GLenum type = 0;
        name[0] = '\0';
        GL_CALL_ON(api, glGetActiveUniform)(m_Program, GLuint(i), sizeof(name), &length, &arraySize, &type, name);
        std::string glslName(name, size_t(length > 0 ? length : 0));
        // Built-in uniforms have no location that could be set.
        if (glslName.compare(0, 3, "gl_") == 0)
            continue;
        // The new name is for the table alone; GL queries must go on using glslName, the name the
        // program knows.
        std::string uniform = RenameUniform(glslName);

        GLint location = GL_CALL_ON(api, glGetUniformLocation)(m_Program, glslName.c_str());
        int block = -1;
        // A block member has no location. From here on the variable then holds its byte offset in
        // the block, and a block index of 0 or more tells the two meanings apart. Apply reads the
        // recorded index the same way.
        if (location == -1)
        {
            const GLuint index = GLuint(i);
            GL_CALL_ON(api, glGetActiveUniformsiv)(m_Program, 1, &index, GL_UNIFORM_OFFSET, &location);
            GLint blockIndex = -1;
            GL_CALL_ON(api, glGetActiveUniformsiv)(m_Program, 1, &index, GL_UNIFORM_BLOCK_INDEX, &blockIndex);
            block = blockIndex;
        }

        const bool bracketed = uniform.size() >= 3 && uniform.compare(uniform.size() - 3, 3, "[0]") == 0;
        const bool isArray = bracketed || arraySize > 1;
        // An array of 100 or more is logged and cut to 99, leaving elements 0 to 98 in the table.
        if (arraySize >= 100)
        {
            LogMessageWithSource("GLSL: array sizes larger than 99 not supported", 0, __FILE__, __LINE__, kLogError, 0);
            arraySize = 99;
        }
        // x[0] is known as x0; the elements take their index where the bracket stood.
        const std::string base = bracketed ? uniform.substr(0, uniform.size() - 3) : uniform;
        // Cut separately because renaming may have changed the length: "hlslcc_zcmpFoo[0]" gives
        // the base "Foo" but the GLSL base "hlslcc_zcmpFoo".
        const std::string glslBase = bracketed ? glslName.substr(0, glslName.size() - 3) : glslName;
        if (bracketed)
            uniform = base + "0";
        // In a block, vector elements lie 16 bytes apart, so element 2 of an array at offset 32 is
        // at 64. Outside a block the driver is asked for each element by its GLSL name.
        auto elementLocation = [&](int element)
        {
            if (block >= 0)
                return location + 16 * element;
            const std::string elementName = glslBase + "[" + std::to_string(element) + "]";
            return int(GL_CALL_ON(api, glGetUniformLocation)(m_Program, elementName.c_str()));
        };

        int baseType = 0, columns = 0;
        if (GlslVectorType(type, baseType, columns))
        {
            if (isArray && arraySize > 1)
            {
                // A vec4 array "_Tints[0]" of size 3 yields "_Tints" with zero columns, which
                // carries no data of its own to send, then "_Tints0", "_Tints1" and "_Tints2" with
                // four columns.
                table.AddVectorParam(base.c_str(), location, baseType, 0, block, nullptr);
                for (int e = 0; e < arraySize; ++e)
                    table.AddVectorParam((base + std::to_string(e)).c_str(), elementLocation(e), baseType, columns,
                                         block, nullptr);
            }
            else
                table.AddVectorParam(uniform.c_str(), location, baseType, columns, block, nullptr);
        }
        else if (type == GL_FLOAT_MAT3 || type == GL_FLOAT_MAT4)
        {
            const int size = type == GL_FLOAT_MAT3 ? 3 : 4;
            if (isArray && arraySize > 1)
            {
                for (int e = 0; e < arraySize; ++e)
                    table.AddMatrixParam((base + std::to_string(e)).c_str(), elementLocation(e), 0, size, size, block,
                                         nullptr);
            }
            else
                table.AddMatrixParam(uniform.c_str(), location, 0, size, size, block, nullptr);
        }
        else if (const int dimension = GlslSamplerDimension(type))
        {
            // Units are fixed here, once: drawing never assigns them again.
            GL_CALL_ON(api, glUniform1i)(location, textureUnits);
            table.AddTextureParam(uniform.c_str(), textureUnits, -1, dimension, nullptr);
            ++textureUnits;
        }
    }

    // The device that draws with the program keeps the buffers behind its blocks.
    GfxDevice* device = GetRunningGfxDeviceGLES();
    // The running device comes first; the real one is the fallback. With neither, the table is
    // still completed but no buffers are registered.
    if (device == nullptr)
        device = GetRealGfxDevice();
    if (device != nullptr)
        for (const GpuProgramConstantBuffer& buffer : table.GetConstantBuffers())
            device->RegisterConstantBuffer(buffer.nameID, buffer.size);
    table.Finalize();
}

// ==== Drawing ========================================================================================================

bool GlslGpuProgramGLES::HasStage(GpuProgramStage stage) const
{
    // Reports stages that were really compiled: a hull stage dropped for lack of support gives
    // false here although m_HasHull is true.
    switch (stage)
    {
    case kGpuProgramVertex:
        return m_Shaders[1] != 0;
    case kGpuProgramFragment:
        return m_Shaders[2] != 0;
    case kGpuProgramGeometry:
        return m_Shaders[3] != 0;
    case kGpuProgramHull:
        return m_Shaders[4] != 0;
    case kGpuProgramDomain:
        return m_Shaders[5] != 0;
    default:
        return false;
    }
}

// Binds the program and decodes the value stream in one pass: plain values first, then each
// block's values, then the textures. Nothing in the stream names a parameter, so the writer must
// follow the table's order exactly, and each branch must move the cursor even when it sends
// nothing.
void GlslGpuProgramGLES::Apply(GfxDeviceGLES& device, GpuProgramParameterTable* table, const uint8_t* values)
{
    if (m_Program == 0)
        return;
    device.UseProgram(m_Program, m_HasHull || m_HasDomain, uint32_t(m_PatchVertices));
    // Without a table or values the program is still bound and keeps the uniform values it had.
    if (table == nullptr || values == nullptr)
        return;
    GLApi& api = device.Api();
    table->FinalizeIfDirty();
    const uint8_t* at = values;
    // Matrices and arrays travel as a word count and that many words; vectors as 16 bytes.
    auto readMatrix = [&at](float matrix[16])
    {
        // The count is held to 0 to 16 so the copy fits the matrix, and words not supplied stay
        // zero. A count of 12 fills the first twelve floats and moves the cursor 4 + 48 = 52
        // bytes. Copying with memcpy avoids any need for alignment in the stream.
        int32_t count = 0;
        std::memcpy(&count, at, 4);
        count = count < 0 ? 0 : count > 16 ? 16 : count;
        std::memset(matrix, 0, 64);
        std::memcpy(matrix, at + 4, size_t(count) * 4);
        at += 4 + size_t(count) * 4;
    };
    for (const GpuProgramValueParam& param : table->GetValueParams())
    {
        if (param.isMatrix || param.arraySize > 1)
        {
            float matrix[16];
            readMatrix(matrix);
            if (param.rows == 3 && param.columns == 3)
            {
                // The stream pads each column to four floats, while glUniformMatrix3fv expects
                // nine in a row, so elements 3, 7 and 11 are dropped.
                const float upper[9] = {matrix[0], matrix[1], matrix[2], matrix[4], matrix[5],
                                        matrix[6], matrix[8], matrix[9], matrix[10]};
                GL_CALL_ON(api, glUniformMatrix3fv)(param.index, 1, GL_FALSE, upper);
            }
            else
                GL_CALL_ON(api, glUniformMatrix4fv)(param.index, 1, GL_FALSE, matrix);
            continue;
        }
        float vector[4];
        // A vector takes 16 bytes whatever its width; the column count limits only what is
        // compared and sent.
        std::memcpy(vector, at, 16);
        at += 16;
        SetCachedUniformGLES(api, m_UniformCache, param.columns, param.valueType, param.index, vector);
    }
    // Values of uniform blocks go into the device's constant buffers at their offsets.
    GLConstantBufferSet& buffers = device.ConstantBuffers();
    const auto& blocks = table->GetConstantBuffers();
    for (size_t b = 0; b < blocks.size(); ++b)
    {
        // A negative entry means there is no buffer to write to. The block's values are still read
        // past, or the later blocks and textures would be decoded from the wrong place.
        const int entry = buffers.Find(blocks[b].nameID, int(b), uint32_t(blocks[b].size));
        for (const GpuProgramValueParam& param : blocks[b].params)
        {
            if (param.isMatrix || param.arraySize > 1)
            {
                float matrix[16];
                readMatrix(matrix);
                // A block's mat3 is three columns padded to four floats: the first 48 bytes.
                if (entry >= 0)
                    buffers.Write(entry, size_t(param.index), matrix, param.rows == 3 ? 48 : 64);
                continue;
            }
            // For block members the index is the byte offset that Reflect stored, not a GL
            // location.
            if (entry >= 0 && param.columns > 0)
                buffers.Write(entry, size_t(param.index), at, size_t(param.columns) * 4);
            at += 16;
        }
    }
    // The cursor now stands at the texture data. One call serves the whole program, since Reflect
    // gathers the samplers of the linked stages into one list with units of their own.
    ApplyTextureParams(at, device, kGpuProgramFragment, *table);
}
