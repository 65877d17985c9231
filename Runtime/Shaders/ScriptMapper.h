#pragma once
// ScriptMapper (class 94, global manager slot 4): the shaders included in the build with their names.
// Scripts' Shader.Find, engine code asking for built-in shaders by declared name ("Standard") and
// the shader build's fallback and UsePass names are answered here, old built-in names through their
// renamed shaders (ShaderNameIndex.h).
//
// Serialized after the manager fields: m_Shaders ("NameToObjectMap" with one "map" m_ObjectToName of
// "PPtr<Shader>" to "string"), then m_PreloadShaders ("bool"). The shader list is left out of a
// transfer with option bit 25 while m_PreloadShaders is false. The name index is rebuilt after every
// read. Main thread.
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Shaders/ShaderNameIndex.h"

class Shader;

// Transfers with this option leave the shader list out unless the list is to be preloaded.
constexpr TransferFlags kTransferSkipShaderList = TransferFlags(1u << 25);

class ScriptMapper : public GlobalGameManager
{
    ZENTU_DECLARE_OBJECT_TRANSFERS(ScriptMapper, GlobalGameManager)

public:
    ScriptMapper(MemoryLabel label, ObjectCreationMode mode);
    ~ScriptMapper() override;

    int GetClassIDVirtual() const override { return kClassScriptMapper; }

    // The last loaded shader listed under exactly that name that is not hidden with flags 61 (the
    // first loaded one when all are); then the same under a renamed shader's new name; else null.
    Shader* FindShader(const char* name) const;
    Shader* FindShaderInIndex(const char* name) const;

    // Lists the shader under name (replacing its earlier name) and rebuilds the index.
    void AddShader(Shader* shader, const char* name);
    void RebuildNameIndex() { m_Shaders.RebuildNameIndex(); }
    const std::map<int32_t, EngineString>& GetShaders() { return m_Shaders.ObjectToName(); }
    bool GetPreloadShaders() const { return m_PreloadShaders; }
    void SetPreloadShaders(bool preload) { m_PreloadShaders = preload; }

private:
    ShaderNameIndex m_Shaders;
    bool m_PreloadShaders = false;
};

ZENTU_OBJECT_CLASS_TRAITS(ScriptMapper)

// Null before the main data file's managers were loaded.
ScriptMapper* GetScriptMapperOrNull();

void AttachScriptMapperClass();
