/*
 * Clips rectangles, searches sorted integers and builds the textures that GI output goes into.
 * Both texture creators follow one order: produce, reset and awake the object, allocate its
 * pixels, then let FinishGITexture clear and upload them. An object whose allocation is refused is
 * deleted before null is returned.
 */
#include "Runtime/GI/Enlighten/GISupport.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Textures/Cubemap.h"

namespace
{
// Hidden and not saved.
constexpr int kGITextureHideFlags = 61;

// The shared last steps: usage mode, private cleared pixels, one upload.
void FinishGITexture(Texture2D& texture, int usageMode)
{
    texture.SetUsageMode(usageMode);
    // The texture needs its own pixels before the memset, which would otherwise clear data shared
    // with another texture. The upload comes last so that it sends the zeros.
    texture.UnshareTextureData();
    if (SharedTextureData* data = texture.GetSharedTextureData())
        std::memset(data->GetData(), 0, data->GetDataSize());
    texture.ApplyUpload();
}
} // namespace

void ClipRectToRect(Rectf& rect, const Rectf& clip)
{
    // The far edges are taken before rect.x and rect.y are overwritten. With x 2, width 10 and a
    // clip of x 5, width 4, right is 9, x becomes 5 and the width 4.
    const float right = std::min(rect.x + rect.width, clip.x + clip.width);
    const float top = std::min(rect.y + rect.height, clip.y + clip.height);
    rect.x = std::max(rect.x, clip.x);
    rect.y = std::max(rect.y, clip.y);
    // Rectangles that do not overlap give a negative difference here, which becomes an empty size.
    rect.width = std::max(right - rect.x, 0.0f);
    rect.height = std::max(top - rect.y, 0.0f);
}

bool SortedIntVectorContains(const int32_t* sorted, size_t count, int32_t value)
{
    // Needs ascending order. In {1, 4, 9} a search for 5 lands on 9 and fails the comparison; the
    // end test comes first because an empty array or a larger value yields no element to read.
    const int32_t* found = std::lower_bound(sorted, sorted + count, value);
    return found != sorted + count && *found == value;
}

Cubemap* CreateRuntimeCubemap(AwakeMode awakeMode, MemoryLabel label)
{
    Cubemap* cube = static_cast<Cubemap*>(ProduceObject(kClassCubemap, 0, label, kCreateObjectDefault));
    if (cube == nullptr)
        return nullptr;
    cube->Reset();
    cube->Awake(awakeMode);
    return cube;
}

Texture2D* CreateGITexture2D(int width, int height, TextureFormat format, int usageMode, const char* name)
{
    Texture2D* texture =
        static_cast<Texture2D*>(ProduceObject(kClassTexture2D, 0, kMemBaseObject, kCreateObjectDefault));
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    texture->Awake(kAwakeAddedFromCode);
    texture->SetHideFlags(kGITextureHideFlags);
    if (!texture->InitTexture(width, height, format, 0u, 1, -1, nullptr))
    {
        DeleteObject(texture);
        return nullptr;
    }
    texture->SetName(name);
    FinishGITexture(*texture, usageMode);
    return texture;
}

Cubemap* CreateGICubemap(int size, TextureFormat format, int usageMode, bool mipMaps)
{
    Cubemap* cube = CreateRuntimeCubemap(kAwakeAddedFromCode, kMemBaseObject);
    if (cube == nullptr)
        return nullptr;
    cube->SetHideFlags(kGITextureHideFlags);
    if (!cube->InitTexture(size, size, format, mipMaps ? Texture2D::kMipMaps : 0u, Cubemap::kFaceCount, -1, nullptr))
    {
        DeleteObject(cube);
        return nullptr;
    }
    cube->SetFilterMode(2);
    cube->SetName("Zentu GI cubemap");
    FinishGITexture(*cube, usageMode);
    return cube;
}
