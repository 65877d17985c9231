/*
 * Names the natives the managed API calls, as macro lists that produce nothing until a file
 * expands them. A managed source passes ZM_DECLARE_SLOT as X to get one slot per entry, as
 * Renderer.cpp does with the render component list, and then calls the slot by its name. The name
 * joins class and method with an underscore, while the key carries the namespace too:
 * Canvas_get_scaleFactor stands for ZentuEngine.Canvas::get_scaleFactor. The parameters sit in
 * their own parentheses so that their commas do not split the macro's arguments.
 */
#pragma once
// The internal calls of the managed rendering, display, text and canvas API whose natives live in no
// engine list yet (their engine classes are being built or belong to the shell). The managed side binds
// each key through its slot like any other; while nothing registers a key, the first call raises
// MissingMethodException naming it. The module that brings the native registers it under the same key
// and the list entry gives the function type it must have. The display natives belong to the
// application shell (Classes/Zentu/DisplayNatives.h).
//
// Lists in the engine's form, X(name, key, Return, Parameters). Natives that exist already (camera,
// mesh, renderer, shader, material, texture, text generator, settings) keep their lists beside them.
#include <cstdint>

#include "Platform/ManagedRuntime/InternalCalls.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/Transform/Vector2.h"

namespace System
{
// Forward declarations are enough here, because the entries use these three types only through
// pointers. This keeps the managed core library's headers out of the files that include the lists.
class Array;
class Object;
class String;
} // namespace System

// clang-format off
#define ZENTU_GUI_ELEMENT_INTERNAL_CALLS(X) \
    X(GUIElement_INTERNAL_CALL_HitTest, "ZentuEngine.GUIElement::INTERNAL_CALL_HitTest", bool, (System::Object * self, const Vector3f* screenPosition, System::Object* camera)) \
    X(GUITexture_set_texture, "ZentuEngine.GUITexture::set_texture", void, (System::Object * self, System::Object * texture)) \
    X(GUILayer_INTERNAL_CALL_HitTest, "ZentuEngine.GUILayer::INTERNAL_CALL_HitTest", System::Object*, (System::Object * self, const Vector3f* screenPosition)) \
    X(GUIText_set_text, "ZentuEngine.GUIText::set_text", void, (System::Object * self, System::String * text)) \
    X(GUIText_INTERNAL_CALL_Internal_SetPixelOffset, "ZentuEngine.GUIText::INTERNAL_CALL_Internal_SetPixelOffset", void, (System::Object * self, const Vector2f* offset))

// The entries take no self, since they act on global graphics state rather than on a component.
// DrawTexture receives its arguments as one untyped block, so the compiler cannot check it: the
// managed struct and the native must agree on its layout, and a change on one side needs the same
// change on the other. The fog colour goes by pointer and the density by value. Keep // comments
// out of the list bodies: the backslash joins the lines first, so such a comment would swallow the
// entries after it.
#define ZENTU_GRAPHICS_API_INTERNAL_CALLS(X) \
    X(Graphics_DrawTexture, "ZentuEngine.Graphics::DrawTexture", void, (void* arguments)) \
    X(Graphics_Internal_BlitMaterial, "ZentuEngine.Graphics::Internal_BlitMaterial", void, (System::Object * source, System::Object* dest, System::Object* material, int32_t pass, bool setRenderTarget)) \
    X(GL_SetRevertBackfacing, "ZentuEngine.GL::SetRevertBackfacing", void, (bool revertBackFaces)) \
    X(RenderSettings_INTERNAL_set_fogColor, "ZentuEngine.RenderSettings::INTERNAL_set_fogColor", void, (const ColorRGBA* color)) \
    X(RenderSettings_set_fogDensity, "ZentuEngine.RenderSettings::set_fogDensity", void, (float density))

// A list of one keeps the same X form, so it expands like the longer ones. Only the setter is
// here; a second entry needs a backslash at the end of the present one.
#define ZENTU_MESH_FILTER_INTERNAL_CALLS(X) \
    X(MeshFilter_set_mesh, "ZentuEngine.MeshFilter::set_mesh", void, (System::Object * self, System::Object * mesh))

