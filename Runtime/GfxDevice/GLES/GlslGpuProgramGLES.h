#pragma once
// GlslGpuProgramGLES: a GPU program of the OpenGL ES device, built from the GLSL text of one program
// variant that holds every stage in one source ("#ifdef VERTEX" ... "#endif" blocks and their kin; the
// text outside the blocks is common to all stages).
//
// The constructor splits the stages, gives ES 2 fragment shaders a default float precision, compiles,
// binds the engine's vertex attribute names to fixed locations (which fills the program's vertex
// channel bindings), links, and reflects every active uniform and uniform block into the program's
// parameter table; sampler units are assigned there once. A program that fails anywhere stays
// unsupported (IsSupported false) and holds no GL program; so does one whose samplers exceed the
// texture units.
//
// At draw time the device calls Apply with the values the parameter table collected: the program
// becomes current and every uniform whose bits changed since its last upload is sent (the uniform
// cache skips the rest), then the textures are bound.
//
// Built and used on the thread that owns the GL context, through the running device's GLApi.
#include <cstdint>
#include <string>

#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/GfxDevice/GLES/GLApi.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GpuProgram.h"

class GfxDeviceGLES;
class GpuProgramParameterTable;

// The last value sent to each uniform location: 16 bytes per location, all bits set at first so that
// the first upload of every location happens. Compared bit for bit.
class UniformValueCacheGLES
{
public:
    UniformValueCacheGLES() : m_Data(kMemGfxDevice) {}
    void Resize(int locations);
    // The entry of a location, null outside the cache.
    uint8_t* Entry(int location)
    {
        return location >= 0 && size_t(location) * 16 < m_Data.size() ? m_Data.data() + size_t(location) * 16 : nullptr;
    }
    int Count() const { return int(m_Data.size() / 16); }

    // Uploads skipped because the location held the bits already, and uploads sent (statistics).
    uint64_t skipped = 0;
    uint64_t sent = 0;

private:
    dynamic_array<uint8_t> m_Data;
};

// Uploads columns (1 to 4) components of value to a uniform unless the cache already holds those bits.
// baseType 0 sends floats; every other type sends the values truncated toward zero as integers.
// Another column count sends nothing.
void SetCachedUniformGLES(GLApi& api, UniformValueCacheGLES& cache, int columns, int baseType, int location,
                          const float value[4]);

// The stage texts of a program source, each trimmed of spaces, tabs and newlines at both ends; empty
// for an absent stage.
struct GlslStageSources
{
    std::string vertex, fragment, geometry, hull, domain;
};
GlslStageSources SplitGlslStages(const char* source);
// The fragment text compiled at level: on ES 2 a default float precision (highp when the fragment stage
// has high precision, else mediump) follows the header of preprocessor lines; other levels unchanged.
std::string PatchGlslFragmentPrecision(const std::string& source, int level, bool highPrecision);

// Shapes of GLSL uniform types, shared by the programs' and the compute programs' reflection.
// Vector types: base type (0 float, 1 int, 2 bool, 5 unsigned) and columns; false for other types.
bool GlslVectorType(GLenum type, int& baseType, int& columns);
// The texture dimension a sampler type reads (2 2D, 3 3D, 4 cube), 0 for other types.
int GlslSamplerDimension(GLenum type);

class GlslGpuProgramGLES : public GpuProgram
{
public:
    static constexpr int32_t kKind = 6;

    // shaderName names the shader in messages ("<unknown>" when null).
    GlslGpuProgramGLES(const char* source, GpuProgramCreateOutput& output, const char* shaderName = nullptr);
    ~GlslGpuProgramGLES() override;

    // Makes the program current and uploads values (from GpuProgramParameterTable::CollectValues of
    // table), then binds its textures through the device.
    void Apply(GfxDeviceGLES& device, GpuProgramParameterTable* table, const uint8_t* values);
    bool HasStage(GpuProgramStage stage) const;

    GLuint GetProgram() const { return m_Program; }
    UniformValueCacheGLES& UniformCache() { return m_UniformCache; }

private:
    bool Build(const GlslStageSources& sources, GpuProgramCreateOutput& output);
    void BindAttributes(const std::string& vertexSource, GpuProgramCreateOutput& output);
    void Reflect(GpuProgramParameterTable& table);

    GLApi* m_Api;
    UniformValueCacheGLES m_UniformCache;
    GLuint m_Shaders[6] = {}; // by stage: 1 vertex, 2 fragment, 3 geometry, 4 hull, 5 domain
    bool m_HasGeometry = false, m_HasHull = false, m_HasDomain = false;
    GLuint m_Program = 0;
    int32_t m_GeometryInputType = 0;
    int32_t m_PatchVertices = 0;
};
