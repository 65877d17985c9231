/*
 * Bridges script calls to the native texture code: it unwraps the managed texture and byte array,
 * derives the compression request from the texture's present format, and wraps the white texture
 * for return.
 */
#include "Runtime/Textures/ImageInternalCalls.h"

#include "Runtime/Mono/InternalCalls/InternalCallConventions.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/ImageDecoding.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
// Asks LoadImage to keep a DXT texture compressed.
constexpr int kLoadImageKeepCompressed = 2;
} // namespace

bool Texture2D_LoadImage(System::Object* self, System::Array* data)
{
    Texture2D& texture = ScriptingObjectToNative<Texture2D>(self);
    // The format must be read before LoadImage, which may reformat the texture.
    const SharedTextureData* storage = texture.GetSharedTextureData();
    const TextureFormat format = storage != nullptr ? storage->GetFormat() : kTexFormatNone;
    const int compress =
        format == kTexFormatDXT1 || format == kTexFormatDXT3 || format == kTexFormatDXT5 ? kLoadImageKeepCompressed : 0;
    const int length = GetScriptingArrayLength(data);
    // An empty array has no element 0 to address, so it passes null and ends in the error image.
    const uint8_t* bytes =
        length > 0 ? static_cast<const uint8_t*>(ScriptingArrayElementAddress(data, 0, sizeof(uint8_t))) : nullptr;
    return LoadImage(texture, bytes, size_t(length), compress, false);
}

System::Object* Texture2D_get_whiteTexture()
{
    return GetOrCreateScriptingWrapper(GetBuiltinWhiteTexture());
}
