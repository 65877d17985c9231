/*
 * Holds an asset's text and import path and defines how both are transferred. AttachTextAssetClass
 * supplies the class table with the factory and instance size for the class.
 */
#include "Runtime/Mono/TextAsset.h"

#include "Runtime/Objects/ClassTable.h"

TextAsset::TextAsset(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}

TextAsset::~TextAsset() = default;

bool TextAsset::SetTextRaw(const EngineString& text)
{
    m_Script = text;
    return true;
}

const EngineString& TextAsset::GetDeclaredName() const
{
    // Static, because the function returns a reference that must outlive the call.
    static const EngineString s_Empty;
    return s_Empty;
}

// The content's meta flags are part of the stored type trees.
constexpr TransferMetaFlags kScriptMetaFlags = TransferMetaFlags(0x4000001);
constexpr TransferMetaFlags kPathMetaFlags = TransferMetaFlags(1);

template <class TransferFunction> void TextAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Neither string contains an object reference, so a remapping pass is finished once the base
    // class's fields are done.
    if constexpr (TransferFunction::kIsRemapping)
        return;
    transfer.Transfer(m_Script, "m_Script", kScriptMetaFlags);
    transfer.Align();
    transfer.Transfer(m_PathName, "m_PathName", kPathMetaFlags);
    transfer.Align();
}
ZENTU_IMPLEMENT_OBJECT_TRANSFERS(TextAsset)

void AttachTextAssetClass()
{
    AttachClassImplementation(kClassTextAsset,
                              {&ProduceClassInstance<TextAsset>, int(sizeof(TextAsset)), nullptr, nullptr, nullptr});
}
