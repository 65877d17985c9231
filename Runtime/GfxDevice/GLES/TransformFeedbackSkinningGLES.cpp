/*
 * Skins vertices on the GPU by drawing them as points through a generated vertex shader and
 * capturing its outputs in the destination vertex buffer with transform feedback. A pose buffer
 * turns bone matrices into rows of four floats and hands them to one of three methods: a uniform
 * array, a uniform block or a float texture. A request combines the pose's method and rounded bone
 * count with the vertex layout into a key, finds or builds the program for it and queues a job; a
 * flush then runs the queue grouped by program. The pose must be updated before it is requested,
 * since a pose without a method is not runnable. Programs, jobs and the set of live poses share
 * one static state.
 */
#include "Runtime/GfxDevice/GLES/TransformFeedbackSkinningGLES.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/GfxDevice/GLES/GLIncludes.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/RenderTargetManagerGLES.h"
#include "Runtime/GfxDevice/GLES/VertexDeclarationGLES.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/VertexChannelBindings.h"
#include "Runtime/Textures/TextureFormat.h"

namespace
{
constexpr int kSkinTextureDimension = 2;

// The uniform-array limit: three vec4 per bone, ten vec4 kept for the rest of the program. A vertex
// stage too small for even that (a negative limit) takes no uniform-array bones at all.
int UniformArrayBoneLimit(const GraphicsCapsGLES& caps)
{
    // With 1024 components this gives 256 vec4, 246 after the reserve, and 82 bones. The caller
    // compares with a strict less-than, so of the counts rounded to 8, 80 still fits and 88 does
    // not.
    return (caps.maxVertexUniformComponents / 4 - 10) / 3;
}
bool UniformArrayCanHandle(const GraphicsCapsGLES& caps, uint32_t boneCount)
{
    // Both sides are widened to signed 64 bits; in an unsigned comparison a negative limit would
    // turn into a huge one and accept everything.
    return int64_t(boneCount) < int64_t(UniformArrayBoneLimit(caps));
}
bool UniformBlockCanHandle(const GraphicsCapsGLES& caps, uint32_t boneCount)
{
    // A bone takes three vec4 of 16 bytes, hence 48. A block of 16384 bytes holds 341 bones, so
    // 336 is the largest rounded count that fits.
    return caps.allowUniformBufferBones && caps.maxUniformBlockSize / 48 >= int64_t(boneCount);
}

// ---- Program cache and job queue -------------------------------------------------------------------

struct FeedbackSkinProgram
{
    GLuint program;
    GLuint vertexShader;
    int boneLocation; // uniform location of "bones", or the block index of "MtxBlock"
};

// Identifies one generated program. The bone count belongs here because the shader text contains
// it as a constant that sizes its arrays; rounding counts to 8 lets poses of similar size share a
// program.
struct SkinProgramKey
{
    int bonesPerVertex;
    uint32_t channelMask;
    int kind;
    uint32_t boneCount;
    bool operator<(const SkinProgramKey& other) const
    {
        // A field added to the key must be added to both lists, or two different keys would
        // compare equal and share the wrong program.
        return std::tie(bonesPerVertex, channelMask, kind, boneCount) <
               std::tie(other.bonesPerVertex, other.channelMask, other.kind, other.boneCount);
    }
};

// Holds copies of the request and the program entry, but the pose and buffers inside the request
// are plain pointers. They have to stay alive until the flush, or be removed with
// DropQueuedSkinningFor.
struct FeedbackSkinJob
{
    SkinningRequestGLES request;
    FeedbackSkinProgram program;
};

struct SkinningState
{
    std::map<SkinProgramKey, FeedbackSkinProgram> programs;
    // Keyed by program name; jobs of one program keep their queueing order.
    std::multimap<GLuint, FeedbackSkinJob> jobs;
    // Shared by all skinning programs and compiled on first need; 0 means it does not exist.
    GLuint fragmentShader = 0;
    // Not owned. Poses enter in their constructor and leave in their destructor, so that a context
    // loss can reach the GL objects of each living pose.
    std::set<TransformFeedbackSkinPoseBuffer*> poses;
};

SkinningState& Skinning()
{
    static SkinningState state;
    return state;
}

bool HasNormal(uint32_t mask)
{
    return (mask & kShaderChannelNormalMask) != 0;
}
bool HasTangent(uint32_t mask)
{
    return (mask & kShaderChannelTangentMask) != 0;
}

void AppendNumber(EngineString& text, int64_t value)
{
    // The longest 64-bit value, with its sign, takes 20 characters plus the terminator, so 24
    // bytes suffice.
    char digits[24];
    std::snprintf(digits, sizeof(digits), "%lld", static_cast<long long>(value));
    text += digits;
}

// The declaration has to begin with the closing parenthesis: location 4 and ") in int
// in_boneIndices;" join to "layout(location=4) in int in_boneIndices;".
void AppendLocation(EngineString& text, int location, const char* declaration)
{
    text += "layout(location=";
    AppendNumber(text, location);
    text += declaration;
}

// Returns an unfinished mat4 constructor with three of its four vectors.
// BuildSkinningVertexShaderText appends the constant fourth vector and the closing parenthesis, so
// the text must not be closed here.
const char* GetMatrixExpression(TFMethodKind kind)
{
    switch (kind)
    {
    case kTFMethodUniformBuffer:
        return "mat4( Matrices.bones[int(idx)*3 + 0], Matrices.bones[int(idx)*3 + 1], Matrices.bones[int(idx)*3 + 2]";
    case kTFMethodUniform:
        return "mat4( bones[int(idx)*3 + 0], bones[int(idx)*3 + 1], bones[int(idx)*3 + 2]";
    default:
        // The texture is three texels wide, one per matrix row, and has one line per bone. The
        // coordinates point at texel centres: 1/6, 1/2 and 5/6 across, and for bone 2 of 8 down,
        // 2/8 + 0.5/8 = 0.3125.
        return "mat4("
               "textureLod(bones, vec2(0.166, (float(idx) * max_bone_count_inv) + half_texel), 0.0), "
               "textureLod(bones, vec2(0.5, (float(idx) * max_bone_count_inv) + half_texel), 0.0), "
               "textureLod(bones, vec2(0.833, (float(idx) * max_bone_count_inv) + half_texel), 0.0) ";
    }
}

// Compiles and links the program for one key. The result is written to out only on success, so a
// caller that gets false must not use it.
bool BuildSkinningProgram(GfxDeviceGLES& device, const SkinProgramKey& key, FeedbackSkinProgram& out)
{
    GLApi& api = device.Api();
    SkinningState& state = Skinning();
    if (state.fragmentShader == 0)
    {
        state.fragmentShader = api.CompileShader(kGLStageFragment, kSkinningFragmentShaderText);
        if (!api.CheckShader(state.fragmentShader))
        {
            // CheckShader left the name invalid; the next request compiles again.
            state.fragmentShader = 0;
            PrintToConsole("ERROR: Unable to compile Transform Feedback fragment shader!\n");
            return false;
        }
    }
    const EngineString text =
        BuildSkinningVertexShaderText(key.bonesPerVertex, key.channelMask, TFMethodKind(key.kind), key.boneCount);
    GLuint vertexShader = api.CompileShader(kGLStageVertex, text.c_str());
    if (!api.CheckShader(vertexShader))
    {
        PrintToConsole("ERROR: Unable to compile Transform Feedback vertex shader!\n");
        return false;
    }
    GLuint program = api.CreateProgram(vertexShader, 0, 0, 0, state.fragmentShader);
    // The order position, normal, tangent is the order of the fields in each captured record, and
    // has to match the sizes added up in GetSkinningOutputStride.
    const char* varyings[3] = {"out_pos"};
    int varyingCount = 1;
    if (HasNormal(key.channelMask))
        varyings[varyingCount++] = "out_normal";
    if (HasTangent(key.channelMask))
        varyings[varyingCount++] = "out_tangent";
    // GL takes the list of captured outputs into account at link time, so this must come before
    // LinkProgram.
    GL_CALL_ON(api, glTransformFeedbackVaryings)(program, varyingCount, varyings, GL_INTERLEAVED_ATTRIBS);
    api.LinkProgram(program);
    if (!api.CheckProgram(program))
    {
        PrintToConsole("ERROR: Unable to link Transform Feedback shader!\n");
        api.DeleteShader(vertexShader);
        return false;
    }
    int location = -1;
    switch (key.kind)
    {
    case kTFMethodUniformBuffer:
        location = int(GL_CALL_ON(api, glGetUniformBlockIndex)(program, "MtxBlock"));
        // Ties the block to binding point 0, where UniformBufferTFMethod::Bind puts the bone
        // buffer.
        GL_CALL_ON(api, glUniformBlockBinding)(program, GLuint(location), 0);
        break;
    case kTFMethodTexture:
        location = GL_CALL_ON(api, glGetUniformLocation)(program, "bones");
        // glUniform1i writes to the program in use, so the program is made current first. The
        // sampler value stays with the program, so setting it once to unit 0, the unit
        // TextureTFMethod::Bind uses, is enough.
        device.UseProgram(program, false, 0);
        GL_CALL_ON(api, glUniform1i)(location, 0);
        break;
    default:
        location = GL_CALL_ON(api, glGetUniformLocation)(program, "bones");
        break;
    }
    out = FeedbackSkinProgram{program, vertexShader, location};
    return true;
}

// Channel 0 position, 1 normal, 7 tangent on stream 0; 4 indices and 5 weights on stream 1.
VertexChannelLayout SkinningLayout(int bonesPerVertex, uint32_t mask)
{
    VertexChannelLayout layout = {};
    layout.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kChannelFormatFloat, 3};
    if (HasNormal(mask))
        layout.channels[kShaderChannelNormal] = ChannelInfo{0, 12, kChannelFormatFloat, 3};
    // The tangent follows whatever precedes it: 12 bytes of position, plus 12 of normal if there
    // is one.
    if (HasTangent(mask))
        layout.channels[kShaderChannelTangent] =
            ChannelInfo{0, uint8_t(HasNormal(mask) ? 24 : 12), kChannelFormatFloat, 4};
    const uint8_t bones = uint8_t(bonesPerVertex);
    // Weights come first in an influence record and the indices after them. For 4 bones the
    // weights fill bytes 0 to 15 and the indices start at 16, 32 bytes in all, as
    // GetBoneInfluenceStride says. A one-bone record is just the index, without a weight.
    if (bonesPerVertex >= 2)
    {
        layout.channels[kShaderChannelTexCoord1] = ChannelInfo{1, uint8_t(bones * 4), kChannelFormatRaw32, bones};
        layout.channels[kShaderChannelTexCoord2] = ChannelInfo{1, 0, kChannelFormatFloat, bones};
    }
    else
        layout.channels[kShaderChannelTexCoord1] = ChannelInfo{1, 0, kChannelFormatRaw32, 1};
    return layout;
}

