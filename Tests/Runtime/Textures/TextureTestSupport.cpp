/*
 * Implements the fake device, the scope that installs it, the log capture and the helpers that
 * build, store and read textures. Calls to the device end up as entries in its vectors, so code
 * that draws on the current device must run while a ScopedTextureDevice is alive. Log lines pass
 * through a plain function into one file-wide vector. Stored bytes come either from a texture's
 * own write or from BuildTextureImage, which lays them out field by field, and the two read
 * helpers feed such bytes back for either byte order.
 */
#include "Tests/Runtime/Textures/TextureTestSupport.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Serialization/BlockMemoryCacheWriter.h"
#include "Tests/Runtime/Serialization/SerializationTestSupport.h"

void TextureRecordingDevice::UploadTexture2D(TextureID texture, int, const uint8_t* data, size_t dataSize, int width,
                                             int height, int format, int mipCount, uint32_t uploadFlags, int usageMode,
                                             int colorSpace)
{
    // The pixels are copied, so the record stays valid after the caller changes or frees its data.
    uploads.push_back({texture, width, height, format, mipCount, uploadFlags, usageMode, colorSpace,
                       std::vector<uint8_t>(data, data + dataSize)});
    // Calling an empty std::function throws, hence the test.
    if (onUpload)
        onUpload();
}

void TextureRecordingDevice::SetTextureParams(TextureID texture, int dimension, int filter, int wrapMode,
                                              int anisoLevel, bool hasMipMaps, int colorSpace, float mipBias)
{
    params.push_back({texture, dimension, filter, wrapMode, anisoLevel, hasMipMaps, colorSpace, mipBias});
}

void TextureRecordingDevice::DestroyTexture(TextureID texture)
{
    destroyed.push_back(texture);
}

ScopedTextureDevice::ScopedTextureDevice(int npotLevel, int maxTextureSize)
    : m_Device(ZentuNew<TextureRecordingDevice>(kMemGfxDevice)), m_SavedNpot(GetGraphicsCaps().npotTextureLevel),
      m_SavedMaxSize(GetGraphicsCaps().maxTextureSize)
{
    SetGfxDevice(m_Device);
    GetGraphicsCaps().npotTextureLevel = npotLevel;
    GetGraphicsCaps().maxTextureSize = maxTextureSize;
}

ScopedTextureDevice::~ScopedTextureDevice()
{
    GetGraphicsCaps().npotTextureLevel = m_SavedNpot;
    GetGraphicsCaps().maxTextureSize = m_SavedMaxSize;
    // The earlier device is not remembered: the scope ends with none installed, so textures that
    // need one must be gone by then.
    SetGfxDevice(nullptr);
}

namespace
{
// File-wide because the hook is a plain function with no instance to write to. Captures must not
// overlap: a second one empties this vector, and its end removes the hook for both.
std::vector<std::string> s_Messages;

void Hook(const ScratchString& message, ScratchString&, ScratchString&, int, ScratchString&, int*, unsigned, int)
{
    s_Messages.emplace_back(message.c_str());
}
} // namespace

TextureLogCapture::TextureLogCapture()
{
    s_Messages.clear();
    SetLogMessageHook(&Hook);
}

TextureLogCapture::~TextureLogCapture()
{
    SetLogMessageHook(nullptr);
}

const std::vector<std::string>& TextureLogCapture::Messages() const
{
    return s_Messages;
}

// Matches a fragment anywhere in a single message; text split over two messages is not found.
bool TextureLogCapture::Contains(const std::string& text) const
{
    return std::any_of(s_Messages.begin(), s_Messages.end(),
                       [&](const std::string& message) { return message.find(text) != std::string::npos; });
}

