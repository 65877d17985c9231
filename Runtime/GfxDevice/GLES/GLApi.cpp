/*
 * Takes a GLApi from empty to usable and carries its queries, shader and program life cycle and
 * object labels. Init has to come before the GL calls: it records the context, fills the
 * entry-point table, runs detection, and only then builds the translation tables from the detected
 * capabilities. Later methods choose their GL call by the level and flags in that record. Shaders
 * pass through CompileShader, CheckShader, CreateProgram, LinkProgram and CheckProgram in turn,
 * and a failed check deletes the object and invalidates the caller's name.
 */
#include "Runtime/GfxDevice/GLES/GLApi.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "Platform/Host/GLContext.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/GfxDevice/GLES/GLIncludes.h"

namespace
{
GLApi* s_CurrentGLApi = nullptr;

// The parts of the translation tables that the first device's capabilities decide for the process.
std::once_flag s_ProcessTablesOnce;
// Written once under the flag above and only read afterwards, so a later device with other
// capabilities still gets the first one's values.
GLTranslationTables s_ProcessTables;

const uint32_t kLabelTypeCount = kGLObjectTypeCount;
} // namespace

GLApi* GetCurrentGLApi()
{
    return s_CurrentGLApi;
}

void SetCurrentGLApi(GLApi* api)
{
    s_CurrentGLApi = api;
}

GLApi::GLApi(GraphicsCapsGLES& caps) : m_Caps(&caps)
{
    // Slot takes a null entry to mean not loaded, so the table must not start with garbage.
    std::memset(m_Entries, 0, sizeof(m_Entries));
    m_Tables = ZentuNew<GLTranslationTables>(kMemGfxDevice);
    std::memset(m_Tables, 0, sizeof(*m_Tables));
    m_Cache.context = GetCurrentGLContext();
}

GLApi::~GLApi()
{
    ZentuDelete(m_Tables, kMemGfxDevice);
    m_Tables = nullptr;
    // Another GLApi may have become current since; its registration must survive the end of this
    // one.
    if (s_CurrentGLApi == this)
        s_CurrentGLApi = nullptr;
}

void* GLApi::Slot(GLEntryPoint slot) const
{
    void* entry = m_Entries[slot];
    if (entry == nullptr)
    {
        // A capability flag selected an entry point the lookup did not find: a programming error.
        std::fprintf(stderr, "GL entry point %s called but not loaded\n", GetGLEntryPointName(slot));
        std::abort();
    }
    return entry;
}

void GLApi::Init(int level, const GLCapabilityDetection& detection)
{
    // The context may have changed since the constructor recorded it.
    m_Cache.context = GetCurrentGLContext();
    SetCurrentGLApi(this);
    m_Caps->level = level;
    FillGLEntryPointTable(level);
    if (detection.detect != nullptr)
        detection.detect(*this, *m_Caps);
    std::call_once(s_ProcessTablesOnce, [&] { BuildGLTranslationTables(s_ProcessTables, *m_Caps, level); });
    // Only the render-texture formats and the buffer targets are this object's own; the rest is what
    // the first device of the process decided.
    BuildGLTranslationTables(*m_Tables, *m_Caps, level);
    // These copies must follow the build above, which fills the same structure and would overwrite
    // them.
    std::memcpy(m_Tables->textureTarget, s_ProcessTables.textureTarget, sizeof(m_Tables->textureTarget));
    std::memcpy(m_Tables->textureFormat, s_ProcessTables.textureFormat, sizeof(m_Tables->textureFormat));
    std::memcpy(m_Tables->depthFormat, s_ProcessTables.depthFormat, sizeof(m_Tables->depthFormat));
    std::memcpy(m_Tables->vertexType, s_ProcessTables.vertexType, sizeof(m_Tables->vertexType));
    std::memcpy(m_Tables->objectType, s_ProcessTables.objectType, sizeof(m_Tables->objectType));
    std::memcpy(m_Tables->framebufferTarget, s_ProcessTables.framebufferTarget,
                sizeof(m_Tables->framebufferTarget));
    if (detection.detectRenderTextureFormats != nullptr)
        detection.detectRenderTextureFormats(*this, *m_Caps);
}

void GLApi::BuildTranslationTables(int level)
{
    BuildGLTranslationTables(*m_Tables, *m_Caps, level);
}