VertexAttributeSourcesGLES SkinningSources(int bonesPerVertex, uint32_t mask)
{
    VertexChannelBindings bindings;
    bindings.Clear();
    bindings.Bind(kShaderChannelVertex, 0);
    if (HasNormal(mask))
        bindings.Bind(kShaderChannelNormal, 2);
    if (HasTangent(mask))
        bindings.Bind(kShaderChannelTangent, 4);
    bindings.Bind(kShaderChannelTexCoord1, 5);
    if (bonesPerVertex >= 2)
        bindings.Bind(kShaderChannelTexCoord2, 6);
    VertexAttributeSourcesGLES sources;
    // Turns the channel-to-target table round into target-to-channel form. Channels without a
    // valid target are skipped, which also keeps the shift and the array index in range.
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        const int target = bindings.targets[channel];
        if (target < 0 || target >= kVertexAttributeTargetCount)
            continue;
        sources.targetMask |= 1u << target;
        sources.sourceChannel[target] = int8_t(channel);
    }
    return sources;
}

// Draws one job. The caller has already enabled rasterizer discard and bound a complete
// framebuffer.
void RunSkinningJob(GfxDeviceGLES& device, const FeedbackSkinJob& job)
{
    GLApi& api = device.Api();
    const SkinningRequestGLES& request = job.request;
    VertexBufferGLES* destination = GetWritableVertexBufferGLES(request.destination);
    // With normal and tangent a record is 12 + 12 + 16 = 40 bytes, so 100 vertices need 4000.
    const int recordBytes = request.vertexCount * int(GetSkinningOutputStride(request.channelMask));
    // Taking the larger size avoids shrinking a destination that holds more than this job writes.
    // The data buffer is fetched only afterwards, so the pointer is the one that has the required
    // size.
    destination->EnsureDataBuffer(std::max(destination->GetSize(), recordBytes));
    DataBufferGLES* output = destination->GetDataBuffer();
    api.BindFeedbackBuffer(0, output->GetName());
    device.UseProgram(job.program.program, false, 0);
    TFMethod* method = request.pose->GetMethod();
    // Has to follow UseProgram, because the uniform-array method writes its values into the
    // program in use.
    method->Bind(job.program.boneLocation);

    const VertexDeclarationGLES declaration{SkinningLayout(request.bonesPerVertex, request.channelMask)};
    const VertexStreamGLES streams[2] = {
        {GetVertexBufferGLES(request.source.buffer), request.source.stride},
        {GetVertexBufferGLES(request.boneInfluences), GetBoneInfluenceStride(request.bonesPerVertex)},
    };
    const VertexStreamGLES noConstants[2] = {};
    BindVertexChannelsToAttributes(api, SkinningSources(request.bonesPerVertex, request.channelMask), declaration,
                                   streams, 0, 2, 0, noConstants);
    // Drawn as points, each input vertex yields exactly one captured record, in input order, so
    // output vertex n belongs to source vertex n.
    api.DrawTransformFeedback(kPrimitivePoints, request.vertexCount);
    method->AfterDraw();
    output->MarkUpdated();
    for (const VertexStreamGLES& stream : streams)
        if (stream.buffer->GetDataBuffer() != nullptr)
            stream.buffer->GetDataBuffer()->MarkUsed();
}