Texture2D* NewTexture2D()
{
    // The downcast relies on the class id asked for. The caller owns the texture and ends it with
    // DeleteObject.
    Texture2D* texture =
        static_cast<Texture2D*>(ProduceObject(kClassTexture2D, 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    return texture;
}

Texture2D* NewPatternTexture(int width, int height, TextureFormat format, bool mipMaps)
{
    Texture2D* texture = NewTexture2D();
    // EXPECT_TRUE, since a fatal ASSERT_TRUE cannot be used in a function that returns a value.
    EXPECT_TRUE(
        texture->InitTexture(width, height, format, mipMaps ? uint32_t(Texture2D::kMipMaps) : 0u, 1, -1, nullptr));
    SharedTextureData* data = texture->GetSharedTextureData();
    // The cast keeps the low byte: byte 36 is 255 and byte 37 wraps to 6. The pattern repeats only
    // after 256 bytes.
    for (size_t i = 0; i < data->GetDataSize(); ++i)
        data->GetData()[i] = uint8_t(i * 7 + 3);
    return texture;
}

std::vector<uint8_t> WriteTextureStreamed(Texture2D& texture)
{
    std::vector<uint8_t> bytes = StreamedBytes([&](StreamedWriter& w) { texture.TransferStreamedWrite(w); });
    return bytes;
}

namespace
{
template <class Reader> bool ReadTextureWith(Texture2D& texture, const std::vector<uint8_t>& bytes, TransferFlags flags)
{
    ByteVectorCacher cacher(bytes);
    Reader reader(flags, kMemBaseObject);
    reader.GetCachedReader().InitRead(cacher, 0, bytes.size());
    // Decided at compile time, so each instantiation holds only the transfer call for its own
    // reader type.
    if constexpr (std::is_same_v<Reader, StreamedReader>)
        texture.TransferStreamedRead(reader);
    else
        texture.TransferSwappedRead(reader);
    const bool failed = reader.GetCachedReader().HasFailed();
    // Bytes left over count as a failure too: an image of 136 bytes read only up to 132 gives
    // false.
    return reader.GetCachedReader().EndRead() == bytes.size() && !failed;
}
} // namespace

bool ReadTextureStreamed(Texture2D& texture, const std::vector<uint8_t>& bytes)
{
    return ReadTextureWith<StreamedReader>(texture, bytes, kNoTransferFlags);
}

bool ReadTextureSwapped(Texture2D& texture, const std::vector<uint8_t>& bytes)
{
    return ReadTextureWith<SwappedReader>(texture, bytes, kTransferByteSwapped);
}

// The order of the writes is the format. With the defaults the name takes 4 + 5 bytes padded to
// 12, the next five numbers end at 32, the two flags are padded to 36, nine more values end at 72,
// and 64 pixel bytes make 136.
std::vector<uint8_t> BuildTextureImage(const StoredTextureFields& fields, bool swap)
{
    std::vector<uint8_t> out;
    auto u32 = [&](uint32_t value)
    {
        // Only four-byte values are turned; the name, flags and pixels are single bytes and look
        // the same in both orders.
        if (swap)
            value = __builtin_bswap32(value);
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
        out.insert(out.end(), p, p + 4);
    };
    auto align = [&]
    {
        while (out.size() % 4 != 0)
            out.push_back(0);
    };
    u32(uint32_t(fields.name.size()));
    out.insert(out.end(), fields.name.begin(), fields.name.end());
    align();
    for (int32_t value : {fields.width, fields.height, fields.imageSize, fields.format, fields.mipCount})
        u32(uint32_t(value));
    out.push_back(fields.readable);
    out.push_back(fields.readAllowed);
    align();
    u32(uint32_t(fields.imageCount));
    u32(uint32_t(fields.dimension));
    u32(uint32_t(fields.filter));
    u32(uint32_t(fields.aniso));
    uint32_t bias;
    // Copies the bits of the float so that they can be swapped like any integer; a numeric
    // conversion would turn 0.5 into 0.
    std::memcpy(&bias, &fields.bias, 4);
    u32(bias);
    u32(uint32_t(fields.wrap));
    u32(uint32_t(fields.usageMode));
    u32(uint32_t(fields.colorSpace));
    // An override of 0 or more makes the stored count differ from the pixels that follow, for
    // damaged images.
    u32(fields.byteCountOverride >= 0 ? uint32_t(fields.byteCountOverride) : uint32_t(fields.pixels.size()));
    out.insert(out.end(), fields.pixels.begin(), fields.pixels.end());
    align();
    return out;
}
