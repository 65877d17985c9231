#pragma once
// A list of shader variants to prepare before the first frame draws them: per shader the keyword sets
// and pass types (light modes) that will be used. Warming a collection up draws each listed variant
// once into a degenerate triangle, so that the device compiles and links its programs at start-up
// instead of in the middle of a frame.
//
// No file stores a collection: code makes them. Each takes a run-time instance ID at construction,
// under which the graphics settings' preload list finds it (FindShaderVariantCollection).
//
// Main thread.
#include <cstdint>
#include <map>

#include "Runtime/Core/Memory/STLAllocator.h"
#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Shaders/ShaderKeywords.h"

class GfxDevice;
class DynamicVBO;
struct DynamicVBOChunkHandle;

struct ShaderVariant
{
    ShaderKeywordSet keywords;
    int32_t passType; // the light mode whose pass is drawn, 0 (Always) to 11 (Meta)
};

class ShaderVariantCollection
{
public:
    ShaderVariantCollection();
    ~ShaderVariantCollection();
    ShaderVariantCollection(const ShaderVariantCollection&) = delete;
    ShaderVariantCollection& operator=(const ShaderVariantCollection&) = delete;

    int32_t GetInstanceID() const { return m_InstanceID; }
    void AddVariant(int32_t shaderInstanceID, const ShaderKeywordSet& keywords, int32_t passType);
    size_t GetShaderCount() const { return m_Variants.size(); }
    bool IsWarmedUp() const { return m_WarmedUp; }

    // Draws every variant once; runs only the first time it finds variants. Shaders that do not
    // resolve, pass types outside 0 to 11 and grab passes are skipped; the global keywords and the
    // device matrices are as before afterwards. Inside a device frame (one is begun and ended here when
    // none is open); nothing is drawn on a device without a renderer or one in an invalid state.
    void WarmUp();

private:
    void DrawVariants(GfxDevice& device, DynamicVBO& vbo, const DynamicVBOChunkHandle& chunk) const;

    typedef std::map<int32_t, dynamic_array<ShaderVariant>, std::less<int32_t>,
                     stl_allocator<std::pair<const int32_t, dynamic_array<ShaderVariant>>, kMemShader>>
        VariantMap;
    VariantMap m_Variants; // by the shader's instance ID
    int32_t m_InstanceID;
    bool m_WarmedUp = false;
};

// The living collection with the ID, or null.
ShaderVariantCollection* FindShaderVariantCollection(int32_t instanceID);
