#pragma once
// Full-screen quads that read a source texture into a destination render texture (or the screen) with
// a material pass: Graphics.Blit, the image filter chain, cubemap rendering and the deferred passes
// use them. The plain copy draws with the blit-copy material ("Hidden/BlitCopy"), made on first use
// and kept for the run.
//
// Main thread (the thread that drives the device). One immediate-mode quad per pass drawn.
class GfxDevice;
class Material;
class RenderTexture;
class Texture;
struct VertexChannelBindings;

// The blit-copy material; null, logging "Unable to use Blit. Shader is not yet initialized!", while
// the shader is missing (every call tries again).
Material* GetBlitCopyMaterial();

// With a source (or onto the screen): every pass of the blit-copy material. Without a source into a
// texture: a copy of the screen under the current camera's rectangle.
void Blit(Texture* source, RenderTexture* destination);

// pass -1 draws every pass of the material's active subshader in order. setTarget (or a multisampled
// active target) makes the destination the render target first, at mip 0 and the cube face (-1: none).
// A destination that cannot be created draws nothing and warns once, rather than drawing over the
// screen.
void BlitWithMaterial(Texture* source, RenderTexture* destination, Material& material, int pass, bool setTarget,
                      int cubeFace);

// The unit-square quad of a blit with an applied pass's bindings, at z 0.1 in colour (1, 1, 1, 1);
// flipVertically maps the top of the target to v = 0. Texture coordinates reach every unit.
void DrawTexturedQuadForBlit(GfxDevice& device, const VertexChannelBindings* pass, bool flipVertically, float uMax,
                             float vMax);
