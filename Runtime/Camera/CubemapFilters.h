#pragma once
// Two GPU filters over cube render textures for the reflection probes: BlendCubemaps mixes two cubes
// into a third, and CopyCubemapWithBlur builds a probe's blurred mip chain in a work cube of the same
// size and resamples it into glossy reflection mips, face by face and mip by mip so that the work can
// be spread over several frames. Each draws one quad per face and mip with the hidden shaders
// "Hidden/CubeBlend", "Hidden/CubeCopy" and "Hidden/CubeBlur", whose materials are made on first use
// and kept for the run.
//
// Main thread (the thread that drives the device).
class RenderTexture;
class Texture;

// 1, or 0 without "Hidden/CubeBlend" (nothing drawn). The factor is clamped to 0..1.
int BlendCubemaps(Texture* a, Texture* b, RenderTexture* destination, float factor);

// Bits 0..5 of faceMask select the faces; only mips from firstMip to lastMip (-1: all) are worked on.
// 1 when a holds its finished reflection mips, 0 when not yet, -1 without a, b or the shaders.
int CopyCubemapWithBlur(RenderTexture* a, RenderTexture* b, bool skipCopy, int faceMask, int firstMip, int lastMip,
                        bool finish);
