/*
 * Keeps one small record per texture id and fills the Metal texture behind it with engine pixel
 * data. Records come from a paged pool with an in-place free chain, and the texture-id map leads
 * from an id to its record. UploadTextureMetal looks the record up, makes and registers a texture
 * when none fits, then copies faces, levels and depth slices in the order they lie in the caller's
 * buffer. A record owns one reference to its texture, taken in RegisterTextureMetal and given back
 * on replacement, unregistering or pool destruction.
 */
#include "Runtime/GfxDevice/Metal/MetalTextures.h"

#include <cstring>
#include <new>
#include <vector>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Core/Utilities/StartupCallbacks.h"
#include "Runtime/GfxDevice/Metal/MetalFormats.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Textures/ImageOperations.h"
#include "Runtime/Textures/TextureFormat.h"

// ==== Record pool ===================================================================================
struct TextureRecordPoolMetal::Page
{
    // The records take 255 * 16 = 4080 bytes and the trailer 10 more, which alignment rounds up to
    // 4096. With 255 records a byte can index each one, and the value 255 is left over as a link
    // to nothing.
    TextureRecordMetal records[kRecordsPerPage];
    Page* next;
    // Head of the free chain; meaningful only while freeCount is not zero.
    uint8_t firstFree;
    uint8_t freeCount;
};
static_assert(sizeof(TextureRecordPoolMetal::Page) <= TextureRecordPoolMetal::kPageSize, "a page fits 4 KiB");

TextureRecordPoolMetal::~TextureRecordPoolMetal()
{
    for (Page* page = m_First; page != nullptr;)
    {
        // Records still in use hold a counted texture; the free chain tells them apart from free ones,
        // whose first byte is a link, not part of a pointer.
        bool isFree[kRecordsPerPage] = {};
        uint8_t index = page->firstFree;
        // freeCount ends the walk; the index test also stops it at 255, the link that the last
        // record of a fresh page carries.
        for (int i = 0; i < page->freeCount && index < kRecordsPerPage; ++i)
        {
            isFree[index] = true;
            index = reinterpret_cast<const uint8_t*>(&page->records[index])[0];
        }
        for (int i = 0; i < kRecordsPerPage; ++i)
            if (!isFree[i] && page->records[i].texture != nullptr)
                page->records[i].texture->Release();
        // The link lives inside the page, so it is read before the page is freed.
        Page* next = page->next;
        ZENTU_FREE(kMemGfxDevice, page);
        page = next;
    }
}

// Tries the page that served last, then the first page in the list with room, and only then adds a
// page. The record comes back zeroed, so it starts with a null texture.
TextureRecordMetal* TextureRecordPoolMetal::Allocate()
{
    Page* page = m_AllocatePage != nullptr && m_AllocatePage->freeCount != 0 ? m_AllocatePage : nullptr;
    Page* last = nullptr;
    for (Page* p = m_First; page == nullptr && p != nullptr; p = p->next)
    {
        if (p->freeCount != 0)
            page = p;
        last = p;
    }
    if (page == nullptr)
    {
        page = static_cast<Page*>(ZENTU_MALLOC_ALIGNED(kMemGfxDevice, kPageSize, 16));
        std::memset(static_cast<void*>(page), 0, kPageSize);
        // Chains the fresh page in order: record 0 links to 1, record 1 to 2, and record 254 to
        // 255. freeCount reaches zero before that last value could be used as an index.
        for (int i = 0; i < kRecordsPerPage; ++i)
            reinterpret_cast<uint8_t*>(&page->records[i])[0] = uint8_t(i + 1);
        page->next = nullptr;
        page->firstFree = 0;
        page->freeCount = kRecordsPerPage;
        // The search passed over every page without finding room, so last is the tail of the list,
        // or null when there are no pages.
        if (last != nullptr)
            last->next = page;
        else
            m_First = page;
        m_FreePage = page;
    }
    m_AllocatePage = page;
    TextureRecordMetal* record = &page->records[page->firstFree];
    // The link has to be taken out before the memset below wipes it.
    page->firstFree = reinterpret_cast<uint8_t*>(record)[0];
    --page->freeCount;
    std::memset(static_cast<void*>(record), 0, sizeof(*record));
    return record;
}

// Finds the owning page by address, trying the page of the last free first, and pushes the record
// onto that page's chain. The texture is not released here, so callers do that beforehand. A
// pointer that lies in none of the pages is ignored.
void TextureRecordPoolMetal::Free(TextureRecordMetal* record)
{
    auto contains = [record](Page* page)
    { return record >= page->records && record < page->records + kRecordsPerPage; };
    Page* page = m_FreePage != nullptr && contains(m_FreePage) ? m_FreePage : nullptr;
    for (Page* p = m_First; page == nullptr && p != nullptr; p = p->next)
        if (contains(p))
            page = p;
    if (page == nullptr)
        return;
    m_FreePage = page;
    // With firstFree 7, freeing record 3 writes 7 into its first byte and makes firstFree 3. The
    // record's other bytes keep their old contents, which is why the destructor follows the chain
    // instead of testing for null.
    reinterpret_cast<uint8_t*>(record)[0] = page->firstFree;
    page->firstFree = uint8_t(record - page->records);
    ++page->freeCount;
}

