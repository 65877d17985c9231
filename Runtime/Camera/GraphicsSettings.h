#pragma once
// GraphicsSettings: the global manager of the project's graphics settings (class ID 30, manager slot
// 6), read from the main data file before the graphics device exists. It names the shaders of the
// built-in custom render paths (deferred shading, deferred reflections, legacy deferred lighting), the
// shaders to include always (kept only for its stored form), and the shader variant collections to
// warm up at start-up. Its class start-up and clean-up create and destroy the render manager.
//
// Main thread only.
#include <cstdint>

#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/PPtr.h"

// A stored reference to an object of a class the shader library owns, kept as its instance ID. The
// camera library resolves none of them itself: the services below do.
template <const char* const* TypeName>
struct ShaderLibraryReference
{
    int32_t instanceID = 0;
    static const char* GetTypeString() { return *TypeName; }
    int GetInstanceID() const { return instanceID; }
    void StoreReadInstanceID(int32_t id, TransferFlags) { instanceID = id; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferReferenceHolder(*this, transfer);
    }
};
extern const char* const kShaderReferenceTypeName;
extern const char* const kShaderVariantCollectionReferenceTypeName;
typedef ShaderLibraryReference<&kShaderReferenceTypeName> ShaderReference;
typedef ShaderLibraryReference<&kShaderVariantCollectionReferenceTypeName> ShaderVariantCollectionReference;

// One built-in render path's shader. The mode is stored and written back, and read nowhere.
struct BuiltinShaderSettings
{
    int32_t m_Mode = 1;
    ShaderReference m_Shader;
    static const char* GetTypeString() { return "BuiltinShaderSettings"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Mode, "m_Mode");
        transfer.Transfer(m_Shader, "m_Shader");
    }
};

class GraphicsSettings : public GlobalGameManager
{
    ZENTU_DECLARE_OBJECT_TRANSFERS(GraphicsSettings, GlobalGameManager)

public:
    GraphicsSettings(MemoryLabel label, ObjectCreationMode mode);
    int GetClassIDVirtual() const override { return kClassGraphicsSettings; }
    // The three modes back to 1.
    void ResetAfterAdd() override;

    // Warms up every preloaded collection that resolves, in order, through the installed warm-up.
    void WarmUpPreloadedShaders();

    BuiltinShaderSettings m_Deferred;
    BuiltinShaderSettings m_DeferredReflections;
    BuiltinShaderSettings m_LegacyDeferred;
    dynamic_array<ShaderReference> m_AlwaysIncludedShaders;
    dynamic_array<ShaderVariantCollectionReference> m_PreloadedShaders;
};

ZENTU_OBJECT_CLASS_TRAITS(GraphicsSettings)

// The manager in slot 6, or null.
GraphicsSettings* GetGraphicsSettingsOrNull();

// Attaches the class to the class table (called by RegisterCameraModuleClasses).
void AttachGraphicsSettingsClass();
