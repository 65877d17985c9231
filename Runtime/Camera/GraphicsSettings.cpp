/*
 * Moves the graphics settings between memory and their stored form, puts the modes back to their
 * default and passes the preloaded variant collections on for warm-up. Shaders and collections are
 * not loaded here: a reference is just an instance ID, and 0 means none.
 * AttachGraphicsSettingsClass gives the class table the functions that produce the manager and run
 * at class start-up and clean-up, so it has to run before the class is used.
 */
#include "Runtime/Camera/GraphicsSettings.h"

#include "Runtime/Camera/CustomRenderPathMaterial.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/ObjectTransfer.h"

// Named variables rather than plain literals, because ShaderLibraryReference takes their address
// as its template argument and a string literal cannot be one.
const char* const kShaderReferenceTypeName = "PPtr<Shader>";
const char* const kShaderVariantCollectionReferenceTypeName = "PPtr<ShaderVariantCollection>";

GraphicsSettings::GraphicsSettings(MemoryLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_AlwaysIncludedShaders(label), m_PreloadedShaders(label)
{
}

template <class TransferFunction>
void GraphicsSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(4);
    transfer.Transfer(m_Deferred, "m_Deferred");
    transfer.Transfer(m_DeferredReflections, "m_DeferredReflections");
    transfer.Transfer(m_LegacyDeferred, "m_LegacyDeferred");
    transfer.Transfer(m_AlwaysIncludedShaders, "m_AlwaysIncludedShaders");
    transfer.Transfer(m_PreloadedShaders, "m_PreloadedShaders");
}

ZENTU_IMPLEMENT_OBJECT_TRANSFERS(GraphicsSettings)

void GraphicsSettings::ResetAfterAdd()
{
    // Only the modes change; the shader references and both arrays keep their contents.
    m_Deferred.m_Mode = m_DeferredReflections.m_Mode = m_LegacyDeferred.m_Mode = 1;
}

void GraphicsSettings::WarmUpPreloadedShaders()
{
    // The loop walks the array in place, so a warm-up must not add or remove preloaded
    // collections.
    for (const ShaderVariantCollectionReference& collection : m_PreloadedShaders)
        if (collection.instanceID != 0)
            WarmUpShaderVariantCollection(collection.instanceID);
}

GraphicsSettings* GetGraphicsSettingsOrNull()
{
    return static_cast<GraphicsSettings*>(GetManagerInSlotOrNull(kGraphicsSettingsSlot));
}

void AttachGraphicsSettingsClass()
{
    AttachClassImplementation(kClassGraphicsSettings, {&ProduceClassInstance<GraphicsSettings>,
                                                       int(sizeof(GraphicsSettings)), &CreateRenderManager, nullptr,
                                                       &DestroyRenderManager});
}
