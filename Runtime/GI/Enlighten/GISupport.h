#pragma once
// Small operations of the GI runtime that other engine code uses too: the clipping and sorted-search
// helpers of the GI debug views, and the runtime textures GI writes into (hidden, never saved, pixel
// storage private and cleared, uploaded once).
#include <cstdint>

#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/Transform/Vector2.h"
#include "Runtime/Textures/TextureFormat.h"

class Cubemap;
class Texture2D;

// In place: the part of rect inside clip, with width and height at least 0.
void ClipRectToRect(Rectf& rect, const Rectf& clip);
bool SortedIntVectorContains(const int32_t* sorted, size_t count, int32_t value);

// Constructs, names nothing and awakes a cube map with the next run-time instance ID; null when the
// class cannot be produced.
Cubemap* CreateRuntimeCubemap(AwakeMode awakeMode, MemoryLabel label);
// Null when the texture cannot be created (size or format refused).
Texture2D* CreateGITexture2D(int width, int height, TextureFormat format, int usageMode, const char* name);
// Named "Zentu GI cubemap", trilinear, six cleared faces.
Cubemap* CreateGICubemap(int size, TextureFormat format, int usageMode, bool mipMaps);