void FlushSkinningJobs(GfxDeviceGLES& device)
{
    GLApi& api = device.Api();
    SkinningState& state = Skinning();
    // Nothing is rasterised, but GL still refuses a draw while an incomplete framebuffer is bound (a
    // surfaceless context's framebuffer 0 before the frame's first draw): bind the pending targets.
    device.RenderTargets().PrepareForRendering();
    api.Enable(kGLCapRasterizerDiscard);
    // The map is ordered by program name, so jobs that use the same program run one after another.
    for (const auto& entry : state.jobs)
        RunSkinningJob(device, entry.second);
    state.jobs.clear();
    api.Disable(kGLCapRasterizerDiscard);
    // Binding point 0 is released only where the device has uniform buffer bindings at all.
    if (api.Caps().maxUniformBufferBindings >= 1)
        api.BindUniformBuffer(0, 0);
    api.BindFeedbackBuffer(0, 0);
}

// The last condition limits bones per vertex to 1, 2 or 4, the counts with a non-zero influence
// stride; the others are dropped before a shader is built.
bool IsRunnable(const SkinningRequestGLES& request)
{
    return request.pose != nullptr && request.pose->GetMethod() != nullptr && request.source.buffer != nullptr &&
           request.boneInfluences != nullptr && request.destination != nullptr && request.vertexCount > 0 &&
           GetBoneInfluenceStride(request.bonesPerVertex) != 0;
}
} // namespace

