#pragma once
// The engine side of a camera's frames: the record a camera texture keeps of the latest captured
// picture, and the hand-off the capture controller calls for every frame.
//
// Main thread only (frames are delivered between frames of the player loop).
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

struct WebCamTextureRecord
{
    void* nativeTexture = nullptr;
    TextureID textureID = 0;
    int newFrame = 0; // set by each captured frame; the camera texture clears it once it has used the frame
};

// Stores the texture in the record (a WebCamTextureRecord), marks a new frame and binds the texture
// to the record's texture id through the graphics device (when there is one).
void SetWebCamFrameTexture(void* nativeTexture, void* record);
