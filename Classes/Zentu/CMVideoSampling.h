#pragma once
// CMVideoSampling: the objects of one video stream (a movie played into a texture, a camera) and the
// conversion of each new decoded frame into a texture of the active rendering interface. Initialised
// when the stream is set up, one TakeSample per new frame (the previous frame's texture stays valid
// until the next sample replaces it), released when the stream stops.
//
// Main thread only.
#include <cstdint>

#include "Classes/Zentu/CVTextureCache.h"

// One decoded sample as the media reader hands it over: its image (may be null for a sample without
// a picture).
struct VideoSampleBuffer
{
    VideoPixelBuffer* imageBuffer;
};

struct CMVideoSampling
{
    VideoTextureCache* cvTextureCache;
    VideoTexture* cvTextureCacheTexture;
    VideoPixelBuffer* cvImageBuffer; // retained
};

void CMVideoSamplingInit(CMVideoSampling* sampling);
// Releases the image buffer, the texture and the cache, clearing each.
void CMVideoSamplingRelease(CMVideoSampling* sampling);
// Converts one sample: its size into the outs, and the native texture handle of its pixels (null when
// no texture could be made, which users take as "no frame").
void* CMVideoSamplingTakeSample(CMVideoSampling* sampling, const VideoSampleBuffer& sample, int* width, int* height);
void* CMVideoSamplingCurrentTexture(const CMVideoSampling* sampling);