const char kSkinningFragmentShaderText[] = "#version 300 es\n\nprecision lowp float;\nout vec4 outcol;\n"
                                           "void main(void) { outcol = vec4(1.0, 1.0, 1.0, 1.0); }\n";

// ==== Bone counts and methods
// =========================================================================================

uint32_t RoundSkinningBoneCount(uint32_t count)
{
    // Rounds up to a multiple of 8: 1 gives 8, 8 stays 8, 9 gives 16, and 0 stays 0.
    return (count + 7u) & ~7u;
}

// The texture is the fallback and is returned without a check of its own, so the order of the
// tests is the order of preference.
TFMethodKind ChooseTFMethod(const GraphicsCapsGLES& caps, uint32_t roundedBoneCount)
{
    if (UniformArrayCanHandle(caps, roundedBoneCount))
        return kTFMethodUniform;
    if (UniformBlockCanHandle(caps, roundedBoneCount))
        return kTFMethodUniformBuffer;
    return kTFMethodTexture;
}

float* UniformTFMethod::GetWritePointer(uint32_t floatCount)
{
    m_Values.ResizeWithValue(floatCount, 0.0f);
    return m_Values.data();
}

void UniformTFMethod::Bind(int location)
{
    // GL wants the count in vec4, not floats: 8 bones are 96 floats and 24 vec4.
    GL_CALL_ON(m_Api, glUniform4fv)(location, GLsizei(m_Values.size() / 4), m_Values.data());
}

