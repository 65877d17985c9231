/*
 * Lends out render textures and takes them back for reuse. A request is first reduced to concrete
 * formats and a concrete size, then compared with the free textures, and a new texture is made
 * when none matches. A lent texture is known by its ID in m_InUse; releasing it moves the ID into
 * a list entry stamped with the current frame, and ReleaseUnusedTextures measures ages from that
 * stamp. Entries exist for free textures alone and are recycled through m_SpareEntries, while
 * m_Chunks keeps their memory until the pool dies.
 */
#include "Runtime/Textures/TempRenderTexturePool.h"

#include <cstdio>
#include <cstdlib>

#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/ObjectDestruction.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
TempRenderTexturePool* s_Pool;

// Entries come in chunks of this many bytes.
constexpr size_t kTempBufferChunkBytes = 32 * 1024;
// Hide flags of pooled textures: not saved, not shown, not unloaded with the scene.
constexpr int kTempBufferHideFlags = 61;

// The ID may belong to a texture destroyed since it was stored, which gives null. The class ID is
// tested before the static_cast because the map holds objects of other classes too.
RenderTexture* ResolveTempBuffer(int32_t instanceID)
{
    Object* object = FindObjectInMap(instanceID);
    return object != nullptr && object->GetClassID() == kClassRenderTexture ? static_cast<RenderTexture*>(object)
                                                                            : nullptr;
}

bool IsTempBufferPowerOfTwo(int value)
{
    // Subtracting 1 flips the lowest set bit and the bits below it, so a single set bit leaves
    // nothing in common: 8 & 7 is 0, but 6 & 5 is 4.
    return value > 0 && (value & (value - 1)) == 0;
}
} // namespace

TempRenderTexturePool::~TempRenderTexturePool()
{
    // Members are destroyed in reverse order, so m_Chunks frees the entries before m_Free goes;
    // unlinking first keeps the list from referring to freed nodes. Textures are not destroyed
    // here, so DestroyAll has to run before.
    m_Free.UnlinkAll();
}

TempRenderTexturePool::Entry* TempRenderTexturePool::AllocateEntry()
{
    if (m_SpareEntries.empty())
    {
        const size_t count = kTempBufferChunkBytes / sizeof(Entry);
        m_Chunks.emplace_back(new Entry[count]);
        // Room for every entry there is, so giving one back never grows the stack.
        m_SpareEntries.reserve(m_Chunks.size() * count);
        for (size_t i = 0; i < count; ++i)
            m_SpareEntries.push_back(&m_Chunks.back()[i]);
    }
    Entry* entry = m_SpareEntries.back();
    m_SpareEntries.pop_back();
    return entry;
}

// The entry must already be unlinked from m_Free: the spare stack is last in, first out, so the
// next AllocateEntry returns this very entry and ReleaseTempBuffer links it again.
void TempRenderTexturePool::FreeEntry(Entry& entry)
{
    m_SpareEntries.push_back(&entry);
}

