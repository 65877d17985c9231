/*
 * Holds lists of shader variants and draws each usable one once with an invisible triangle, so
 * that its program has been used before a real draw needs it. Collections register themselves by
 * instance ID on construction and leave the registry on destruction, which is how
 * FindShaderVariantCollection reaches them. WarmUp prepares the frame and a single vertex chunk,
 * then DrawVariants applies each variant's pass and draws that chunk, putting the shared matrices
 * and keywords back at the end.
 */
#include "Runtime/Shaders/ShaderVariantCollection.h"

#include <cstring>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VertexChannelBindings.h"
#include "Runtime/GfxDevice/VertexChannelLayout.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Shaders/Fragscape/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderGlobalState.h"

namespace
{
// The warm-up triangle: three vertices of the interleaved position, normal, colour, two texture
// coordinate sets and tangent, all zero, so that every variant draws nothing visible.
constexpr uint32_t kWarmUpVertexStride = 60;
constexpr uint32_t kWarmUpVertexCount = 3;

typedef std::map<int32_t, ShaderVariantCollection*, std::less<int32_t>,
                 stl_allocator<std::pair<const int32_t, ShaderVariantCollection*>, kMemShader>>
    CollectionRegistry;
// Null while no collection exists: the first constructor creates the map and the last destructor
// frees it.
CollectionRegistry* s_Collections = nullptr;

CollectionRegistry& Collections()
{
    if (s_Collections == nullptr)
        s_Collections = ZentuNew<CollectionRegistry>(kMemShader);
    return *s_Collections;
}

// The warm-up vertex restricted to the channels the pass reads; the device keeps the declaration.
VertexDeclaration* WarmUpVertexDeclaration(GfxDevice& device, uint32_t channelMask)
{
    // Row n belongs to bit n of the channel mask. The byte offsets must agree with the stride: the
    // tangent starts at 44 and takes 16 bytes, which ends the vertex at 60.
    static const ChannelInfo kChannels[kShaderChannelCount] = {
        {0, 0, kChannelFormatFloat, 3},  // position
        {0, 12, kChannelFormatFloat, 3}, // normal
        {0, 24, kChannelFormatColor, 4}, // colour
        {0, 28, kChannelFormatFloat, 2}, // first texture coordinates
        {0, 36, kChannelFormatFloat, 2}, // second texture coordinates
        {0, 0, 0, 0},
        {0, 0, 0, 0},
        {0, 44, kChannelFormatFloat, 4}, // tangent
    };
    VertexChannelLayout layout;
    // Channels outside the mask stay zeroed, like the two unused rows above.
    std::memset(&layout, 0, sizeof(layout));
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
        if ((channelMask & (1u << channel)) != 0)
            layout.channels[channel] = kChannels[channel];
    return device.GetVertexDeclaration(layout);
}

// The first pass of the pass type in the first subshader within the LOD limit that has one.
Fragscape::RuntimePass* FindWarmUpPass(const Fragscape::RuntimeShader& shader, int32_t passType)
{
    for (size_t s = 0; s < shader.SubShaderCount(); ++s)
    {
        const Fragscape::RuntimeSubShader& subShader = shader.GetSubShader(s);
        // With a limit of 200, a subshader of LOD 300 is skipped and one of LOD 150 is searched.
        if (subShader.GetLOD() > GetGlobalMaximumLOD() || subShader.PassCount() == 0)
            continue;
        for (size_t p = 0; p < subShader.PassCount(); ++p)
            if (subShader.GetPass(p)->GetLightMode() == passType)
                return subShader.GetPass(p);
    }
    return nullptr;
}
} // namespace

ShaderVariantCollection::ShaderVariantCollection()
{
    {
        // The unlocked ID call relies on the registry lock being held; the inner braces release it
        // before the collection is registered.
        ObjectRegistryLock lock;
        m_InstanceID = TakeNextRuntimeInstanceIDValueUnlocked();
    }
    Collections()[m_InstanceID] = this;
}

ShaderVariantCollection::~ShaderVariantCollection()
{
    // The map cannot be null here, because the constructor put this collection into it.
    Collections().erase(m_InstanceID);
    if (s_Collections->empty())
    {
        ZentuDelete(s_Collections, kMemShader);
        s_Collections = nullptr;
    }
}