// Expanded in Renderer.cpp. Materials cross as plain System::Object pointers and get their type
// back there through an unchecked cast, so a native that returned another kind of object would not
// be noticed at this border. The position given to SetPosition points to a local of the caller, so
// a native that needs it after the call has to copy the vector.
#define ZENTU_RENDER_COMPONENT_INTERNAL_CALLS(X) \
    X(Projector_get_orthographicSize, "ZentuEngine.Projector::get_orthographicSize", float, (System::Object * self)) \
    X(Projector_get_material, "ZentuEngine.Projector::get_material", System::Object*, (System::Object * self)) \
    X(Skybox_get_material, "ZentuEngine.Skybox::get_material", System::Object*, (System::Object * self)) \
    X(Skybox_set_material, "ZentuEngine.Skybox::set_material", void, (System::Object * self, System::Object * material)) \
    X(LineRenderer_INTERNAL_CALL_SetPosition, "ZentuEngine.LineRenderer::INTERNAL_CALL_SetPosition", void, (System::Object * self, int32_t index, const Vector3f* position))

// Results come back in two ways. The INTERNAL_get entries and Internal_GetMinSize write through
// their last argument, while GetInnerUV, GetOuterUV and GetPadding return a Vector4f by value. The
// DataUtility slots also leave out part of the key: their class lives in ZentuEngine.Sprites,
// which only the key shows. Rectf and Vector4f are not declared in this header, and since a macro
// body is checked only where it is expanded, the expanding file must have both types in view.
#define ZENTU_SPRITE_INTERNAL_CALLS(X) \
    X(Sprite_INTERNAL_get_rect, "ZentuEngine.Sprite::INTERNAL_get_rect", void, (System::Object * self, Rectf * value)) \
    X(Sprite_get_pixelsPerUnit, "ZentuEngine.Sprite::get_pixelsPerUnit", float, (System::Object * self)) \
    X(Sprite_get_texture, "ZentuEngine.Sprite::get_texture", System::Object*, (System::Object * self)) \
    X(Sprite_INTERNAL_get_textureRect, "ZentuEngine.Sprite::INTERNAL_get_textureRect", void, (System::Object * self, Rectf * value)) \
    X(Sprite_INTERNAL_get_border, "ZentuEngine.Sprite::INTERNAL_get_border", void, (System::Object * self, Vector4f * value)) \
    X(DataUtility_GetInnerUV, "ZentuEngine.Sprites.DataUtility::GetInnerUV", Vector4f, (System::Object * sprite)) \
    X(DataUtility_GetOuterUV, "ZentuEngine.Sprites.DataUtility::GetOuterUV", Vector4f, (System::Object * sprite)) \
    X(DataUtility_GetPadding, "ZentuEngine.Sprites.DataUtility::GetPadding", Vector4f, (System::Object * sprite)) \
    X(DataUtility_Internal_GetMinSize, "ZentuEngine.Sprites.DataUtility::Internal_GetMinSize", void, (System::Object * sprite, Vector2f * value))

