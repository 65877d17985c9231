#pragma once
// The GUI's built-in resources: the shared materials, each made once on first use from its built-in
// shader and kept for the life of the program; the default skin; and the GUI clip texture that masks GUI drawing
// outside the clip: a 16 x 16 alpha texture, opaque inside and clear on its one-texel border, made with the first
// material and installed as the global shader texture "_GUIClipTexture".
//
// Main thread only. Each material is null when the built-in resources lack its shader.
class Material;
class Object;
class Texture2D;

// Blits textures without clipping.
Material* GetGUIBlitMaterial();
// Textures and backgrounds, masked by the clip texture.
Material* GetGUIBlendMaterial();
// Text, masked by the clip texture.
Material* GetGUITextMaterial();
// Made once (the materials make it with themselves); null when the texture cannot be made.
Texture2D* GetOrCreateGUIClipTexture();
// Deletes the clip texture (the module's clean-up); the next use makes it again.
void ReleaseGUIClipTexture();
// The built-in game skin (the script component holding the managed skin), loaded on first use and
// again when it was unloaded; null when the built-in resources lack it.
Object* GetDefaultGUISkin();