RenderTexture* TempRenderTexturePool::GetTempBuffer(int width, int height, int depthFormat, int colorFormat,
                                                    uint32_t flags, int readWrite, int antiAliasing)
{
    GfxDevice& device = *GetGfxDevice();
    const int hdrFormat = device.GetDefaultHDRRenderTextureFormat();
    // The placeholders are resolved before the search because pooled textures are given the
    // concrete format, and a placeholder would not compare equal to it.
    if (colorFormat == RenderTexture::kColorFormatDefaultHDR)
        colorFormat = hdrFormat;
    else if (colorFormat == RenderTexture::kColorFormatDefault)
        colorFormat = device.GetDefaultRenderTextureFormat();
    // The HDR format is excluded even when sRGB is asked for explicitly, and outside linear colour
    // space the flag is false for every mode.
    const bool sRGB = GetActiveColorSpace() == kLinearColorSpace &&
                      (readWrite == kReadWriteDefault || readWrite == kReadWriteSRGB) && colorFormat != hdrFormat;
    const bool cube = (flags & kCube) != 0;

    if (width < 1 || height < 1)
    {
        RectInt camera;
        if (cube || !GetCurrentCameraRect(camera, false))
            return nullptr;
        // One size below 1 is enough to take both from the camera. With a 1920x1080 camera, -2 and
        // -2 give 960x540, while 512 and 0 give 1920x1080.
        width = width < 0 ? camera.width / std::abs(width) : camera.width;
        height = height < 0 ? camera.height / std::abs(height) : camera.height;
    }
    if (antiAliasing < 1 || antiAliasing > 8 || !IsTempBufferPowerOfTwo(antiAliasing))
        return nullptr;
    if (cube && (width != height || !IsTempBufferPowerOfTwo(width)))
        return nullptr;
    const int dimension = cube ? RenderTexture::kDimensionCube : RenderTexture::kDimension2D;
    const bool temporaryDepth = (flags & kTemporaryDepth) != 0;

    RenderTexture* found = nullptr;
    Entry* foundEntry = nullptr;
    m_Free.ForEach(
        [&](Entry& entry)
        {
            // The walk goes on after a hit, so this test makes the first match visited win.
            if (found != nullptr)
                return;
            RenderTexture* texture = ResolveTempBuffer(entry.instanceID);
            if (texture != nullptr && texture->GetDepthFormat() == depthFormat &&
                texture->GetColorFormat() == colorFormat && texture->GetDimension() == dimension &&
                texture->GetSRGBReadWrite() == sRGB && texture->GetAntiAliasing() == antiAliasing &&
                texture->GetTemporaryDepth() == temporaryDepth && texture->GetWidth() == width &&
                texture->GetHeight() == height)
            {
                found = texture;
                foundEntry = &entry;
            }
        });
    if (found != nullptr)
    {
        m_InUse.insert(found->GetInstanceID());
        foundEntry->node.Unlink();
        FreeEntry(*foundEntry);
        GLTextureSettings& settings = found->GetSettings();
        // The last borrower may have changed the sampling settings, so they go back to the
        // defaults, then to clamping without anisotropy. Writing through the reference does not
        // reach the device, hence the ApplySettings call.
        settings = GLTextureSettings();
        settings.m_WrapMode = 1;
        settings.m_Aniso = 0;
        found->ApplySettings();
        if ((flags & kDiscardContents) != 0)
            RenderTexture::DiscardContentsIfCreated(found, true, true);
        return found;
    }

    ++m_CreatedCount;
    RenderTexture* texture =
        static_cast<RenderTexture*>(ProduceObject(kClassRenderTexture, 0, kMemTexture, kCreateObjectDefault));
    texture->Reset();
    texture->SetHideFlags(kTempBufferHideFlags);
    char name[64];
    std::snprintf(name, sizeof(name), "TempBuffer %d %ix%i", m_CreatedCount, width, height);
    texture->SetName(name);
    // The values set from here on are those the search above compares. A further property has to
    // be added in both places, or a texture that differs in it would be handed out as a match.
    texture->SetWidth(width);
    texture->SetHeight(height);
    texture->SetColorFormat(colorFormat);
    texture->SetDepthFormat(depthFormat);
    texture->SetDimension(dimension);
    texture->SetSRGBReadWrite(sRGB);
    texture->SetAntiAliasing(antiAliasing);
    texture->SetTemporaryDepth(temporaryDepth);
    texture->Awake(kAwakeAddedFromCode);
    texture->Create();
    m_InUse.insert(texture->GetInstanceID());
    return texture;
}

void TempRenderTexturePool::ReleaseTempBuffer(RenderTexture* texture)
{
    if (texture == nullptr)
        return;
    const int32_t id = texture->GetInstanceID();
    // Erasing doubles as the ownership test: a second release of the same texture finds no ID and
    // is reported, so one texture cannot get two free entries.
    if (m_InUse.erase(id) == 0)
    {
        ErrorString("Attempting to release RenderTexture that were not gotten as a temp buffer", id);
        return;
    }
    Entry* entry = AllocateEntry();
    entry->frame = m_FrameCounter;
    entry->instanceID = id;
    m_Free.PushBack(entry->node);
}

void TempRenderTexturePool::ReleaseUnusedTextures(int maximumAge)
{
    ++m_FrameCounter;
    m_Free.ForEach(
        [&](Entry& entry)
        {
            // Unsigned difference: a counter that wrapped still gives the true age.
            const uint32_t age = m_FrameCounter - entry.frame;
            // The counter has already advanced, so ages start at 1. With maximumAge 2, a texture
            // released at frame 10 survives the calls that reach 11 and 12 and is destroyed at 13.
            // A negative maximumAge destroys every free texture.
            if (maximumAge >= 0 && age <= uint32_t(maximumAge))
                return;
            DestroyObjectImmediate(ResolveTempBuffer(entry.instanceID));
            // The entry is unlinked in the middle of the walk, so ForEach has to allow removal of
            // the node it is visiting.
            entry.node.Unlink();
            FreeEntry(entry);
        });
}

void TempRenderTexturePool::DestroyAll()
{
    // The IDs move to a local set so that the loop walks a container which a release during
    // destruction cannot change. The clear is needed because a moved-from set is left in an
    // unspecified state.
    const std::set<int32_t> inUse = std::move(m_InUse);
    m_InUse.clear();
    for (int32_t id : inUse)
        DestroyObjectImmediate(ResolveTempBuffer(id));
    m_Free.ForEach(
        [&](Entry& entry)
        {
            DestroyObjectImmediate(ResolveTempBuffer(entry.instanceID));
            entry.node.Unlink();
            FreeEntry(entry);
        });
}

void CreateTempRenderTexturePool()
{
    if (s_Pool == nullptr)
        s_Pool = ZentuNew<TempRenderTexturePool>(kMemTexture);
}

void DestroyTempRenderTexturePool()
{
    // The destructor merely unlinks entries, so the textures have to be destroyed before the pool
    // is deleted.
    if (s_Pool)
        s_Pool->DestroyAll();
    ZentuDelete(s_Pool, kMemTexture);
    s_Pool = nullptr;
}

TempRenderTexturePool* GetTempRenderTexturePool()
{
    return s_Pool;
}
