/*
 * Keeps the list of shader names and answers lookups from it. The list maps instance IDs to names
 * inside m_Shaders, which also holds a name index derived from it. Editing the list does not
 * update the index, so AddShader and a reading Transfer rebuild it after their changes. Lookups
 * pass m_Shaders a callback that turns a listed ID into a shader and its hide flags. Files hold
 * references rather than instance IDs, so Transfer converts the list on the way in and out.
 */
#include "Runtime/Shaders/ScriptMapper.h"

#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
ShaderNameIndex::Resolved ResolveListedShader(int32_t instanceID, void*)
{
    ShaderNameIndex::Resolved resolved;
    // An ID that resolves to no shader leaves the result in its default state.
    if (Shader* shader = PPtr<Shader>(instanceID).Dereference())
    {
        resolved.object = shader;
        resolved.hideFlags = uint32_t(shader->GetHideFlags());
    }
    return resolved;
}

struct ShaderReferenceLess
{
    bool operator()(const PPtr<Shader>& a, const PPtr<Shader>& b) const
    {
        return a.GetInstanceID() < b.GetInstanceID();
    }
};

// The stored form of the list: shader references to names, in instance-ID order.
struct NameToObjectMap
{
    std::map<PPtr<Shader>, EngineString, ShaderReferenceLess> objectToName;

    static const char* GetTypeString() { return "NameToObjectMap"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(objectToName, "m_ObjectToName");
    }
};
} // namespace

ScriptMapper::ScriptMapper(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

ScriptMapper::~ScriptMapper() = default;

Shader* ScriptMapper::FindShader(const char* name) const
{
    return static_cast<Shader*>(m_Shaders.FindShader(name, &ResolveListedShader, nullptr));
}

Shader* ScriptMapper::FindShaderInIndex(const char* name) const
{
    return static_cast<Shader*>(m_Shaders.FindShaderInIndex(name, &ResolveListedShader, nullptr));
}

void ScriptMapper::AddShader(Shader* shader, const char* name)
{
    if (shader == nullptr)
        return;
    // Keyed by instance ID: listing a shader again overwrites its name, while two shaders may
    // share one name.
    m_Shaders.ObjectToName()[shader->GetInstanceID()] = name;
    m_Shaders.RebuildNameIndex();
}

template <class TransferFunction> void ScriptMapper::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // m_PreloadShaders is tested as it stands before this transfer, because the flag itself comes
    // after the list. With option bit 25 set and the flag false, the list is neither stored nor
    // changed.
    if ((transfer.GetFlags() & kTransferSkipShaderList) == 0 || m_PreloadShaders)
    {
        // The references go through the transfer in their PPtr form, so that files store file and
        // path IDs and the remapper can rewrite them.
        NameToObjectMap stored;
        if constexpr (!TransferFunction::kIsReading)
            for (const auto& [instanceID, shaderName] : m_Shaders.ObjectToName())
                stored.objectToName.emplace(PPtr<Shader>(instanceID), shaderName);
        transfer.Transfer(stored, "m_Shaders");
        if constexpr (TransferFunction::kIsReading || TransferFunction::kIsRemapping)
        {
            // Remapping can change the references, which are the keys here, so the list is
            // refilled from empty; updating it in place would leave entries under the old IDs.
            m_Shaders.ObjectToName().clear();
            for (const auto& [shader, shaderName] : stored.objectToName)
                m_Shaders.ObjectToName()[shader.GetInstanceID()] = shaderName;
        }
        if constexpr (TransferFunction::kIsReading)
            m_Shaders.RebuildNameIndex();
    }
    if constexpr (TransferFunction::kIsRemapping)
        return;
    transfer.Transfer(m_PreloadShaders, "m_PreloadShaders");
    transfer.Align();
}
ZENTU_IMPLEMENT_OBJECT_TRANSFERS(ScriptMapper)

ScriptMapper* GetScriptMapperOrNull()
{
    return static_cast<ScriptMapper*>(GetManagerInSlotOrNull(kScriptMapperSlot));
}

void AttachScriptMapperClass()
{
    AttachClassImplementation(kClassScriptMapper, {&ProduceClassInstance<ScriptMapper>, int(sizeof(ScriptMapper)),
                                                   nullptr, nullptr, nullptr});
}