bool GLApi::IsGLExtensionAvailable(const char* name)
{
    if (HasCommandLineArgument("no-extensions"))
        return false;
    // ES2 has no glGetStringi: the names come as one space-separated string.
    if (m_Caps->level == kGLLevelES2)
    {
        const char* extensions = reinterpret_cast<const char*>(GL_CALL(glGetString)(GL_EXTENSIONS));
        if (extensions == nullptr)
            return false;
        size_t length = std::strlen(name);
        // Only the character after an occurrence decides: a name that begins a longer one (followed
        // by "_") does not match, a later whole entry does.
        for (const char* at = std::strstr(extensions, name); at != nullptr; at = std::strstr(at + 1, name))
            if (at[length] == '\0' || at[length] == ' ')
                return true;
        return false;
    }
    GLint count = 0;
    GL_CALL(glGetIntegerv)(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i)
    {
        const char* extension =
            reinterpret_cast<const char*>(GL_CALL(glGetStringi)(GL_EXTENSIONS, static_cast<GLuint>(i)));
        if (extension != nullptr && std::strcmp(extension, name) == 0)
            return true;
    }
    return false;
}

EngineString GLApi::GetExtensionString()
{
    EngineString text;
    if (m_Caps->level == kGLLevelES2)
    {
        if (const GLubyte* extensions = GL_CALL(glGetString)(GL_EXTENSIONS))
            text = reinterpret_cast<const char*>(extensions);
        return text;
    }
    GLint count = 0;
    GL_CALL(glGetIntegerv)(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i)
        if (const GLubyte* extension = GL_CALL(glGetStringi)(GL_EXTENSIONS, static_cast<GLuint>(i)))
        {
            text += ' ';
            text += reinterpret_cast<const char*>(extension);
        }
    return text;
}

