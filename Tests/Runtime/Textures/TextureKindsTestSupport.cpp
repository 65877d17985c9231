/*
 * Stands in for a graphics device and for object storage, so that textures can be tested without
 * either. Uploads and read-backs are kept in lists for the test to inspect, and the scope object
 * installs the device with fixed capabilities and undoes that at its end. The read and write
 * helpers pass an object through its own transfer methods and a byte vector.
 */
#include "Tests/Runtime/Textures/TextureKindsTestSupport.h"

#include "Runtime/Textures/ImageOperations.h"
#include "Tests/Runtime/Serialization/SerializationTestSupport.h"

void TextureKindsDevice::UploadTextureCube(TextureID texture, const uint8_t*, size_t dataSize, size_t faceDataSize,
                                           int size, int format, int mipCount, uint32_t uploadFlags, int)
{
    cubeUploads.push_back({texture, dataSize, faceDataSize, size, format, mipCount, uploadFlags});
}

void TextureKindsDevice::UploadTexture3D(TextureID texture, const uint8_t* data, size_t dataSize, int width, int height,
                                         int depth, int format, int mipCount, uint32_t uploadFlags)
{
    // The bytes are copied, so a test can compare them after the caller's buffer is gone.
    volumeUploads.push_back(
        {texture, std::vector<uint8_t>(data, data + dataSize), width, height, depth, format, mipCount, uploadFlags});
}

bool TextureKindsDevice::ReadbackImage(ImageView& image, int left, int bottom, int width, int height, int destX,
                                       int destY)
{
    // Recorded as asked, before any drawing, so a test sees the raw request.
    readbacks.push_back({left, bottom, width, height, destX, destY});
    OwnedImage frame(width, height, kTexFormatRGBA32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            uint8_t* pixel = frame.GetRow(y) + x * 4;
            // Colours hold source coordinates, so a shifted read-back shows in the values. They
            // wrap at 256: left 250 with x 10 gives 4.
            pixel[0] = uint8_t(left + x);
            pixel[1] = uint8_t(bottom + y);
            pixel[2] = 7;
            pixel[3] = 255;
        }
    BlitImageToPosition(image, destX, destY, frame);
    return true;
}

// The capabilities are copied in the initialiser list, before the body changes them; saving later
// would keep the test's values.
ScopedTextureKindsDevice::ScopedTextureKindsDevice(bool volumeTextures)
    : m_Device(ZentuNew<TextureKindsDevice>(kMemGfxDevice)), m_SavedCaps(GetGraphicsCaps())
{
    SetGfxDevice(m_Device);
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.npotTextureLevel = 2;
    caps.maxTextureSize = 16384;
    caps.has3DTextures = volumeTextures;
}

ScopedTextureKindsDevice::~ScopedTextureKindsDevice()
{
    GetGraphicsCaps() = m_SavedCaps;
    SetGfxDevice(nullptr);
}

std::vector<uint8_t> WriteObjectStreamed(Object& object)
{
    return StreamedBytes([&](StreamedWriter& writer) { object.TransferStreamedWrite(writer); });
}

namespace
{
// Succeeds only if the reader did not fail and ended exactly at the last byte, so an object that
// reads too few fields is caught as well.
template <class Reader> bool ReadObjectWith(Object& object, const std::vector<uint8_t>& bytes, TransferFlags flags)
{
    ByteVectorCacher cacher(bytes);
    Reader reader(flags, kMemBaseObject);
    reader.GetCachedReader().InitRead(cacher, 0, bytes.size());
    if constexpr (std::is_same_v<Reader, StreamedReader>)
        object.TransferStreamedRead(reader);
    else
        object.TransferSwappedRead(reader);
    // Asked before EndRead, while the read is still open.
    const bool failed = reader.GetCachedReader().HasFailed();
    return reader.GetCachedReader().EndRead() == bytes.size() && !failed;
}
} // namespace

bool ReadObjectStreamed(Object& object, const std::vector<uint8_t>& bytes)
{
    return ReadObjectWith<StreamedReader>(object, bytes, kNoTransferFlags);
}

bool ReadObjectSwapped(Object& object, const std::vector<uint8_t>& bytes)
{
    // The reader type and the flag must agree: the swapped reader comes with the byte-swapped
    // flag.
    return ReadObjectWith<SwappedReader>(object, bytes, kTransferByteSwapped);
}
