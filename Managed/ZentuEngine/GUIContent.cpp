/*
 * Makes the contents that GUI controls show and keeps a few shared ones for calls that have only a
 * string or a texture. StaticInit builds the shared objects once; TempText and TempImage then
 * overwrite one of them and hand it back, so two results of the same method are the same object.
 * ClearStaticCache empties them again. Static methods that touch the shared objects call
 * EnsureInitialized first, since the pointers are null until StaticInit has run.
 */
#include "Managed/ZentuEngine/GUIContent.h"

#include <cstddef>

#include "Managed/ZentuEngine/Texture.h"
#include "Managed/ZentuEngine/ZentuEngineImage.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/StackTrace.h"

namespace ZentuEngine
{
namespace
{
// The native conversion reads the fields in this layout.
static_assert(offsetof(GUIContent, m_Text) == zm::kObjectHeaderSize);
// With eight-byte pointers the image sits 8 bytes past the header and the tooltip 16, so moving a
// field or adding one in front stops the build here.
static_assert(offsetof(GUIContent, m_Image) == zm::kObjectHeaderSize + sizeof(void*));
static_assert(offsetof(GUIContent, m_Tooltip) == zm::kObjectHeaderSize + 2 * sizeof(void*));

System::String* EmptyString()
{
    return zm::NewString("");
}

GUIContent* NewContent()
{
    GUIContent* content = zm::New<GUIContent>();
    content->Construct();
    return content;
}
} // namespace

GUIContent* GUIContent::s_Text;
GUIContent* GUIContent::s_Image;
GUIContent* GUIContent::s_TextImage;
GUIContent* GUIContent::none;
System::String* GUIContent::s_EmptyTooltip;

void GUIContent::StaticInit()
{
    s_EmptyTooltip = EmptyString();
    s_Text = NewContent();
    s_Image = NewContent();
    s_TextImage = NewContent();
    none = zm::New<GUIContent>();
    none->ConstructWithText(EmptyString());
}

void GUIContent::EnsureInitialized()
{
    zm::EnsureClassConstructed(StaticClass());
}

void GUIContent::Construct()
{
    m_Text = EmptyString();
    m_Image = nullptr;
    m_Tooltip = EmptyString();
}

void GUIContent::ConstructWithText(System::String* text)
{
    Construct();
    // The text is stored as given: a null replaces the empty string that Construct has just set.
    m_Text = text;
}

void GUIContent::ConstructCopy(GUIContent* source)
{
    ZM_FRAME();
    // Construct runs ahead of the null check, so a null source raises with this content already
    // holding empty strings and no image.
    Construct();
    zm::NotNull(source);
    // Only the references are copied; both contents then share the same strings and texture.
    m_Text = source->m_Text;
    m_Image = source->m_Image;
    m_Tooltip = source->m_Tooltip;
}

GUIContent* GUIContent::TempText(System::String* text)
{
    EnsureInitialized();
    s_Text->m_Text = text;
    s_Text->m_Tooltip = s_EmptyTooltip;
    return s_Text;
}

GUIContent* GUIContent::TempImage(Texture* image)
{
    EnsureInitialized();
    s_Image->m_Image = image;
    s_Image->m_Tooltip = s_EmptyTooltip;
    return s_Image;
}

GUIContent* GUIContent::None()
{
    // Callers get the shared object itself, not a copy, so a write to it shows up for everyone
    // else who uses it.
    EnsureInitialized();
    return none;
}

void GUIContent::ClearStaticCache()
{
    EnsureInitialized();
    // The text becomes null here, not the empty string that Construct gave it, until the next
    // TempText.
    s_Text->m_Text = nullptr;
    s_Text->m_Tooltip = s_EmptyTooltip;
    s_Image->m_Image = nullptr;
    s_Image->m_Tooltip = s_EmptyTooltip;
    s_TextImage->m_Text = nullptr;
    s_TextImage->m_Image = nullptr;
}

using GUIContentDefaultCtor = void();
using GUIContentTextCtor = void(System::String*);
using GUIContentCopyCtor = void(GUIContent*);

ZM_BEGIN_CLASS(GUIContent, ZentuEngineImage, "ZentuEngine", "GUIContent")
    ZM_SERIALIZABLE()
    ZM_FIELD(m_Text, zm::FieldAttr::Private)
    ZM_FIELD(m_Image, zm::FieldAttr::Private)
    ZM_FIELD(m_Tooltip, zm::FieldAttr::Private)
    ZM_STATIC_FIELD(s_Text, zm::FieldAttr::Private)
    ZM_STATIC_FIELD(s_Image, zm::FieldAttr::Private)
    ZM_STATIC_FIELD(s_TextImage, zm::FieldAttr::Private)
    ZM_STATIC_FIELD(none, zm::FieldAttr::Public)
    ZM_STATIC_FIELD(s_EmptyTooltip, zm::FieldAttr::Private)
    ZM_CCTOR(StaticInit)
    ZM_CTOR_OVERLOAD(Construct, GUIContentDefaultCtor)
    ZM_CTOR_OVERLOAD(ConstructWithText, GUIContentTextCtor)
    ZM_CTOR_OVERLOAD(ConstructCopy, GUIContentCopyCtor)
    ZM_METHOD_AS(GetText, "get_text", zm::MethodAttr::Public | zm::MethodAttr::SpecialName)
    ZM_METHOD_AS(SetText, "set_text", zm::MethodAttr::Public | zm::MethodAttr::SpecialName)
    ZM_METHOD_AS(GetImage, "get_image", zm::MethodAttr::Public | zm::MethodAttr::SpecialName)
    ZM_METHOD_AS(SetImage, "set_image", zm::MethodAttr::Public | zm::MethodAttr::SpecialName)
    ZM_METHOD_AS(GetTooltip, "get_tooltip", zm::MethodAttr::Public | zm::MethodAttr::SpecialName)
    ZM_METHOD_AS(SetTooltip, "set_tooltip", zm::MethodAttr::Public | zm::MethodAttr::SpecialName)
    ZM_METHOD(TempText, zm::MethodAttr::Assembly)
    ZM_METHOD(TempImage, zm::MethodAttr::Assembly)
    ZM_METHOD(ClearStaticCache, zm::MethodAttr::Assembly)
ZM_END_CLASS()
} // namespace ZentuEngine