void ShaderVariantCollection::AddVariant(int32_t shaderInstanceID, const ShaderKeywordSet& keywords, int32_t passType)
{
    VariantMap::iterator entry = m_Variants.find(shaderInstanceID);
    // The array is created on the shader's first variant. Later ones are appended without a
    // duplicate check, so a variant added twice is drawn twice.
    if (entry == m_Variants.end())
        entry = m_Variants.emplace(shaderInstanceID, dynamic_array<ShaderVariant>(kMemShader)).first;
    entry->second.push_back(ShaderVariant{keywords, passType});
}

void ShaderVariantCollection::WarmUp()
{
    // An empty collection returns without setting the flag, so it can still be warmed up once it
    // has variants.
    if (m_WarmedUp || m_Variants.empty())
        return;
    // Set before the device is checked, so a missing device or a frame that fails to start also
    // uses up the attempt.
    m_WarmedUp = true;
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    // Inside a caller's frame, nothing is begun or ended here, and that frame stays open.
    const bool beganFrame = !device->IsInsideFrame();
    if (beganFrame)
    {
        device->BeginFrame();
        if (!device->IsValidState())
        {
            // BeginFrame has already been called, so it is paired with EndFrame even though
            // nothing is drawn.
            device->EndFrame();
            return;
        }
    }
    DynamicVBO* vbo = device->GetRenderer() != kGfxRendererNone ? device->GetDynamicVBO() : nullptr;
    DynamicVBOChunkHandle chunk;
    if (vbo != nullptr && vbo->GetChunk(kWarmUpVertexStride, kWarmUpVertexCount, 0, kPrimitiveTriangleStrip, chunk))
    {
        std::memset(chunk.vertices, 0, kWarmUpVertexStride * kWarmUpVertexCount);
        // The chunk is filled and released before the first draw, with all three vertices used and
        // no indices. Every variant then draws this same chunk.
        vbo->ReleaseChunk(chunk, kWarmUpVertexCount, 0);
        DrawVariants(*device, *vbo, chunk);
    }
    if (beganFrame)
        device->EndFrame();
}

// Borrows the device's matrices and the global keywords for the length of the loop. Unusable
// entries are skipped with continue, so the restoring lines at the end are still reached.
void ShaderVariantCollection::DrawVariants(GfxDevice& device, DynamicVBO& vbo, const DynamicVBOChunkHandle& chunk) const
{
    const Matrix4x4f world = device.GetWorldMatrix(), view = device.GetViewMatrix(),
                     projection = device.GetProjectionMatrix();
    Matrix4x4f fullScreen;
    fullScreen.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
    device.SetProjectionMatrix(fullScreen);
    device.SetViewMatrix(Matrix4x4f::identity);
    ShaderGlobalState& global = GetShaderGlobalState();
    // A copy, since global refers to the live state whose keywords the loop overwrites.
    const ShaderKeywordSet keywords = global.keywords;

    for (const VariantMap::value_type& entry : m_Variants)
    {
        Shader* shader = PPtr<Shader>(entry.first).Dereference();
        Fragscape::RuntimeShader* form = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
        // Without a runtime form there are no passes to search, so all of this shader's variants
        // are skipped.
        if (form == nullptr)
            continue;
        for (const ShaderVariant& variant : entry.second)
        {
            // Both ends of the range are accepted; a pass type outside it is ignored.
            if (variant.passType < kLightModeAlways || variant.passType > kLightModeMeta)
                continue;
            Fragscape::RuntimePass* pass = FindWarmUpPass(*form, variant.passType);
            if (pass == nullptr || pass->GetKind() != Fragscape::kRuntimePassNormal)
                continue;
            // ApplyShaderPass receives the keywords through global, so they must be in place
            // before the call.
            global.keywords = variant.keywords;
            const VertexChannelBindings* bindings =
                ApplyShaderPass(*pass, 0, form->GetDefaultSheet(), global, shader, 0);
            // Null bindings leave nothing to draw with. Otherwise their source mask limits the
            // vertex declaration to the channels this pass reads.
            if (bindings != nullptr)
                vbo.DrawChunk(chunk, *bindings, WarmUpVertexDeclaration(device, bindings->sourceMask));
        }
    }

    // Later rendering shares this state and would otherwise run with the last variant's keywords
    // and the warm-up projection.
    global.keywords = keywords;
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(view);
    device.SetWorldMatrix(world);
}

ShaderVariantCollection* FindShaderVariantCollection(int32_t instanceID)
{
    // Reads the pointer directly, not through Collections(), so that a lookup does not create an
    // empty registry.
    if (s_Collections == nullptr)
        return nullptr;
    CollectionRegistry::const_iterator found = s_Collections->find(instanceID);
    return found != s_Collections->end() ? found->second : nullptr;
}