bool UniformTFMethod::CanHandle(uint32_t boneCount) const
{
    return UniformArrayCanHandle(m_Api.Caps(), boneCount);
}

UniformBufferTFMethod::~UniformBufferTFMethod()
{
    if (m_DataBuffer != nullptr)
        m_DataBuffer->Release();
}

float* UniformBufferTFMethod::GetWritePointer(uint32_t floatCount)
{
    // Each update gives back the previous buffer and acquires one for the new size, instead of
    // mapping the old one again.
    if (m_DataBuffer != nullptr)
        m_DataBuffer->Release();
    const int bytes = int(floatCount * sizeof(float));
    m_DataBuffer = BufferManagerGLES::Get().Acquire(bytes, kDataBufferUniform);
    // The mapping stays open while the pose writes its rows and is closed by Upload. Mapping can
    // fail with a null pointer, which is why the pose's copy loop tests for it.
    return static_cast<float*>(m_DataBuffer->Map(0, bytes, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT));
}

void UniformBufferTFMethod::Upload()
{
    // GL does not allow a draw to read from a buffer that is still mapped this way, so the unmap
    // must happen before the job runs.
    m_DataBuffer->Unmap();
    m_DataBuffer->MarkUpdated();
}

// The location is ignored, because the program's block was tied to binding point 0 when it was
// built.
void UniformBufferTFMethod::Bind(int)
{
    if (m_DataBuffer != nullptr)
        m_Api.BindUniformBuffer(0, m_DataBuffer->GetName());
}

void UniformBufferTFMethod::AfterDraw()
{
    if (m_DataBuffer != nullptr)
        m_DataBuffer->MarkUsed();
}

bool UniformBufferTFMethod::CanHandle(uint32_t boneCount) const
{
    return UniformBlockCanHandle(m_Api.Caps(), boneCount);
}

void UniformBufferTFMethod::ForgetGLObjects()
{
    if (m_DataBuffer != nullptr)
        m_DataBuffer->GetManager().Forget(m_DataBuffer);
    // Clearing the pointer keeps the destructor and the next GetWritePointer from releasing a
    // buffer that was already given up.
    m_DataBuffer = nullptr;
}

TextureTFMethod::TextureTFMethod(GLApi& api) : TFMethod(kTFMethodTexture), m_Api(api)
{
    for (GLuint& texture : m_Textures)
        texture = m_Api.GenTexture(kSkinTextureDimension);
}

TextureTFMethod::~TextureTFMethod()
{
    for (GLuint& texture : m_Textures)
        m_Api.DeleteTexture(texture);
}

float* TextureTFMethod::GetWritePointer(uint32_t floatCount)
{
    m_Rows = floatCount / kSkinningFloatsPerBone;
    // The array only grows; m_Rows, not the array size, tells Upload how much of it belongs to the
    // current pose.
    if (m_Values.size() < floatCount)
        m_Values.ResizeWithValue(floatCount, 0.0f);
    return m_Values.data();
}

void TextureTFMethod::Upload()
{
    GLuint& texture = m_Textures[m_Current];
    // Each of the three textures remembers its own height, so after a change of bone count each is
    // recreated when its turn comes, and one that already has the right height is reused.
    if (m_TextureRows[m_Current] != m_Rows)
    {
        m_Api.DeleteTexture(texture);
        texture =
            m_Api.CreateTexture(kSkinTextureDimension, 1, kTexFormatRGBAFloat, false, 1, 3, int(m_Rows), 1, false);
    }
    m_Api.UploadSubImage(texture, kSkinTextureDimension, 0, kTexFormatRGBAFloat, false, 0, 0, 0, 3, int(m_Rows), 1, 0,
                         m_Values.data());
    m_TextureRows[m_Current] = m_Rows;
}

