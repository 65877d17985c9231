#pragma once
// The OpenGL ES texture upload policy: which engine texture formats go to GL as they are, which are
// converted on the CPU first (formats GL lacks, BGRA without swizzles) and which are decompressed
// (compressed formats the device cannot sample), and the uploads themselves.
//
// A compressed format without device support is decoded to RGBA 32-bit with the texture decoders;
// a level that does not decode (a source shorter than its size says) is filled with opaque magenta,
// so a texture never shows memory nobody wrote.
//
// Called by the OpenGL ES device's texture uploads on the GL context's thread. Conversions allocate
// one scratch image per call (the size of level 0 in the upload format).
#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/GLES/GLApi.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Textures/TextureFormat.h"

// The format actually uploaded for format f (no message).
TextureFormat GetUploadTextureFormat(const GraphicsCaps& caps, const GraphicsCapsGLES& gles, TextureFormat f);
// For a compressed format the device does not support: prints its "WARNING: ... decompressing
// texture" line and returns true. False otherwise.
bool WarnIfCompressedFormatUnsupported(const GraphicsCaps& caps, TextureFormat f);

// Uploads every face and mip level of a texture: pixels holds the faces faceStride bytes apart, each
// face its levels back to back in format. dimension 2 (2D), 3 (3D) or 4 (cube). colorSpace 1 or 2
// asks for sRGB sampling. Binds the texture on unit 0. Returns the source bytes consumed.
size_t UploadTextureImages(GLApi& api, const GraphicsCaps& caps, GLuint texture, int dimension, TextureFormat format,
                           const uint8_t* pixels, size_t faceStride, int width, int height, int depth, int mipCount,
                           int colorSpace);
// Replaces a rectangle of one mip level of a 2D texture.
void UploadTextureSubImage(GLApi& api, const GraphicsCaps& caps, GLuint texture, TextureFormat format,
                           const uint8_t* pixels, int mipLevel, int x, int y, int width, int height, int colorSpace);

// Immutable storage for the texture bound on the active unit: drops the levels smaller than the
// format's block (PVRTC 2-bit 16 pixels, PVRTC 4-bit 8 in 2D and 16 otherwise, ETC and EAC 4) and
// allocates the rest, unless the texture already has immutable storage. Returns the level count kept.
int AllocateTextureStorageLevels(GLApi& api, int dimension, uint32_t sizedFormat, int width, int height, int depth,
                                 int levels);
