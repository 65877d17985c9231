#pragma once
// Material (class 21): binds a shader to property values, keywords, an optional render queue and tag
// overrides. Renderers, image effects, the GUI layers and scripts draw with one by asking it for its
// shader, pass count and queue and calling ApplyPass before they submit geometry.
//
// Values live twice: the saved maps are what the file holds (authored, gamma-space colours); the
// property sheet, built lazily from the shader's defaults and then the saved values, is what drawing
// reads (in the active colour space). Setters write the sheet, and the saved entry when one exists.
// A material whose shader is missing draws with the error shader.
//
// Serialized (version 6, after the name): m_Shader, m_ShaderKeywords (aligned), m_LightmapFlags,
// m_CustomRenderQueue, stringTagMap, m_SavedProperties. Maps are written ordered by name text.
// Reading rebuilds nothing; Awake does.
//
// Main thread. The sheet is shared with threads that still draw with it through its reference count.
#include <cstdint>
#include <map>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Shaders/SavedPropertySheet.h"
#include "Runtime/Shaders/ShaderKeywords.h"

class Shader;
struct ShaderGlobalState;
struct VertexChannelBindings;
namespace Fragscape
{
class PropertySheet;
class RuntimePass;
class RuntimeShader;
} // namespace Fragscape

class Material : public NamedObject
{
    ZENTU_DECLARE_OBJECT_TRANSFERS(Material, NamedObject)

public:
    // Tag name id to tag value id.
    typedef std::map<int32_t, int32_t> TagOverrideMap;

    Material(MemoryLabel label, ObjectCreationMode mode);
    ~Material() override;

    int GetClassIDVirtual() const override { return kClassMaterial; }
    void Awake(AwakeMode mode) override;
    void Reset() override { Reset(GetShaderOrNull()); }
    int GetRuntimeMemorySize() const override;

    // --- creation ---------------------------------------------------------------------------------
    // A material made from code for the shader, named after it, with its properties built.
    static Material* CreateWithShader(Shader* shader, int hideFlags);
    // A material made from code with source's shader, values, keywords, queue, tags and flags.
    static Material* CreateWithMaterial(const Material& source, int hideFlags);
    // The per-renderer copy (" (Instance)") of material, made once per renderer; a null material
    // copies the standard default material. silent suppresses the edit-mode warning.
    static Material* InstantiateForRenderer(Material* material, int rendererInstanceID, bool silent);
    // Made once on first use, hide flags 61: no shader (draws with the error shader).
    static Material* GetDefaultMaterial();
    // Made once on first use, hide flags 61: the "Standard" shader, or the error shader without one.
    static Material* GetStandardDefaultMaterial();
    // Forgets both default materials (class cleanup at shutdown).
    static void CleanupDefaultMaterials();

    // Empties the saved values and the queue, takes the shader (null keeps none) and builds again.
    void Reset(Shader* shader);
    void CopyPropertiesFromMaterial(const Material& source);

    // --- shader, queue, tags, passes -----------------------------------------------------------------
    // The shader, or the error shader when the reference is empty or does not resolve.
    Shader* GetShader() const;
    Shader* GetShaderOrNull() const;
    int GetShaderInstanceID() const { return m_Shader.GetInstanceID(); }
    // With a shader: rebuild and take its render queue; null only forgets the shader.
    void SetShader(Shader* shader);
    int GetCustomRenderQueue() const { return m_CustomRenderQueue; }
    void SetCustomRenderQueue(int queue) { m_CustomRenderQueue = queue; }
    int GetEffectiveRenderQueue() const;
    int GetPassCount() const;
    // The material's own override first, then the shader's tags (activeOnly: the active subshader
    // only); defaultValue when neither has the tag.
    EngineString GetTag(const char* tag, bool activeOnly, const char* defaultValue) const;
    // The material's own override of the tag, -1 when none.
    int32_t FindStringTagValue(int32_t tag) const;
    TagOverrideMap& GetTagOverrides() { return m_TagOverrides; }

    // Sets pass passIndex of subshader subShaderIndex up on the device with this material's values.
    // The vertex channel bindings of what was bound, null when nothing could be.
    const VertexChannelBindings* ApplyPass(int passIndex, ShaderGlobalState& global, int subShaderIndex);
    // The global keyword set is the material's joined with the global one for the call, and exactly
    // the global one again afterwards.
    const VertexChannelBindings* ApplyPassOfShader(Fragscape::RuntimePass& pass, ShaderGlobalState& global,
                                                   Shader& shader, int passIndex);