void TextureTFMethod::Bind(int)
{
    m_Api.SetActiveUnit(0);
    m_Api.BindTexture(m_Textures[m_Current], kSkinTextureDimension);
}

void TextureTFMethod::AfterDraw()
{
    m_Api.BindTexture(0, kSkinTextureDimension);
    m_Current = (m_Current + 1) % 3;
}

bool TextureTFMethod::CanHandle(uint32_t boneCount) const
{
    // Each bone takes one line of the texture, so the bone count is limited by the maximum texture
    // height.
    return int64_t(GetGraphicsCaps().maxTextureSize) >= int64_t(boneCount);
}

// A ring entry with no rows is made again by its next upload.
void TextureTFMethod::ForgetGLObjects()
{
    for (int i = 0; i < 3; ++i)
    {
        m_Textures[i] = 0;
        m_TextureRows[i] = 0;
    }
}

// ==== Pose buffers
// =====================================================================================================

TransformFeedbackSkinPoseBuffer::TransformFeedbackSkinPoseBuffer()
{
    Skinning().poses.insert(this);
}

TransformFeedbackSkinPoseBuffer::~TransformFeedbackSkinPoseBuffer()
{
    Skinning().poses.erase(this);
    ZentuDelete(m_Method, kMemGfxDevice);
}

void TransformFeedbackSkinPoseBuffer::Update(GLApi& api, const Matrix4x4f* bones, uint32_t count)
{
    const uint32_t rounded = RoundSkinningBoneCount(count);
    // An existing method is kept as long as it can take the new count, even if ChooseTFMethod
    // would now pick another. A pose that shrinks can therefore stay on the texture method.
    if (rounded != m_BoneCount && m_Method != nullptr && !m_Method->CanHandle(rounded))
    {
        ZentuDelete(m_Method, kMemGfxDevice);
        m_Method = nullptr;
    }
    m_BoneCount = rounded;
    if (m_Method == nullptr)
    {
        switch (ChooseTFMethod(api.Caps(), rounded))
        {
        case kTFMethodUniform:
            m_Method = ZentuNew<UniformTFMethod>(kMemGfxDevice, api);
            break;
        case kTFMethodUniformBuffer:
            m_Method = ZentuNew<UniformBufferTFMethod>(kMemGfxDevice, api);
            break;
        default:
            m_Method = ZentuNew<TextureTFMethod>(kMemGfxDevice, api);
            break;
        }
    }
    float* out = m_Method->GetWritePointer(rounded * kSkinningFloatsPerBone);
    // Rounding normally makes this equal to count. The bones added by rounding have no source
    // matrix and are not written here.
    const uint32_t written = std::min(rounded, count);
    for (uint32_t bone = 0; bone < written && out != nullptr; ++bone)
    {
        const float* m = bones[bone].GetPtr();
        float* row = out + bone * kSkinningFloatsPerBone;
        // Reads the matrix column by column and stores it row by row, so the x translation in
        // m[12] lands in row[3]. The fourth row is left out, since the shader supplies it as the
        // constant 0, 0, 0, 1.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                row[r * 4 + c] = m[c * 4 + r];
    }
    m_Method->Upload();
}

// ==== Program texts
// ====================================================================================================

uint32_t GetSkinningOutputStride(uint32_t channelMask)
{
    return 12u + (HasNormal(channelMask) ? 12u : 0u) + (HasTangent(channelMask) ? 16u : 0u);
}

// Per bone a record holds a 4-byte weight and a 4-byte index, so 2 bones take 16 bytes and 4 take
// 32; a single bone needs only its index. The 0 for other counts is what IsRunnable tests to
// reject a request.
uint32_t GetBoneInfluenceStride(int bonesPerVertex)
{
    switch (bonesPerVertex)
    {
    case 1:
        return 4;
    case 2:
        return 16;
    case 4:
        return 32;
    default:
        return 0;
    }
}