// The two create calls return nothing and take self, so the managed font object exists before its
// native side is made. GetOSInstalledFontNames is the one entry without self. HasCharacter and
// GetCharacterInfo take a single UTF-16 unit, so a character above U+FFFF, such as U+1F600 with
// its two units, cannot be asked for in one call; RequestCharactersInTexture takes a whole string.
// The arrays carry no element type, and info is an untyped pointer, so both sides must agree on
// what they hold.
#define ZENTU_FONT_API_INTERNAL_CALLS(X) \
    X(Font_Internal_CreateFont, "ZentuEngine.Font::Internal_CreateFont", void, (System::Object * self, System::String * name)) \
    X(Font_Internal_CreateDynamicFont, "ZentuEngine.Font::Internal_CreateDynamicFont", void, (System::Object * self, System::Array * names, int32_t size)) \
    X(Font_GetOSInstalledFontNames, "ZentuEngine.Font::GetOSInstalledFontNames", System::Array*, ()) \
    X(Font_get_material, "ZentuEngine.Font::get_material", System::Object*, (System::Object * self)) \
    X(Font_set_material, "ZentuEngine.Font::set_material", void, (System::Object * self, System::Object * material)) \
    X(Font_HasCharacter, "ZentuEngine.Font::HasCharacter", bool, (System::Object * self, char16_t character)) \
    X(Font_get_fontNames, "ZentuEngine.Font::get_fontNames", System::Array*, (System::Object * self)) \
    X(Font_set_fontNames, "ZentuEngine.Font::set_fontNames", void, (System::Object * self, System::Array * names)) \
    X(Font_get_characterInfo, "ZentuEngine.Font::get_characterInfo", System::Array*, (System::Object * self)) \
    X(Font_set_characterInfo, "ZentuEngine.Font::set_characterInfo", void, (System::Object * self, System::Array * infos)) \
    X(Font_RequestCharactersInTexture, "ZentuEngine.Font::RequestCharactersInTexture", void, (System::Object * self, System::String * characters, int32_t size, int32_t style)) \
    X(Font_GetCharacterInfo, "ZentuEngine.Font::GetCharacterInfo", bool, (System::Object * self, char16_t character, void* info, int32_t size, int32_t style)) \
    X(Font_get_dynamic, "ZentuEngine.Font::get_dynamic", bool, (System::Object * self)) \
    X(Font_get_ascent, "ZentuEngine.Font::get_ascent", int32_t, (System::Object * self)) \
    X(Font_get_lineHeight, "ZentuEngine.Font::get_lineHeight", int32_t, (System::Object * self)) \
    X(Font_get_fontSize, "ZentuEngine.Font::get_fontSize", int32_t, (System::Object * self))