    // --- properties (names are FastPropertyName ids) ---------------------------------------------------
    void SetColor(FastPropertyName name, const ColorRGBA& color);
    void SetColorIndexed(FastPropertyName name, int component, float value);
    ColorRGBA GetColor(FastPropertyName name);
    void SetFloat(FastPropertyName name, float value);
    float GetFloat(FastPropertyName name);
    bool HasProperty(FastPropertyName name);
    void SetMatrix(FastPropertyName name, const Matrix4x4f& value);
    void SetTexture(FastPropertyName name, Texture* texture);
    Texture* GetTexture(FastPropertyName name);
    void SetTextureOffset(FastPropertyName name, float x, float y);
    void SetTextureScale(FastPropertyName name, float x, float y);
    void SetTextureScaleOffsetComponent(FastPropertyName name, int component, float value);

    // --- keywords ----------------------------------------------------------------------------------
    void EnableKeyword(const char* name);
    void DisableKeyword(const char* name);
    bool IsKeywordEnabled(const char* name) const;
    void SetShaderKeywordSet(const ShaderKeywordSet& keywords);
    void SetShaderKeywordsFromString(const char* text);
    const ShaderKeywordSet& GetShaderKeywordSet() const { return m_KeywordSet; }
    const EngineString& GetShaderKeywords() const { return m_ShaderKeywords; }

    // --- sheet and state keys ------------------------------------------------------------------------
    // Builds the sheet from the shader's defaults and the saved values; the sheet stays missing when
    // neither the shader nor the error shader has a runtime form.
    void BuildProperties();
    // Drops the sheet; the next access builds it again.
    void InvalidateProperties();
    // Builds the sheet when missing; null when it cannot be built.
    Fragscape::PropertySheet* GetPropertySheet();
    const Fragscape::PropertySheet* PeekPropertySheet() const { return m_Properties; }
    void UpdateStateKeys();
    // Marks the state keys stale when name feeds the shader's render state.
    void MarkStateKeysIfAffected(FastPropertyName name);
    void MarkStateKeysStale() { m_StateKeysStale = true; }
    bool AreStateKeysStale() const { return m_StateKeysStale; }
    uint32_t GetStateKey() const { return m_StateKey; }
    uint32_t GetShadowCasterStateKey() const { return m_ShadowCasterStateKey; }

    // CRC-32 of the shader, keywords and saved values (machine byte order).
    uint32_t ComputeHash() const;

    ZentuPropertySheet& GetSavedProperties() { return m_SavedProperties; }
    const ZentuPropertySheet& GetSavedProperties() const { return m_SavedProperties; }
    uint32_t GetLightmapFlags() const { return m_LightmapFlags; }
    void SetLightmapFlags(uint32_t flags) { m_LightmapFlags = flags; }
    int GetInstantiatedForRenderer() const { return m_InstantiatedForRenderer; }

    // Inserts an entry for every property the sheet declares that the saved maps lack; whether any
    // was added. Existing entries never change.
    bool AddMissingShaderProperties(const Fragscape::PropertySheet& defaults);

private:
    void ApplySavedPropertiesToSheet();
    void ReleasePropertySheet();
    bool IsPropertySheetStale() const;
    void CopySettingsFrom(const Material& source);
    void RebuildKeywordString();

    PPtr<Shader> m_Shader;
    Fragscape::PropertySheet* m_Properties = nullptr;
    // The runtime form the sheet was built from: a sheet built while the shader still waited to be
    // parsed (the placeholder's, without the shader's properties) is built again once it is parsed.
    const Fragscape::RuntimeShader* m_PropertiesSource = nullptr;
    int32_t m_CustomRenderQueue = -1;
    int32_t m_InstantiatedForRenderer = 0;
    ZentuPropertySheet m_SavedProperties;
    EngineString m_ShaderKeywords;
    ShaderKeywordSet m_KeywordSet;
    uint32_t m_ShadowCasterStateKey = 0;
    uint32_t m_StateKey = 0;
    uint32_t m_LightmapFlags = 5;
    bool m_StateKeysStale = false;
    TagOverrideMap m_TagOverrides;
};

ZENTU_OBJECT_CLASS_TRAITS(Material)

void AttachMaterialClass();
