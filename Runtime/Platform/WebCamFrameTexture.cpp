/*
 * Publishes a captured camera picture by updating the texture's record first and then binding the
 * native texture to the record's id.
 */
#include "Runtime/Platform/WebCamFrameTexture.h"

#include "Runtime/GfxDevice/GfxDevice.h"

void SetWebCamFrameTexture(void* nativeTexture, void* record)
{
    auto* webCam = static_cast<WebCamTextureRecord*>(record);
    if (webCam == nullptr)
        return;
    webCam->nativeTexture = nativeTexture;
    webCam->newFrame = 1;
    if (GfxDevice* device = GetGfxDevice())
        device->RegisterNativeTexture(webCam->textureID, nativeTexture);
}