const char* GLApi::GetString(int which)
{
    // The three GL enums are consecutive: GL_VENDOR is 0x1F00, so which = 1 gives 0x1F01,
    // GL_RENDERER, and 2 gives 0x1F02, GL_VERSION. The range is not checked.
    const GLubyte* text = GL_CALL(glGetString)(GL_VENDOR + static_cast<GLenum>(which));
    return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

int GLApi::GetInteger(GLenum name)
{
    // glGetIntegerv writes nothing when it rejects the name, so an unknown name reads as 0.
    GLint value = 0;
    GL_CALL(glGetIntegerv)(name, &value);
    return value;
}

GLuint GLApi::CompileShader(int stage, const char* source)
{
    GLuint shader = GL_CALL(glCreateShader)(GetGLShaderStage(stage));
    GL_CALL(glShaderSource)(shader, 1, &source, nullptr);
    GL_CALL(glCompileShader)(shader);
    return shader;
}

// Only the GL name is at hand here, so the source and the stage for the report are read back from
// the driver. Asking for the status can make the caller wait until the driver has finished
// compiling.
bool GLApi::CheckShader(GLuint& shader)
{
    GLint compiled = GL_FALSE;
    GL_CALL(glGetShaderiv)(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled == GL_TRUE)
        return true;
    GLint logLength = 0;
    GL_CALL(glGetShaderiv)(shader, GL_INFO_LOG_LENGTH, &logLength);
    if (logLength > 0)
    {
        // The length GL reports includes the terminator, so the buffer holds the whole log and
        // c_str() ends at it.
        EngineString log(static_cast<size_t>(logLength), '\0');
        GL_CALL(glGetShaderInfoLog)(shader, logLength, nullptr, log.data());
        GLint sourceLength = 0;
        GL_CALL(glGetShaderiv)(shader, GL_SHADER_SOURCE_LENGTH, &sourceLength);
        if (sourceLength > 0)
        {
            EngineString source(static_cast<size_t>(sourceLength), '\0');
            GL_CALL(glGetShaderSource)(shader, sourceLength, nullptr, source.data());
            GLint type = 0;
            GL_CALL(glGetShaderiv)(shader, GL_SHADER_TYPE, &type);
            PrintToConsole("-------- Shader compilation failed\n");
            PrintLongTextToConsole(source.c_str());
            PrintToConsole("-------- failed compiling:\n");
            PrintToConsole("%s\n",
                           GetGLShaderStageName(static_cast<int>(GetShaderStageFromGL(static_cast<uint32_t>(type)))));
        }
        PrintToConsole("-------- GLSL error:\n\n");
        PrintLongTextToConsole(log.c_str());
    }
    else
    {
        LogMessageWithSource("GLSL compilation failed, no infolog provided", 0, __FILE__, __LINE__, kLogError, 0);
    }
    // This also changes the caller's variable to kGLInvalidName, which is not 0: CreateProgram
    // would try to attach it, so a shader that failed here must not be passed on.
    DeleteShader(shader);
    return false;
}

GLuint GLApi::CreateProgram(GLuint vertex, GLuint tessControl, GLuint tessEvaluation, GLuint geometry,
                            GLuint fragment)
{
    GLuint program = GL_CALL(glCreateProgram)();
    // The hint only affects links that come after it, so it is set here, before LinkProgram.
    if (m_Caps->hasProgramBinary)
        GL_CALL(glProgramParameteri)(program, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, 1);
    // 0 marks a stage the program does not have: a plain vertex and fragment pair passes 0 for the
    // middle three.
    for (GLuint shader : {vertex, tessControl, tessEvaluation, geometry, fragment})
        if (shader != 0)
            GL_CALL(glAttachShader)(program, shader);
    return program;
}

GLuint GLApi::CreateProgramFromOneShader(GLuint shader)
{
    GLuint program = GL_CALL(glCreateProgram)();
    GL_CALL(glAttachShader)(program, shader);
    GL_CALL(glLinkProgram)(program);
    return program;
}

void GLApi::LinkProgram(GLuint program)
{
    GL_CALL(glLinkProgram)(program);
}

bool GLApi::CheckProgram(GLuint& program)
{
    GLint linked = GL_FALSE;
    GL_CALL(glGetProgramiv)(program, GL_LINK_STATUS, &linked);
    if (linked == GL_TRUE)
        return true;
    GLint logLength = 0;
    GL_CALL(glGetProgramiv)(program, GL_INFO_LOG_LENGTH, &logLength);
    if (logLength > 0)
    {
        EngineString log(static_cast<size_t>(logLength), '\0');
        GL_CALL(glGetProgramInfoLog)(program, logLength, nullptr, log.data());
        // The fixed text around the log is 28 characters, so 64 spare bytes leave room for it and
        // the terminator.
        EngineString message(log.size() + 64, '\0');
        std::snprintf(message.data(), message.size(), "-------- GLSL link error: %s\n\n", log.c_str());
        LogMessageWithSource(message.c_str(), 0, __FILE__, __LINE__, kLogError, 0);
    }
    else
    {
        LogMessageWithSource("-------- GLSL link failed, no info log provided.", 0, __FILE__, __LINE__, kLogError,
                             0);
    }
    DeleteProgram(program);
    return false;
}

void GLApi::DeleteShader(GLuint& shader)
{
    if (shader == 0 || shader == kGLInvalidName)
        return;
    GL_CALL(glDeleteShader)(shader);
    shader = kGLInvalidName;
}

void GLApi::DeleteProgram(GLuint& program)
{
    if (program == 0 || program == kGLInvalidName)
        return;
    // GL keeps a program alive while it is in use and may hand its name out again after deletion.
    // Were the cache to keep the old name, UseProgram could take a new program with that name for
    // the current one and skip the switch.
    if (m_Cache.currentProgram == program)
    {
        m_Cache.currentProgram = 0;
        m_Cache.programHasTessellation = false;
        GL_CALL(glUseProgram)(0);
    }
    GL_CALL(glDeleteProgram)(program);
    program = kGLInvalidName;
}

void GLApi::SetObjectLabel(int type, GLuint name, int length, const char* label)
{
    // The sign is tested first because a negative type would become a huge unsigned number; the
    // bound keeps the read of objectType within the known kinds.
    if (!m_Caps->hasDebugLabel || type < 0 || static_cast<uint32_t>(type) >= kLabelTypeCount)
        return;
    GLenum glType = m_Tables->objectType[type];
    if (m_Caps->hasKHRDebug)
        GL_CALL(glObjectLabel)(glType, name, length, label);
    else // the older entry point takes 0, not a negative length, for a terminated label
        GL_CALL(glLabelObjectEXT)(glType, name, length < 0 ? 0 : length, label);
}

void GLApi::GetObjectLabel(int type, GLuint name, int bufferSize, int* length, char* label)
{
    // Returns without touching length or label, so the caller must initialise them.
    if (!m_Caps->hasDebugLabel || type < 0 || static_cast<uint32_t>(type) >= kLabelTypeCount)
        return;
    GLenum glType = m_Tables->objectType[type];
    if (m_Caps->hasKHRDebug)
        GL_CALL(glGetObjectLabel)(glType, name, bufferSize, length, label);
    else
        GL_CALL(glGetObjectLabelEXT)(glType, name, bufferSize, length, label);
}
