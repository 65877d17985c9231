#pragma once
// Puts the built-in textures (Runtime/Textures/BuiltinTextures.h) into the device's built-in shader
// texture properties ("white", "bump", "_DitherMaskLOD2D", ...) and makes them the defaults that
// unassigned texture properties show per dimension. A property whose built-in was not made (the
// volume dither mask on a device without 3D textures) stays unbound.
//
// Main thread, once after CreateBuiltinTextures and again whenever the device is replaced.
void BindBuiltinTexturesToDevice();