size_t TextureRecordPoolMetal::PageCount() const
{
    size_t count = 0;
    for (Page* p = m_First; p != nullptr; p = p->next)
        ++count;
    return count;
}

namespace
{
TextureRecordPoolMetal* s_Pool = nullptr;

const InitCleanupRegistration s_PoolRegistration([](void*) { GetTextureRecordPoolMetal(); },
                                                 [](void*) { DestroyTextureRecordPoolMetal(); });
} // namespace

TextureRecordPoolMetal& GetTextureRecordPoolMetal()
{
    if (s_Pool == nullptr)
        s_Pool = ZentuNew<TextureRecordPoolMetal>(kMemGfxDevice);
    return *s_Pool;
}

void DestroyTextureRecordPoolMetal()
{
    ZentuDelete(s_Pool, kMemGfxDevice);
    // Cleared so that a later GetTextureRecordPoolMetal makes a new pool instead of returning the
    // deleted one.
    s_Pool = nullptr;
}

// ==== Records in the texture-id map =================================================================
TextureRecordMetal* FindTextureMetal(TextureID id)
{
    TextureIdMap* map = GetTextureIdMap();
    return map != nullptr ? static_cast<TextureRecordMetal*>(map->Find(id)) : nullptr;
}

void RegisterTextureMetal(TextureID id, mtl::Texture* texture)
{
    TextureIdMap* map = GetTextureIdMap();
    if (map == nullptr)
        return;
    // Retained before the old texture is released: registering the same texture again must not
    // drop its last reference in between.
    if (texture != nullptr)
        texture->Retain();
    if (TextureRecordMetal* record = FindTextureMetal(id))
    {
        if (record->texture != nullptr)
            record->texture->Release();
        // Only the texture changes; the record's address and its sampler description stay as they
        // were.
        record->texture = texture;
        return;
    }
    TextureRecordMetal* record = GetTextureRecordPoolMetal().Allocate();
    record->texture = texture;
    // When the map does not take the record, both the reference and the record are given back,
    // since nothing else would lead to them.
    if (!map->Set(id, record))
    {
        if (texture != nullptr)
            texture->Release();
        GetTextureRecordPoolMetal().Free(record);
    }
}

bool UnregisterTextureMetal(TextureID id)
{
    TextureRecordMetal* record = FindTextureMetal(id);
    if (record == nullptr)
        return false;
    if (record->texture != nullptr)
        record->texture->Release();
    // The pool reuses the record's first byte as a link, so the texture pointer is unusable from
    // here on.
    GetTextureRecordPoolMetal().Free(record);
    GetTextureIdMap()->Erase(id);
    return true;
}

// ==== Upload ========================================================================================
int MetalUploadLevelCount(int32_t uploadFormat, int dimension, int mipCount)
{
    int s = GetMinTextureDimension(uploadFormat);
    if (dimension == 4 && (uploadFormat == kTexFormatPVRTC_RGB4 || uploadFormat == kTexFormatPVRTC_RGBA4))
        s = 16;
    // The last m - 1 levels are dropped. If m is 3, a mipCount of 10 keeps 8 levels, while a
    // mipCount of 2 still keeps 1.
    const int m = CalculateMipMapCount(s, s, 1);
    return mipCount > m - 1 ? mipCount - (m - 1) : 1;
}

namespace
{
mtl::TextureType TextureTypeForDimension(int dimension)
{
    return dimension == 3 ? mtl::TextureType3D : dimension == 4 ? mtl::TextureTypeCube : mtl::TextureType2D;
}
} // namespace

