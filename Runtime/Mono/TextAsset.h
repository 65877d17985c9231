#pragma once
// TextAsset (class 49): an asset holding a block of text or raw bytes (zero bytes included) and the
// path it was imported from. Scripts read it as text or bytes; script assets (MonoScript) and shaders
// derive from it and keep their source in it.
//
// Serialized: m_Script ("string", any bytes), aligned, then m_PathName, aligned. Main thread, except
// that the loader reads it on its thread.
#include "Runtime/Core/Memory/EngineString.h"
#include "Runtime/Objects/NamedObject.h"

class TextAsset : public NamedObject
{
    ZENTU_DECLARE_OBJECT_TRANSFERS(TextAsset, NamedObject)

public:
    TextAsset(MemoryLabel label, ObjectCreationMode mode);
    ~TextAsset() override;

    int GetClassIDVirtual() const override { return kClassTextAsset; }
    void Awake(AwakeMode) override {}

    // Replaces the content without any further processing (shaders call it before they parse).
    void SetText(const EngineString& text) { m_Script = text; }
    const EngineString& GetText() const { return m_Script; }
    const EngineString& GetPathName() const { return m_PathName; }
    void SetPathName(const EngineString& path) { m_PathName = path; }

    // Replaces the content; true.
    virtual bool SetTextRaw(const EngineString& text);
    // Replaces the content and lets a subclass rebuild itself from it; whether that succeeded.
    virtual bool SetTextAndProcess(const EngineString& text) { return SetTextRaw(text); }
    // The name the content declares: empty here (one shared string), a script's class name in MonoScript.
    virtual const EngineString& GetDeclaredName() const;

private:
    EngineString m_PathName;
    EngineString m_Script;
};

ZENTU_OBJECT_CLASS_TRAITS(TextAsset)

void AttachTextAssetClass();
