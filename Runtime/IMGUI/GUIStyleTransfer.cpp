/*
 * Describes a native GUIStyle field by field, so that one routine serves writing, reading,
 * type-tree building and reference remapping. The transfer object passed in decides which of these
 * happens; nested states and offsets are reached through their SerializeTraits. The instances go
 * into one table of function pointers, together with create, destroy and copy, and
 * InstallGUIStyleScriptRoutines hands that table to the script-field code.
 */
#include "Runtime/IMGUI/GUIStyleTransfer.h"

#include <cstddef>

#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Mono/Serialization/ScriptGUIRecords.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialization/TransferKindsAll.h"
#include "Runtime/Shaders/SavedPropertySheet.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Textures/Texture2D.h"

// The managed RectOffset's record is read as the script-field twin: the layouts must agree.
static_assert(sizeof(RectOffset) == sizeof(ScriptRectOffsetRecord) && offsetof(RectOffset, left) == 0 &&
                  offsetof(RectOffset, right) == 4 && offsetof(RectOffset, top) == 8 &&
                  offsetof(RectOffset, bottom) == 12,
              "RectOffset is four int32: left, right, top, bottom");

namespace
{
// An instance ID of the record through the reference form of its class, so that every kind (file IDs,
// remapping) treats it as any other reference.
template <class T, class TransferFunction>
void TransferReferenceID(int32_t& instanceID, const char* name, TransferFunction& transfer)
{
    PPtr<T> reference(instanceID);
    transfer.Transfer(reference, name);
    // The PPtr is a local copy, so its ID has to be put back; without this line the result of a
    // read or remap would be lost.
    instanceID = reference.GetInstanceID();
}
} // namespace

template <>
struct SerializeTraits<GUIStyleState>
{
    static constexpr bool kIsBasicType = false;
    static const char* GetTypeString() { return "GUIStyleState"; }
    template <class TransferFunction>
    static void Transfer(GUIStyleState& state, TransferFunction& transfer)
    {
        TransferReferenceID<Texture2D>(state.background, "m_Background", transfer);
        transfer.Transfer(state.textColor, "m_TextColor");
    }
};

template <>
struct SerializeTraits<RectOffset>
{
    static constexpr bool kIsBasicType = false;
    static const char* GetTypeString() { return "RectOffset"; }
    template <class TransferFunction>
    static void Transfer(RectOffset& offset, TransferFunction& transfer)
    {
        // Left, right, top, bottom is the stored order as well as the memory order asserted above;
        // with another order a streamed reader would misread saved data.
        transfer.Transfer(offset.left, "m_Left");
        transfer.Transfer(offset.right, "m_Right");
        transfer.Transfer(offset.top, "m_Top");
        transfer.Transfer(offset.bottom, "m_Bottom");
    }
};

namespace
{
template <class TransferFunction>
void TransferGUIStyle(void* record, TransferFunction& transfer)
{
    // Names go by index, so m_States[5] is stored as m_OnHover. A new state needs its name at the
    // same position; a missing one would be a null pointer.
    static const char* const kStateNames[GUIStyle::kStateCount] = {"m_Normal",   "m_Hover",   "m_Active",
                                                                   "m_Focused",  "m_OnNormal", "m_OnHover",
                                                                   "m_OnActive", "m_OnFocused"};
    static const char* const kOffsetNames[GUIStyle::kRectOffsetCount] = {"m_Border", "m_Margin", "m_Padding",
                                                                         "m_Overflow"};
    GUIStyle& style = *static_cast<GUIStyle*>(record);
    transfer.Transfer(style.m_Name, "m_Name");
    for (int i = 0; i < GUIStyle::kStateCount; ++i)
        transfer.Transfer(style.m_States[i], kStateNames[i]);
    for (int i = 0; i < GUIStyle::kRectOffsetCount; ++i)
        transfer.Transfer(style.m_Offsets[i], kOffsetNames[i]);
    TransferReferenceID<Font>(style.m_Font, "m_Font", transfer);
    transfer.Transfer(style.m_FontSize, "m_FontSize");
    transfer.Transfer(style.m_FontStyle, "m_FontStyle");
    transfer.Transfer(style.m_Alignment, "m_Alignment");
    transfer.Transfer(style.m_WordWrap, "m_WordWrap");
    transfer.Transfer(style.m_RichText, "m_RichText");
    // Two bools come just before, and this brings the next field back to a boundary. Every kind of
    // transfer must align at the same point, or reader and writer would drift apart.
    transfer.Align();
    transfer.Transfer(style.m_TextClipping, "m_TextClipping");
    transfer.Transfer(style.m_ImagePosition, "m_ImagePosition");
    transfer.Transfer(style.m_ContentOffset, "m_ContentOffset");
    transfer.Transfer(style.m_FixedWidth, "m_FixedWidth");
    transfer.Transfer(style.m_FixedHeight, "m_FixedHeight");
    transfer.Transfer(style.m_StretchWidth, "m_StretchWidth");
    transfer.Transfer(style.m_StretchHeight, "m_StretchHeight");
    // The two stretch bools end the record, so it is padded for whatever follows.
    transfer.Align();
}

void* CreateGUIStyle()
{
    return new GUIStyle();
}

void DestroyGUIStyle(void* style)
{
    delete static_cast<GUIStyle*>(style);
}

void CopyGUIStyle(const void* from, void* to)
{
    // Copying a style onto itself is skipped; otherwise the whole record is assigned, including
    // the clip offset that the stored form omits.
    if (from != to)
        *static_cast<GUIStyle*>(to) = *static_cast<const GUIStyle*>(from);
}

// Filled by position and installed by address: the table has static storage, so the pointer stays
// good after the install call returns.
const ScriptGUIStyleRoutines kGUIStyleRoutines = {
    &CreateGUIStyle,
    &DestroyGUIStyle,
    &CopyGUIStyle,
    &TransferGUIStyle<StreamedWriter>,
    &TransferGUIStyle<StreamedReader>,
    &TransferGUIStyle<SwappedReader>,
    &TransferGUIStyle<SafeReader>,
    &TransferGUIStyle<TypeTreeBuilder>,
    &TransferGUIStyle<PPtrRemapper>,
};
} // namespace

void InstallGUIStyleScriptRoutines()
{
    InstallScriptGUIStyleRoutines(&kGUIStyleRoutines);
}