// Assembles the shader source for one key. Its output names must match the captured names in
// BuildSkinningProgram, and its bone names the ones looked up there; a change on one side needs
// the same change on the other.
EngineString BuildSkinningVertexShaderText(int bonesPerVertex, uint32_t channelMask, TFMethodKind kind,
                                           uint32_t boneCount)
{
    const bool normal = HasNormal(channelMask);
    const bool tangent = HasTangent(channelMask);
    EngineString text = "#version 300 es\n\nconst int max_bone_count = ";
    AppendNumber(text, boneCount);
    text += ";\nconst highp float max_bone_count_inv = 1.0 / float(max_bone_count); \n"
            "const highp float half_texel = 0.5 * max_bone_count_inv; \n";
    AppendLocation(text, 0, ") in vec3 in_vertex;\n");
    if (normal)
        AppendLocation(text, 2, ") in vec3 in_normal;\n");
    if (tangent)
        AppendLocation(text, 3, ") in vec4 in_tangent;\n");
    if (bonesPerVertex == 2)
    {
        AppendLocation(text, 4, ") in ivec2 in_boneIndices;\n");
        AppendLocation(text, 5, ") in vec2  in_boneWeights;\n");
    }
    else if (bonesPerVertex == 4)
    {
        AppendLocation(text, 4, ") in ivec4 in_boneIndices;\n");
        AppendLocation(text, 5, ") in vec4  in_boneWeights;\n");
    }
    else
        AppendLocation(text, 4, ") in int in_boneIndices;\n");
    text += "out vec3 out_pos;\n";
    if (normal)
        text += "out vec3 out_normal;\n";
    if (tangent)
        text += "out vec4 out_tangent;\n";
    text += "\n";
    switch (kind)
    {
    case kTFMethodUniformBuffer:
        text += "uniform MtxBlock { vec4 bones[max_bone_count*3]; } Matrices;\n";
        break;
    case kTFMethodUniform:
        text += "uniform vec4 bones[max_bone_count*3];\n";
        break;
    default:
        // Samplers of a vertex stage default to lowp: the bones would come back as lowp values (16-bit
        // floats on Mesa, at best 8 bits within +-2 elsewhere), and positions far from the origin would
        // be skinned wrongly.
        text += "uniform highp sampler2D bones;\n";
        break;
    }
    // The macro body joins the open expression from GetMatrixExpression with the fourth vector and
    // the closing parenthesis appended next.
    text += "#define GET_MATRIX(idx) ";
    text += GetMatrixExpression(kind);
    text += ", vec4(0.0, 0.0, 0.0, 1.0))\n\nvoid main(void)\n{\n\tvec4 inpos = vec4(in_vertex.xyz, 1.0);\n";
    if (bonesPerVertex == 2 || bonesPerVertex == 4)
    {
        // The first influence starts the sum and is applied without a test. The others are added
        // only for a weight above 0, so the index in an unused slot is not read. The weights are
        // not normalised, so they are expected to add up to 1.
        text += " mat4 localToWorldMatrix = GET_MATRIX(in_boneIndices.x) * in_boneWeights[0];\n";
        text += "\tif(in_boneWeights[1] > 0.0)\n";
        text += "\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.y) * in_boneWeights[1] ;\n ";
        if (bonesPerVertex == 4)
        {
            text += "\tif(in_boneWeights[2] > 0.0)\n";
            text += "\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.z) * in_boneWeights[2] ;\n ";
            text += "\tif(in_boneWeights[3] > 0.0)\n";
            text += "\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.w) * in_boneWeights[3] ;\n ";
        }
    }
    else
        text += " mat4 localToWorldMatrix = GET_MATRIX(in_boneIndices);\n";
    // The vector stands on the left because the mat4 was built with the bone's rows as its
    // columns; each output component is then the dot product of the position with one row.
    text += "\tout_pos = (inpos * localToWorldMatrix).xyz;\n\tgl_Position = vec4(out_pos.xyz, 1.0);\n";
    // A w of 0 keeps the translation out of a direction. The result's w is 0 as well, so
    // normalising the vec4 gives xyz unit length.
    if (normal)
        text += "\tout_normal = normalize( ( vec4(in_normal.xyz, 0.0) * localToWorldMatrix)).xyz;\n";
    // Only xyz is transformed; the tangent's w is passed through unchanged.
    if (tangent)
        text += "\tout_tangent = vec4( normalize( ( vec4(in_tangent.xyz, 0.0) * localToWorldMatrix)).xyz, "
                "in_tangent.w);\n";
    text += "}\n";
    return text;
}