// Covers Canvas, CanvasGroup and CanvasRenderer. Enum values such as the render mode cross as
// int32_t. Colour is not symmetrical: SetColor takes a pointer, GetColor returns by value.
// Materials and pop materials each have their own count and their own indexed setter, so filling
// either set takes one call for the count and one for each material. Clipping is ended by
// DisableRectClipping, not by a special rectangle. Several properties go one way only:
// hasPopInstruction and popMaterialCount can just be set, absoluteDepth and hasMoved just read.
// GetDefaultCanvasMaterial takes no self.
#define ZENTU_CANVAS_API_INTERNAL_CALLS(X) \
    X(Canvas_get_renderMode, "ZentuEngine.Canvas::get_renderMode", int32_t, (System::Object * self)) \
    X(Canvas_get_isRootCanvas, "ZentuEngine.Canvas::get_isRootCanvas", bool, (System::Object * self)) \
    X(Canvas_get_worldCamera, "ZentuEngine.Canvas::get_worldCamera", System::Object*, (System::Object * self)) \
    X(Canvas_get_pixelPerfect, "ZentuEngine.Canvas::get_pixelPerfect", bool, (System::Object * self)) \
    X(Canvas_get_renderOrder, "ZentuEngine.Canvas::get_renderOrder", int32_t, (System::Object * self)) \
    X(Canvas_get_cachedSortingLayerValue, "ZentuEngine.Canvas::get_cachedSortingLayerValue", int32_t, (System::Object * self)) \
    X(Canvas_get_scaleFactor, "ZentuEngine.Canvas::get_scaleFactor", float, (System::Object * self)) \
    X(Canvas_set_scaleFactor, "ZentuEngine.Canvas::set_scaleFactor", void, (System::Object * self, float value)) \
    X(Canvas_get_referencePixelsPerUnit, "ZentuEngine.Canvas::get_referencePixelsPerUnit", float, (System::Object * self)) \
    X(Canvas_set_referencePixelsPerUnit, "ZentuEngine.Canvas::set_referencePixelsPerUnit", void, (System::Object * self, float value)) \
    X(Canvas_get_overrideSorting, "ZentuEngine.Canvas::get_overrideSorting", bool, (System::Object * self)) \
    X(Canvas_set_overrideSorting, "ZentuEngine.Canvas::set_overrideSorting", void, (System::Object * self, bool value)) \
    X(Canvas_get_sortingOrder, "ZentuEngine.Canvas::get_sortingOrder", int32_t, (System::Object * self)) \
    X(Canvas_set_sortingOrder, "ZentuEngine.Canvas::set_sortingOrder", void, (System::Object * self, int32_t value)) \
    X(Canvas_get_sortingLayerID, "ZentuEngine.Canvas::get_sortingLayerID", int32_t, (System::Object * self)) \
    X(Canvas_set_sortingLayerID, "ZentuEngine.Canvas::set_sortingLayerID", void, (System::Object * self, int32_t value)) \
    X(Canvas_GetDefaultCanvasMaterial, "ZentuEngine.Canvas::GetDefaultCanvasMaterial", System::Object*, ()) \
    X(CanvasGroup_get_alpha, "ZentuEngine.CanvasGroup::get_alpha", float, (System::Object * self)) \
    X(CanvasGroup_set_alpha, "ZentuEngine.CanvasGroup::set_alpha", void, (System::Object * self, float value)) \
    X(CanvasGroup_get_interactable, "ZentuEngine.CanvasGroup::get_interactable", bool, (System::Object * self)) \
    X(CanvasGroup_get_blocksRaycasts, "ZentuEngine.CanvasGroup::get_blocksRaycasts", bool, (System::Object * self)) \
    X(CanvasGroup_get_ignoreParentGroups, "ZentuEngine.CanvasGroup::get_ignoreParentGroups", bool, (System::Object * self)) \
    X(CanvasRenderer_INTERNAL_CALL_SetColor, "ZentuEngine.CanvasRenderer::INTERNAL_CALL_SetColor", void, (System::Object * self, const ColorRGBA* color)) \
    X(CanvasRenderer_GetColor, "ZentuEngine.CanvasRenderer::GetColor", ColorRGBA, (System::Object * self)) \
    X(CanvasRenderer_INTERNAL_CALL_EnableRectClipping, "ZentuEngine.CanvasRenderer::INTERNAL_CALL_EnableRectClipping", void, (System::Object * self, const Rectf* rect)) \
    X(CanvasRenderer_DisableRectClipping, "ZentuEngine.CanvasRenderer::DisableRectClipping", void, (System::Object * self)) \
    X(CanvasRenderer_set_hasPopInstruction, "ZentuEngine.CanvasRenderer::set_hasPopInstruction", void, (System::Object * self, bool value)) \
    X(CanvasRenderer_get_materialCount, "ZentuEngine.CanvasRenderer::get_materialCount", int32_t, (System::Object * self)) \
    X(CanvasRenderer_set_materialCount, "ZentuEngine.CanvasRenderer::set_materialCount", void, (System::Object * self, int32_t value)) \
    X(CanvasRenderer_SetMaterial, "ZentuEngine.CanvasRenderer::SetMaterial", void, (System::Object * self, System::Object * material, int32_t index)) \
    X(CanvasRenderer_set_popMaterialCount, "ZentuEngine.CanvasRenderer::set_popMaterialCount", void, (System::Object * self, int32_t value)) \
    X(CanvasRenderer_SetPopMaterial, "ZentuEngine.CanvasRenderer::SetPopMaterial", void, (System::Object * self, System::Object * material, int32_t index)) \
    X(CanvasRenderer_SetTexture, "ZentuEngine.CanvasRenderer::SetTexture", void, (System::Object * self, System::Object * texture)) \
    X(CanvasRenderer_SetMesh, "ZentuEngine.CanvasRenderer::SetMesh", void, (System::Object * self, System::Object * mesh)) \
    X(CanvasRenderer_Clear, "ZentuEngine.CanvasRenderer::Clear", void, (System::Object * self)) \
    X(CanvasRenderer_get_cull, "ZentuEngine.CanvasRenderer::get_cull", bool, (System::Object * self)) \
    X(CanvasRenderer_set_cull, "ZentuEngine.CanvasRenderer::set_cull", void, (System::Object * self, bool value)) \
    X(CanvasRenderer_get_absoluteDepth, "ZentuEngine.CanvasRenderer::get_absoluteDepth", int32_t, (System::Object * self)) \
    X(CanvasRenderer_get_hasMoved, "ZentuEngine.CanvasRenderer::get_hasMoved", bool, (System::Object * self))
// clang-format on
