#pragma once
// TextureRecordGLES: what the texture-id map holds for every texture id the OpenGL ES device knows.
// Created with name 0, counter 0 and dimension 2 the first time an operation needs one for an id,
// under the GfxDevice memory label; main thread.
#include <cstdint>

struct TextureRecordGLES
{
    uint32_t name = 0; // the GL texture; 0 until one exists
    uint64_t imageStoreCounter = 0; // the counter value of the last image-store write
    int32_t dimension = 2;
    int32_t renderTextureFormat = -1; // the colour format of the render texture made over it, -1 when none
};