// Expects each face to start sliceStride bytes after the previous one, with its levels packed from
// largest to smallest. Unsupported dimensions, null pixels and sizes below one return without
// touching the id.
void UploadTextureMetal(mtl::Device& device, TextureID id, int dimension, int32_t format, const uint8_t* pixels,
                        size_t dataSize, size_t sliceStride, int width, int height, int depth, int mipCount,
                        int colorSpace)
{
    if (width <= 0 || height <= 0 || depth <= 0 || pixels == nullptr)
        return;
    if (dimension != 2 && dimension != 3 && dimension != 4)
        return;
    const MetalTextureFormat metalFormat = GetMetalTextureFormat(format);
    const mtl::PixelFormat pixelFormat = colorSpace == 1 ? metalFormat.sRGB : metalFormat.linear;
    const int32_t uploadFormat = metalFormat.uploadFormat;
    const int levels = MetalUploadLevelCount(uploadFormat, dimension, mipCount < 1 ? 1 : mipCount);

    // An existing texture of another shape is made again: writing into it would lose levels or write
    // outside it.
    TextureRecordMetal* record = FindTextureMetal(id);
    mtl::Texture* texture = record != nullptr ? record->texture : nullptr;
    if (texture != nullptr &&
        (texture->Width() != uint32_t(width) || texture->Height() != uint32_t(height) ||
         texture->GetPixelFormat() != pixelFormat || texture->MipmapLevelCount() != uint32_t(levels) ||
         texture->GetTextureType() != TextureTypeForDimension(dimension) ||
         (dimension == 3 && texture->Depth() != uint32_t(depth))))
        texture = nullptr;
    // Only the local pointer was cleared for a misfit; the record still holds the old texture
    // until registering the new one releases it.
    if (texture == nullptr)
    {
        mtl::TextureDescriptor descriptor;
        descriptor.textureType = TextureTypeForDimension(dimension);
        descriptor.pixelFormat = pixelFormat;
        descriptor.width = uint32_t(width);
        descriptor.height = uint32_t(height);
        descriptor.depth = uint32_t(depth);
        descriptor.mipmapLevelCount = uint32_t(levels);
        mtl::Ref<mtl::Texture> created = device.NewTexture(descriptor);
        if (!created)
        {
            // A failed creation also drops the id's old texture, so the id is left without a
            // record rather than with outdated contents.
            UnregisterTextureMetal(id);
            return;
        }
        RegisterTextureMetal(id, created.Get());
        texture = created.Get();
    }

    const int slices = dimension == 4 ? 6 : 1;
    const bool convert = uploadFormat != format;
    for (int s = 0; s < slices; ++s)
    {
        // Faces are located by stride, not by the bytes consumed, because the levels dropped from
        // the upload still occupy space at the end of each face.
        const size_t sliceStart = size_t(s) * sliceStride;
        size_t consumed = 0;
        for (int level = 0; level < levels; ++level)
        {
            // Each side halves per level and stops at 1: a width of 5 gives 5, 2, 1, 1.
            const int w = width >> level > 0 ? width >> level : 1;
            const int h = height >> level > 0 ? height >> level : 1;
            const int d = depth >> level > 0 ? depth >> level : 1;
            // Block formats pass no pitches: the texture takes the level as one tightly packed image.
            const int bytesPerPixel = GetBytesPerPixel(uploadFormat);
            const size_t rowBytes = bytesPerPixel != 0 ? size_t(w) * bytesPerPixel : 0;
            const size_t imageBytes = rowBytes * size_t(h);
            // Measured in the caller's format, since it drives both the bounds check and the step
            // through the source, even when the image is converted.
            const size_t sourceImage = ComputeTextureImageSize(w, h, format);
            const size_t textureImage = mtl::PixelFormatImageBytes(pixelFormat, uint32_t(w), uint32_t(h));
            for (int z = 0; z < d; ++z)
            {
                // Bounds of the caller's data: a short buffer stops the upload rather than reading past it.
                if (sliceStart + consumed + sourceImage > dataSize)
                {
                    // Images copied before this point stay in the texture.
                    ErrorString("Metal: texture data is shorter than its levels");
                    return;
                }
                const uint8_t* source = pixels + sliceStart + consumed;
                const mtl::Region region{{0, 0, uint32_t(z)}, {uint32_t(w), uint32_t(h), 1}};
                if (convert)
                {
                    // The texture cannot take the caller's format, so each image passes through a
                    // temporary in the upload format, and the pitches come from that temporary.
                    OwnedImage converted(w, h, uploadFormat);
                    ImageView from(w, h, int(ComputeRowBytes(w, format)), format, const_cast<uint8_t*>(source));
                    BlitImage(converted, from, kBlitCopy);
                    texture->ReplaceRegion(region, uint32_t(level), uint32_t(s), converted.GetData(),
                                           size_t(converted.GetRowBytes()), size_t(converted.GetRowBytes()) * h);
                }
                else if (bytesPerPixel == 0 && textureImage > sourceImage)
                {
                    // Small levels of block formats are stored as whole blocks: pad the caller's bytes.
                    std::vector<uint8_t> padded(textureImage, 0);
                    std::memcpy(padded.data(), source, sourceImage);
                    texture->ReplaceRegion(region, uint32_t(level), uint32_t(s), padded.data(), 0, 0);
                }
                else
                    texture->ReplaceRegion(region, uint32_t(level), uint32_t(s), source, rowBytes, imageBytes);
                consumed += sourceImage;
            }
        }
    }
}