// ==== Requests
// =========================================================================================================

void SkinOnGPUWithTransformFeedback(GfxDeviceGLES& device, const SkinningRequestGLES& request, bool flush)
{
    SkinningState& state = Skinning();
    if (IsRunnable(request))
    {
        const SkinProgramKey key{request.bonesPerVertex, request.channelMask, int(request.pose->GetMethod()->GetKind()),
                                 request.pose->GetBoneCount()};
        auto found = state.programs.find(key);
        if (found == state.programs.end())
        {
            // If the build fails, nothing is cached and this request is not queued, but jobs
            // already waiting can still be flushed. A later request with the same key tries to
            // build again.
            FeedbackSkinProgram built{};
            if (BuildSkinningProgram(device, key, built))
                found = state.programs.emplace(key, built).first;
        }
        // A multimap inserts behind existing entries with an equal key, which is what keeps the
        // jobs of one program in queueing order.
        if (found != state.programs.end())
            state.jobs.emplace(found->second.program, FeedbackSkinJob{request, found->second});
    }
    // Tested apart from the request, so a call whose request is not runnable can still flush what
    // earlier calls queued.
    if (flush && !state.jobs.empty())
        FlushSkinningJobs(device);
}

void ReleaseGPUSkinningResources(GLApi& api)
{
    SkinningState& state = Skinning();
    if (state.fragmentShader != 0)
    {
        api.DeleteShader(state.fragmentShader);
        state.fragmentShader = 0;
    }
    // Each entry owns its vertex shader besides the program, so both names are deleted before the
    // map is cleared.
    for (auto& entry : state.programs)
    {
        api.DeleteProgram(entry.second.program);
        api.DeleteShader(entry.second.vertexShader);
    }
    state.programs.clear();
}

// Deletes nothing through GL, because the names ended with the lost context. Queued jobs go too,
// since they carry program names, and the living poses keep their method but drop its GL objects.
void ForgetGPUSkinningAfterContextLoss()
{
    SkinningState& state = Skinning();
    state.fragmentShader = 0;
    state.programs.clear();
    state.jobs.clear();
    for (TransformFeedbackSkinPoseBuffer* pose : state.poses)
        if (pose->GetMethod() != nullptr)
            pose->GetMethod()->ForgetGLObjects();
}

// Removes the queued jobs that refer to the pose or the buffer, whether as source, influences or
// destination. A null argument matches nothing, so a caller can pass just one of the two.
void DropQueuedSkinningFor(const GPUSkinPoseBuffer* pose, const VertexBuffer* buffer)
{
    std::multimap<GLuint, FeedbackSkinJob>& jobs = Skinning().jobs;
    for (auto it = jobs.begin(); it != jobs.end();)
    {
        const SkinningRequestGLES& request = it->second.request;
        const bool reads = (pose != nullptr && request.pose == pose) ||
                           (buffer != nullptr && (request.source.buffer == buffer || request.boneInfluences == buffer ||
                                                  request.destination == buffer));
        // The iterator comes from erase when a job is removed, since the erased one can no longer
        // be advanced.
        it = reads ? jobs.erase(it) : std::next(it);
    }
}

// Empties the queue without drawing; the programs stay cached for later requests.
void ClearQueuedSkinning()
{
    Skinning().jobs.clear();
}

// Counts the programs that were built successfully, one for each distinct key.
size_t GetSkinningProgramCount()
{
    return Skinning().programs.size();
}

size_t GetQueuedSkinningJobCount()
{
    return Skinning().jobs.size();
}
