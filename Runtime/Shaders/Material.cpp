/*
 * Keeps a material's shader reference, saved values, keywords and tag overrides, and turns them
 * into the property sheet and state keys with which its passes are applied. BuildProperties makes
 * the sheet from the shader's defaults and then the saved values; the saved values keep colours as
 * they were given, while the sheet may hold them converted to linear. The setters for floats,
 * colours and textures write to both. Sheet and keys are refreshed on demand, by GetPropertySheet
 * and ApplyPassOfShader, so changes need just drop the sheet or mark the keys stale.
 */
#include "Runtime/Shaders/Material.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Utilities/Hashes.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Shaders/Fragscape/PassApply.h"
#include "Runtime/Shaders/Fragscape/RuntimeShader.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderColorSpace.h"
#include "Runtime/Shaders/ShaderGlobalState.h"
#include "Runtime/Shaders/ShaderTextureInfo.h"

namespace
{
constexpr int kDefaultMaterialHideFlags = 61;
int32_t s_DefaultMaterialID = 0;
int32_t s_StandardDefaultMaterialID = 0;

// Position of the name among the properties of one kind, -1 when absent. Flags are kept by
// position, values by offset.
int32_t FindMaterialPropertyPosition(const Fragscape::PropertySheet& sheet, Fragscape::PropertyKind kind,
                                     FastPropertyName name)
{
    // The properties of one kind fill the positions from its own range bound up to, but not
    // including, the next kind's. If floats start at 0 and vectors at 3, a float search visits 0,
    // 1 and 2.
    for (int32_t position = sheet.GetRangeBound(kind); position < sheet.GetRangeBound(kind + 1); ++position)
        if (sheet.GetName(position) == name)
            return position;
    return -1;
}

// Writing to the sheet and reading back from it both ask this question, so a value that was
// converted on the way in is converted back on the way out. Saved values stay unconverted.
bool ConvertsToLinear(const Fragscape::PropertySheet& sheet, int32_t position)
{
    return (sheet.GetFlags(position) & Fragscape::kPropertyFlagColor) != 0 && ColorPropertiesAreLinear();
}

// Reset comes first so that Awake builds from cleared saved values and a queue of -1. The result
// already has a sheet if a shader was available, so callers that change the shader afterwards must
// build again.
Material* ProduceMaterialFromCode()
{
    Material* material = static_cast<Material*>(ProduceObject(kClassMaterial, 0, kMemBaseObject, kCreateObjectDefault));
    material->Reset();
    material->Awake(kAwakeAddedFromCode);
    return material;
}

// Null passes through, so callers test one pointer for both a missing shader and a shader without
// a runtime form.
Fragscape::RuntimeShader* RuntimeFormOf(Shader* shader)
{
    return shader != nullptr ? shader->GetRuntimeShader() : nullptr;
}
} // namespace

Material::Material(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}

Material::~Material()
{
    ReleasePropertySheet();
}

// A sheet can be built while the shader still answers with the placeholder. Once the shader
// answers with another runtime form, the stored source no longer matches and the next use rebuilds
// the sheet.
bool Material::IsPropertySheetStale() const
{
    // Only a sheet of the placeholder can be stale; the shader lookup stays off the common path.
    return m_Properties == nullptr ||
           (m_PropertiesSource == Shader::GetPlaceholder() && RuntimeFormOf(GetShader()) != m_PropertiesSource);
}

// The label must be the one the sheet was created with; every place here that creates a sheet for
// a material passes that material's own label. Clearing the pointer makes the sheet count as
// stale.
void Material::ReleasePropertySheet()
{
    if (m_Properties != nullptr)
        m_Properties->Release(GetMemoryLabel());
    m_Properties = nullptr;
}

void Material::Awake(AwakeMode)
{
    // The set is derived from the stored string, since files hold the string alone. It must be
    // ready before BuildProperties, which hashes the set into the shadow caster's key.
    m_KeywordSet.FromString(m_ShaderKeywords.c_str());
    ReleasePropertySheet();
    BuildProperties();
}

int Material::GetRuntimeMemorySize() const
{
    return Super::GetRuntimeMemorySize() + (m_Properties != nullptr ? int(m_Properties->GetRuntimeMemorySize()) : 0);
}

// --- creation ---------------------------------------------------------------------------------------

Material* Material::CreateWithShader(Shader* shader, int hideFlags)
{
    Material* material = ProduceMaterialFromCode();
    material->SetHideFlags(hideFlags);
    if (shader != nullptr)
        material->SetName(shader->GetName());
    material->m_Shader = PPtr<Shader>(shader);
    // The sheet made during production belongs to the shader used then, so it is built again now
    // that the reference has changed.
    material->BuildProperties();
    return material;
}

Material* Material::CreateWithMaterial(const Material& source, int hideFlags)
{
    Material* material = ProduceMaterialFromCode();
    material->SetHideFlags(hideFlags);
    material->SetName(source.GetName());
    material->m_Shader = source.m_Shader;
    // Entries the new material lacks come from the source; the rest keep the new shader's defaults.
    const ZentuPropertySheet& from = source.m_SavedProperties;
    material->m_SavedProperties.m_TexEnvs.insert(from.m_TexEnvs.begin(), from.m_TexEnvs.end());
    material->m_SavedProperties.m_Floats.insert(from.m_Floats.begin(), from.m_Floats.end());
    material->m_SavedProperties.m_Colors.insert(from.m_Colors.begin(), from.m_Colors.end());
    material->BuildProperties();
    material->CopySettingsFrom(source);
    // BuildProperties computed the keys before the source's keywords were copied, so they have to
    // be computed again before the next draw.
    material->m_StateKeysStale = true;
    return material;
}

// Keyword string and set are copied together so that they keep describing the same keywords. The
// state keys are left alone: a caller either marks them stale afterwards or copies them too.
void Material::CopySettingsFrom(const Material& source)
{
    m_ShaderKeywords = source.m_ShaderKeywords;
    m_KeywordSet = source.m_KeywordSet;
    m_CustomRenderQueue = source.m_CustomRenderQueue;
    m_TagOverrides = source.m_TagOverrides;
    m_LightmapFlags = source.m_LightmapFlags;
}

Material* Material::InstantiateForRenderer(Material* material, int rendererInstanceID, bool silent)
{
    if (material == nullptr)
        material = GetStandardDefaultMaterial();
    if (material == nullptr)
        return nullptr;
    // A material already made for this renderer is returned as it is, so repeated calls do not
    // pile up copies.
    if (material->m_InstantiatedForRenderer == rendererInstanceID)
        return material;
    if (!silent && !ApplicationIsPlaying())
        ErrorString("Instantiating material due to calling renderer.material during edit mode. This will leak "
                    "materials into the scene. You most likely want to use renderer.sharedMaterial instead.",
                    rendererInstanceID);
    // Called for its effect: it brings the source's sheet up to date, so that the clone below
    // starts from current values.
    material->GetPropertySheet();

    // Produced without Reset and Awake, because its state is copied from the source instead of
    // being built from a shader.
    Material* copy = static_cast<Material*>(ProduceObject(kClassMaterial, 0, kMemBaseObject, kCreateObjectDefault));
    EngineString name(material->GetName());
    name += " (Instance)";
    copy->SetName(name.c_str());
    copy->m_Shader = material->m_Shader;
    copy->m_InstantiatedForRenderer = rendererInstanceID;
    copy->ReleasePropertySheet();
    if (material->m_Properties != nullptr)
    {
        // Cloning the sheet, not rebuilding it, also carries over values that exist in the sheet
        // alone, such as matrices. The clone must then name the copy as its owner.
        copy->m_Properties =
            ZentuNew<Fragscape::PropertySheet>(copy->GetMemoryLabel(), copy->GetMemoryLabel(), *material->m_Properties);
        copy->m_Properties->SetOwner(copy);
    }
    copy->CopySettingsFrom(*material);
    copy->m_SavedProperties = material->m_SavedProperties;
    // Sheet, keywords and shader equal the source's, so its keys hold for the copy as well; a
    // pending refresh is carried over with the stale flag.
    copy->m_StateKey = material->m_StateKey;
    copy->m_ShadowCasterStateKey = material->m_ShadowCasterStateKey;
    copy->m_StateKeysStale = material->m_StateKeysStale;
    return copy;
}

Material* Material::GetDefaultMaterial()
{
    // The shared material is remembered by instance id, not by pointer, so when the id no longer
    // resolves a new material is made and its id stored.
    if (Material* material = PPtr<Material>(s_DefaultMaterialID).Dereference())
        return material;
    Material* material = ProduceMaterialFromCode();
    material->SetHideFlags(kDefaultMaterialHideFlags);
    s_DefaultMaterialID = material->GetInstanceID();
    return material;
}

Material* Material::GetStandardDefaultMaterial()
{
    if (Material* material = PPtr<Material>(s_StandardDefaultMaterialID).Dereference())
        return material;
    ScriptMapper* mapper = GetScriptMapperOrNull();
    Shader* shader = mapper != nullptr ? mapper->FindShader("Standard") : nullptr;
    // Without a script mapper or a \"Standard\" shader the error shader stands in, so the caller
    // still gets a material.
    if (shader == nullptr)
        shader = Shader::GetErrorShader();
    Material* material = CreateWithShader(shader, kDefaultMaterialHideFlags);
    s_StandardDefaultMaterialID = material->GetInstanceID();
    return material;
}

// Forgets the ids without destroying the materials. It is registered with the class in
// AttachMaterialClass.
void Material::CleanupDefaultMaterials()
{
    s_DefaultMaterialID = 0;
    s_StandardDefaultMaterialID = 0;
}

// Clears the saved values and the custom queue but keeps the keyword string, the tag overrides and
// the lightmap flags. A null shader builds the sheet from the error shader; if that is missing
// too, there is nothing to build from and the material stays without a sheet.
void Material::Reset(Shader* shader)
{
    m_CustomRenderQueue = -1;
    ReleasePropertySheet();
    m_SavedProperties.m_TexEnvs.clear();
    m_SavedProperties.m_Floats.clear();
    m_SavedProperties.m_Colors.clear();
    m_Shader = PPtr<Shader>(shader);
    if (shader == nullptr && Shader::GetErrorShader() == nullptr)
        return;
    m_KeywordSet.FromString(m_ShaderKeywords.c_str());
    BuildProperties();
}

void Material::CopyPropertiesFromMaterial(const Material& source)
{
    // Copying from itself would release the sheet before it could be cloned, losing values that
    // have no saved entry.
    if (&source == this)
        return;
    m_SavedProperties = source.m_SavedProperties;
    ReleasePropertySheet();
    // Fetching the sheet may rebuild it, hence the cast away from const. The shader reference of
    // this material is not changed by the copy.
    Fragscape::PropertySheet* sourceSheet = const_cast<Material&>(source).GetPropertySheet();
    if (sourceSheet != nullptr)
    {
        m_Properties = ZentuNew<Fragscape::PropertySheet>(GetMemoryLabel(), GetMemoryLabel(), *sourceSheet);
        m_Properties->SetOwner(this);
    }
    CopySettingsFrom(source);
    if (GetShaderOrNull() == nullptr)
        Shader::GetErrorShader();
    // The copied keywords and values enter both keys, which still describe the old state.
    m_StateKeysStale = true;
}

// --- shader, queue, tags, passes ---------------------------------------------------------------------

Shader* Material::GetShaderOrNull() const
{
    return m_Shader.Dereference();
}

// Falls back to the error shader, so drawing has something to use when the reference does not
// resolve. Code that must know whether the material has a shader of its own calls GetShaderOrNull
// instead.
Shader* Material::GetShader() const
{
    if (Shader* shader = m_Shader.Dereference())
        return shader;
    return Shader::GetErrorShader();
}

void Material::SetShader(Shader* shader)
{
    if (shader == nullptr)
    {
        m_Shader = PPtr<Shader>();
        return;
    }
    m_Shader = PPtr<Shader>(shader);
    // Saved values survive the change: those whose names the new shader also declares are applied
    // to its sheet, and the others wait in the maps.
    BuildProperties();
    Fragscape::RuntimeShader* runtime = shader->GetRuntimeShader();
    // The new shader's queue replaces any custom queue set before, so a caller that wants its own
    // queue has to set it after the shader.
    m_CustomRenderQueue = runtime != nullptr ? runtime->GetRenderQueue() : -1;
}

// A custom queue of 0 or more wins, so 3001 is returned as it stands while -1 asks the shader.
// With no runtime form the answer is 2000, the \"Geometry\" queue.
int Material::GetEffectiveRenderQueue() const
{
    if (m_CustomRenderQueue >= 0)
        return m_CustomRenderQueue;
    Fragscape::RuntimeShader* runtime = RuntimeFormOf(GetShader());
    return runtime != nullptr ? runtime->GetRenderQueue() : 2000;
}

int Material::GetPassCount() const
{
    Fragscape::RuntimeShader* runtime = RuntimeFormOf(GetShader());
    // The active subshader may be asked for only when there is at least one.
    if (runtime == nullptr || runtime->SubShaderCount() == 0)
        return 0;
    return int(runtime->GetActiveSubShader().PassCount());
}

EngineString Material::GetTag(const char* tag, bool activeOnly, const char* defaultValue) const
{
    const int32_t tagID = ShaderTagNameToID(tag);
    auto own = m_TagOverrides.find(tagID);
    // The material's own override comes before the shader's tag, and the default text comes last.
    // A negative override value counts as no override.
    if (own != m_TagOverrides.end() && own->second >= 0)
        return ShaderTagIDToName(own->second);
    if (Fragscape::RuntimeShader* runtime = RuntimeFormOf(GetShader()))
    {
        const int32_t value = runtime->GetTag(tagID, activeOnly ? 1u : 0u);
        if (value >= 0)
            return ShaderTagIDToName(value);
    }
    return EngineString(defaultValue);
}

// Looks at the material's overrides alone; the shader's tags are not consulted as they are in
// GetTag. -1 means no override.
int32_t Material::FindStringTagValue(int32_t tag) const
{
    auto found = m_TagOverrides.find(tag);
    return found != m_TagOverrides.end() ? found->second : -1;
}

const VertexChannelBindings* Material::ApplyPass(int passIndex, ShaderGlobalState& global, int subShaderIndex)
{
    Shader* shader = GetShader();
    Fragscape::RuntimeShader* runtime = RuntimeFormOf(shader);
    // Both indices are checked before use; a bad one applies nothing and returns null. With two
    // subshaders, 0 and 1 pass and 2 is refused.
    if (runtime == nullptr || subShaderIndex < 0 || size_t(subShaderIndex) >= runtime->SubShaderCount())
        return nullptr;
    Fragscape::RuntimeSubShader& subShader = runtime->GetSubShader(size_t(subShaderIndex));
    if (passIndex < 0 || size_t(passIndex) >= subShader.PassCount())
        return nullptr;
    return ApplyPassOfShader(*subShader.GetPass(size_t(passIndex)), global, *shader, passIndex);
}

const VertexChannelBindings* Material::ApplyPassOfShader(Fragscape::RuntimePass& pass, ShaderGlobalState& global,
                                                         Shader& shader, int passIndex)
{
    // A scope guard, so that the global set is restored however the call leaves.
    struct KeywordRestore
    {
        ShaderGlobalState& global;
        ShaderKeywordSet saved;
        ~KeywordRestore() { global.keywords = saved; }
    } restore{global, global.keywords};
    // Material keywords are added to the global ones for this pass and cannot switch a global one
    // off: global bits 0101 with material bits 0010 give 0111. The guard above puts 0101 back on
    // return.
    global.keywords.words[0] |= m_KeywordSet.words[0];
    global.keywords.words[1] |= m_KeywordSet.words[1];

    // The sheet comes before the keys because a rebuild also computes them and clears the stale
    // flag, which spares the second step.
    if (IsPropertySheetStale())
        BuildProperties();
    if (m_StateKeysStale)
        UpdateStateKeys();
    if (GfxDevice* device = GetGfxDevice())
        device->CountSetPassCall();
    return ApplyShaderPass(pass, m_StateKey, m_Properties, global, &shader, passIndex);
}

// --- sheet and state keys ----------------------------------------------------------------------------

void Material::BuildProperties()
{
    // The old sheet goes first, so when the shader has no runtime form the material ends up with
    // no sheet at all. Users of the sheet must therefore expect null.
    ReleasePropertySheet();
    Shader* shader = GetShader();
    Fragscape::RuntimeShader* runtime = RuntimeFormOf(shader);
    if (runtime == nullptr)
        return;
    m_Properties = shader->CreatePropertySheet(GetMemoryLabel());
    // Remembered so that IsPropertySheetStale can tell a sheet made from the placeholder.
    m_PropertiesSource = runtime;
    m_Properties->SetOwner(this);
    // Defaults fill the gaps in the saved values first, then all saved values are written to the
    // sheet. An existing entry wins over the default, since nothing here replaces it.
    if (const Fragscape::PropertySheet* defaults = runtime->GetDefaultSheet())
        AddMissingShaderProperties(*defaults);
    ApplySavedPropertiesToSheet();
    // The keys hash values from the sheet, so they are computed once it is complete.
    UpdateStateKeys();
}

// The next GetPropertySheet or ApplyPassOfShader builds a new sheet from the saved values. Values
// held in the old sheet alone are lost.
void Material::InvalidateProperties()
{
    ReleasePropertySheet();
}

// Returns null when the shader has no runtime form. The pointer stays the material's and must not
// be kept, since a later call may release that sheet and build another.
Fragscape::PropertySheet* Material::GetPropertySheet()
{
    if (IsPropertySheetStale())
        BuildProperties();
    return m_Properties;
}

// Copies shader defaults into the saved maps for names they lack and returns true if at least one
// entry was new. Defaults are taken as stored; any conversion to linear happens when
// ApplySavedPropertiesToSheet writes them.
bool Material::AddMissingShaderProperties(const Fragscape::PropertySheet& defaults)
{
    bool added = false;
    // The accessors need a non-const sheet, but the values are just read here.
    Fragscape::PropertySheet& sheet = const_cast<Fragscape::PropertySheet&>(defaults);
    for (int32_t p = defaults.GetRangeBound(Fragscape::kPropertyFloat);
         p < defaults.GetRangeBound(Fragscape::kPropertyVector); ++p)
        added |=
            m_SavedProperties.m_Floats.emplace(defaults.GetName(p), sheet.GetFloatAt(defaults.GetOffset(p))).second;
    for (int32_t p = defaults.GetRangeBound(Fragscape::kPropertyVector);
         p < defaults.GetRangeBound(Fragscape::kPropertyMatrix); ++p)
    {
        // Auxiliary vectors get no colour entry, so they do not show up among the saved values.
        if ((defaults.GetFlags(p) & Fragscape::kPropertyFlagAuxiliary) != 0)
            continue;
        const Vector4f& v = sheet.GetVectorAt(defaults.GetOffset(p));
        added |= m_SavedProperties.m_Colors.emplace(defaults.GetName(p), ColorRGBA(v.x, v.y, v.z, v.w)).second;
    }
    // The matrix range between vectors and textures is passed over, because matrices are not kept
    // in the saved values.
    for (int32_t p = defaults.GetRangeBound(Fragscape::kPropertyTexture);
         p < defaults.GetRangeBound(Fragscape::kPropertyBuffer); ++p)
    {
        if (m_SavedProperties.m_TexEnvs.count(defaults.GetName(p)) != 0)
            continue;
        const PropertySheetTexEnv& env = *defaults.GetTextureEnv(defaults.GetOffset(p));
        // The new entry takes the default scale and offset but names no texture.
        ZentuTexEnv entry;
        entry.m_Scale = Vector2f(env.scale[0], env.scale[1]);
        entry.m_Offset = Vector2f(env.offset[0], env.offset[1]);
        m_SavedProperties.m_TexEnvs.emplace(defaults.GetName(p), entry);
        added = true;
    }
    return added;
}

// Needs a sheet. Saved names that the sheet does not declare are skipped and stay in the maps, so
// values survive a switch to a shader without them and back.
void Material::ApplySavedPropertiesToSheet()
{
    Fragscape::PropertySheet& sheet = *m_Properties;
    for (const auto& [name, value] : m_SavedProperties.m_Floats)
    {
        const int32_t position = FindMaterialPropertyPosition(sheet, Fragscape::kPropertyFloat, name);
        if (position >= 0)
            sheet.GetFloatAt(sheet.GetOffset(position)) =
                ConvertsToLinear(sheet, position) ? GammaToLinearValue(value) : value;
    }
    for (const auto& [name, color] : m_SavedProperties.m_Colors)
    {
        const int32_t position = FindMaterialPropertyPosition(sheet, Fragscape::kPropertyVector, name);
        if (position < 0)
            continue;
        Vector4f& stored = sheet.GetVectorAt(sheet.GetOffset(position));
        // Alpha is copied unchanged; the colour channels alone are subject to the conversion.
        if (ConvertsToLinear(sheet, position))
            stored = Vector4f(GammaToLinearValue(color.r), GammaToLinearValue(color.g), GammaToLinearValue(color.b),
                              color.a);
        else
            stored = Vector4f(color.r, color.g, color.b, color.a);
    }
    for (const auto& [name, env] : m_SavedProperties.m_TexEnvs)
    {
        if (sheet.FindTextureProperty(name) < 0)
            continue;
        Texture* texture = env.m_Texture.Dereference();
        ShaderTextureInfo info;
        if (texture != nullptr)
            info = ShaderTextureInfoOf(*texture);
        // A texture that does not resolve is passed as null, while its scale and offset are still
        // set.
        sheet.SetTextureWithScaleOffset(name, texture != nullptr ? &info : nullptr, env.m_Scale.x, env.m_Scale.y,
                                        env.m_Offset.x, env.m_Offset.y);
    }
}

// Computes the shadow caster's parameter key and the render-state key from the sheet, then has the
// render states for the latter prepared. It works on the material's own shader, not the error
// shader: if the reference does not resolve, both keys stay 0.
void Material::UpdateStateKeys()
{
    m_StateKey = 0;
    m_ShadowCasterStateKey = 0;
    // Cleared before the early return, so a material without shader or sheet does not try again on
    // every pass.
    m_StateKeysStale = false;
    Fragscape::RuntimeShader* runtime = RuntimeFormOf(GetShaderOrNull());
    if (runtime == nullptr || m_Properties == nullptr)
        return;
    ShaderGlobalState& global = GetShaderGlobalState();
    if (Fragscape::RuntimePass* caster = GetShaderOrNull()->GetShadowCasterPass())
        m_ShadowCasterStateKey = Fragscape::ComputeParameterHash(*caster, m_KeywordSet, m_Properties, global);
    m_StateKey = uint32_t(Fragscape::ComputeStatePropertyHash(runtime->GetStateProperties(), m_Properties, global));
    // Must follow the computation of m_StateKey, under which the states are prepared.
    Fragscape::PrepareRenderStates(*runtime, int32_t(m_StateKey), m_Properties, global, GetGfxDevice());
}

// Setters call this after writing to the sheet. It compares the name with the properties that the
// shader's render states read, so changing any other property costs no new keys. Marking just sets
// the flag; ApplyPassOfShader does the work, once, however many setters ran before it.
void Material::MarkStateKeysIfAffected(FastPropertyName name)
{
    Fragscape::RuntimeShader* runtime = RuntimeFormOf(GetShaderOrNull());
    if (runtime == nullptr || m_Properties == nullptr)
        return;
    const ParserList<int32_t>& properties = runtime->GetStateProperties();
    if (std::find(properties.begin(), properties.end(), name.index) != properties.end())
        m_StateKeysStale = true;
}

// --- properties -------------------------------------------------------------------------------------

void Material::SetColor(FastPropertyName name, const ColorRGBA& color)
{
    // The saved entry is written before the sheet is fetched, because the fetch may rebuild the
    // sheet from the saved values and then has to find the new colour. A name without an entry is
    // not added to the saved values.
    auto saved = m_SavedProperties.m_Colors.find(name);
    if (saved != m_SavedProperties.m_Colors.end())
        saved->second = color;
    Fragscape::PropertySheet* sheet = GetPropertySheet();
    if (sheet == nullptr)
        return;
    const int32_t position = FindMaterialPropertyPosition(*sheet, Fragscape::kPropertyVector, name);
    if (position >= 0)
    {
        Vector4f& stored = sheet->GetVectorAt(sheet->GetOffset(position));
        if (ConvertsToLinear(*sheet, position))
            stored = Vector4f(GammaToLinearValue(color.r), GammaToLinearValue(color.g), GammaToLinearValue(color.b),
                              color.a);
        else
            stored = Vector4f(color.r, color.g, color.b, color.a);
    }
    else
        sheet->SetVector(name, Vector4f(color.r, color.g, color.b, color.a));
    // Runs on both paths, since a property that the sheet did not hold before can also be one that
    // render state reads.
    MarkStateKeysIfAffected(name);
}

void Material::SetColorIndexed(FastPropertyName name, int component, float value)
{
    if (component < 0 || component > 3)
        return;
    auto saved = m_SavedProperties.m_Colors.find(name);
    // Relies on r, g, b and a lying next to each other as floats, so component 2 is b here and z
    // in the sheet's vector below.
    if (saved != m_SavedProperties.m_Colors.end())
        (&saved->second.r)[component] = value;
    Fragscape::PropertySheet* sheet = GetPropertySheet();
    if (sheet == nullptr)
        return;
    const int32_t position = FindMaterialPropertyPosition(*sheet, Fragscape::kPropertyVector, name);
    if (position >= 0)
    {
        // Unlike a whole colour, one component converts whichever it is, alpha included.
        float* stored = &sheet->GetVectorAt(sheet->GetOffset(position)).x;
        stored[component] = ConvertsToLinear(*sheet, position) ? GammaToLinearValue(value) : value;
    }
    else
    {
        // A name new to the sheet starts as a zero vector: component 1 with value 0.5 stores (0,
        // 0.5, 0, 0).
        Vector4f vector(0.0f, 0.0f, 0.0f, 0.0f);
        (&vector.x)[component] = value;
        sheet->SetVector(name, vector);
    }
    MarkStateKeysIfAffected(name);
}

// Reads the sheet, not the saved entry, and undoes the linear conversion, so callers get colours
// in the form in which they set them. An unknown name or a missing sheet gives all zeros, alpha
// included.
ColorRGBA Material::GetColor(FastPropertyName name)
{
    Fragscape::PropertySheet* sheet = GetPropertySheet();
    const int32_t position =
        sheet != nullptr ? FindMaterialPropertyPosition(*sheet, Fragscape::kPropertyVector, name) : -1;
    if (position < 0)
        return ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f);
    const Vector4f& v = sheet->GetVectorAt(sheet->GetOffset(position));
    if (ConvertsToLinear(*sheet, position))
        return ColorRGBA(LinearToGammaValue(v.x), LinearToGammaValue(v.y), LinearToGammaValue(v.z), v.w);
    return ColorRGBA(v.x, v.y, v.z, v.w);
}

// Follows the order of SetColor: saved entry first, then the sheet, which may be rebuilt from that
// entry. A float converts only if its property carries the colour flag.
void Material::SetFloat(FastPropertyName name, float value)
{
    auto saved = m_SavedProperties.m_Floats.find(name);
    if (saved != m_SavedProperties.m_Floats.end())
        saved->second = value;
    Fragscape::PropertySheet* sheet = GetPropertySheet();
    if (sheet == nullptr)
        return;
    const int32_t position = FindMaterialPropertyPosition(*sheet, Fragscape::kPropertyFloat, name);
    if (position >= 0)
        sheet->GetFloatAt(sheet->GetOffset(position)) =
            ConvertsToLinear(*sheet, position) ? GammaToLinearValue(value) : value;
    else
        sheet->SetFloat(name, value);
    MarkStateKeysIfAffected(name);
}

// Returns 0 both for a stored zero and for a name the sheet lacks; HasProperty tells the two
// apart.
float Material::GetFloat(FastPropertyName name)
{
    Fragscape::PropertySheet* sheet = GetPropertySheet();
    const int32_t position =
        sheet != nullptr ? FindMaterialPropertyPosition(*sheet, Fragscape::kPropertyFloat, name) : -1;
    if (position < 0)
        return 0.0f;
    const float value = sheet->GetFloatAt(sheet->GetOffset(position));
    return ConvertsToLinear(*sheet, position) ? LinearToGammaValue(value) : value;
}

bool Material::HasProperty(FastPropertyName name)
{
    Fragscape::PropertySheet* sheet = GetPropertySheet();
    return sheet != nullptr && sheet->FindProperty(name) >= 0;
}

// A matrix has no saved entry, so it lives in the sheet alone and is gone once the sheet is
// rebuilt.
void Material::SetMatrix(FastPropertyName name, const Matrix4x4f& value)
{
    if (Fragscape::PropertySheet* sheet = GetPropertySheet())
    {
        sheet->SetMatrix(name, value);
        MarkStateKeysIfAffected(name);
    }
}

void Material::SetTexture(FastPropertyName name, Texture* texture)
{
    auto saved = m_SavedProperties.m_TexEnvs.find(name);
    if (saved != m_SavedProperties.m_TexEnvs.end())
        saved->second.m_Texture = PPtr<Texture>(texture);
    // When the material's own shader does not resolve, the texture is remembered in an existing
    // saved entry and the sheet of the error shader is left alone.
    if (RuntimeFormOf(GetShaderOrNull()) == nullptr)
        return;
    Fragscape::PropertySheet* sheet = GetPropertySheet();
    if (sheet == nullptr)
        return;
    ShaderTextureInfo info;
    if (texture != nullptr)
        info = ShaderTextureInfoOf(*texture);
    sheet->SetTexture(name, texture != nullptr ? &info : nullptr);
    MarkStateKeysIfAffected(name);
}

Texture* Material::GetTexture(FastPropertyName name)
{
    // Called for its effect: a rebuild adds missing texture entries to the saved values. The
    // texture itself is looked up there because the sheet is given a ShaderTextureInfo, not the
    // object.
    GetPropertySheet();
    auto saved = m_SavedProperties.m_TexEnvs.find(name);
    return saved != m_SavedProperties.m_TexEnvs.end() ? saved->second.m_Texture.Dereference() : nullptr;
}

// The saved offset is written first, as in SetColor, so that a rebuild during the fetch picks it
// up.
void Material::SetTextureOffset(FastPropertyName name, float x, float y)
{
    auto saved = m_SavedProperties.m_TexEnvs.find(name);
    if (saved != m_SavedProperties.m_TexEnvs.end())
        saved->second.m_Offset = Vector2f(x, y);
    if (Fragscape::PropertySheet* sheet = GetPropertySheet())
    {
        sheet->SetTextureOffset(name, x, y);
        MarkStateKeysIfAffected(name);
    }
}

void Material::SetTextureScale(FastPropertyName name, float x, float y)
{
    auto saved = m_SavedProperties.m_TexEnvs.find(name);
    if (saved != m_SavedProperties.m_TexEnvs.end())
        saved->second.m_Scale = Vector2f(x, y);
    if (Fragscape::PropertySheet* sheet = GetPropertySheet())
    {
        sheet->SetTextureScale(name, x, y);
        MarkStateKeysIfAffected(name);
    }
}

void Material::SetTextureScaleOffsetComponent(FastPropertyName name, int component, float value)
{
    if (component < 0 || component > 3)
        return;
    auto saved = m_SavedProperties.m_TexEnvs.find(name);
    if (saved != m_SavedProperties.m_TexEnvs.end())
    {
        ZentuTexEnv& env = saved->second;
        float* targets[4] = {&env.m_Scale.x, &env.m_Scale.y, &env.m_Offset.x, &env.m_Offset.y};
        *targets[component] = value;
    }
    if (Fragscape::PropertySheet* sheet = GetPropertySheet())
    {
        sheet->SetTextureScaleOffsetComponent(name, component, value);
        MarkStateKeysIfAffected(name);
    }
}

// --- keywords ---------------------------------------------------------------------------------------

void Material::RebuildKeywordString()
{
    // Must follow every change of the set, because the string is what files store and what Awake
    // and Reset read the set back from.
    m_ShaderKeywords = m_KeywordSet.ToString();
}

void Material::EnableKeyword(const char* name)
{
    const int index = ShaderKeywordRegistry::GetOrCreate(name);
    // A negative index means the name has no keyword slot. A keyword that is already on is left
    // alone too, which avoids a new string and new state keys.
    if (index < 0 || m_KeywordSet.IsEnabled(index))
        return;
    m_KeywordSet.Enable(index);
    RebuildKeywordString();
    // The shadow caster's key is hashed from the keyword set, so a changed set makes it out of
    // date.
    m_StateKeysStale = true;
}

void Material::DisableKeyword(const char* name)
{
    const int index = ShaderKeywordRegistry::GetOrCreate(name);
    if (index < 0 || !m_KeywordSet.IsEnabled(index))
        return;
    m_KeywordSet.Disable(index);
    RebuildKeywordString();
    m_StateKeysStale = true;
}

bool Material::IsKeywordEnabled(const char* name) const
{
    return m_KeywordSet.IsEnabled(ShaderKeywordRegistry::GetOrCreate(name));
}

// Comparing first keeps the current keys when a caller sets the same keywords again.
void Material::SetShaderKeywordSet(const ShaderKeywordSet& keywords)
{
    if (keywords.Equals(m_KeywordSet))
        return;
    m_KeywordSet = keywords;
    RebuildKeywordString();
    m_StateKeysStale = true;
}

// Goes through the set, so the stored string becomes the set's own text for these keywords, not a
// copy of the argument.
void Material::SetShaderKeywordsFromString(const char* text)
{
    ShaderKeywordSet keywords;
    keywords.FromString(text);
    SetShaderKeywordSet(keywords);
}

// --- hash and files ---------------------------------------------------------------------------------

uint32_t Material::ComputeHash() const
{
    // Covers the shader's id, the keywords and the saved values. Custom queue, tag overrides,
    // lightmap flags and values in the sheet alone are left out, so two materials that differ just
    // in queue 2000 and 3000 hash alike.
    uint32_t crc = Crc32Begin();
    const int32_t shaderID = m_Shader.GetInstanceID();
    crc = Crc32Update(crc, &shaderID, sizeof(shaderID));
    crc = Crc32Update(crc, m_KeywordSet.words, sizeof(m_KeywordSet.words));
    for (const auto& [name, env] : m_SavedProperties.m_TexEnvs)
    {
        const int32_t textureID = env.m_Texture.GetInstanceID();
        // Property names enter by index, not by text, and textures by instance id, so the hash
        // says nothing about a texture's content.
        crc = Crc32Update(crc, &name.index, 4);
        crc = Crc32Update(crc, &env.m_Scale, 8);
        crc = Crc32Update(crc, &env.m_Offset, 8);
        crc = Crc32Update(crc, &textureID, 4);
    }
    for (const auto& [name, value] : m_SavedProperties.m_Floats)
    {
        crc = Crc32Update(crc, &name.index, 4);
        crc = Crc32Update(crc, &value, 4);
    }
    for (const auto& [name, color] : m_SavedProperties.m_Colors)
    {
        crc = Crc32Update(crc, &name.index, 4);
        crc = Crc32Update(crc, &color, 16);
    }
    return Crc32Finish(crc);
}

namespace
{
// Orders by byte value, so spellings that differ in case stay separate keys: \"QUEUE\" sorts
// before \"Queue\" because 'U' is 0x55 and 'u' is 0x75. On reading, \"Queue\" would then be the
// later one of the two.
struct TagNameLess
{
    bool operator()(const EngineString& a, const EngineString& b) const
    {
        return std::strcmp(a.c_str(), b.c_str()) < 0;
    }
};
typedef std::map<EngineString, EngineString, TagNameLess> StoredTagMap;
} // namespace

template <class TransferFunction> void Material::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(6);
    transfer.Transfer(m_Shader, "m_Shader");
    if constexpr (TransferFunction::kIsRemapping)
    {
        // Remapping concerns references to other objects, so the shader and the saved values with
        // their textures are enough and the plain fields are skipped.
        transfer.Transfer(m_SavedProperties, "m_SavedProperties");
        return;
    }
    transfer.Transfer(m_ShaderKeywords, "m_ShaderKeywords");
    transfer.Transfer(m_LightmapFlags, "m_LightmapFlags");
    transfer.Transfer(m_CustomRenderQueue, "m_CustomRenderQueue");

    // Tags travel as text because their ids follow the order of registration in the running
    // process and mean nothing in a file.
    StoredTagMap tags;
    if constexpr (TransferFunction::kIsWriting)
    {
        // Turns the ids of tag and value into their registered spellings; reading turns them back
        // with ShaderTagNameToID.
        for (const auto& [tag, value] : m_TagOverrides)
            tags[ShaderTagIDToName(tag)] = ShaderTagIDToName(value);
        // A saved material lists every property of its shader, also when it was never drawn.
        if (m_Properties == nullptr)
            if (Fragscape::RuntimeShader* runtime = RuntimeFormOf(GetShaderOrNull()))
                if (const Fragscape::PropertySheet* defaults = runtime->GetDefaultSheet())
                    AddMissingShaderProperties(*defaults);
    }
    transfer.Transfer(tags, "stringTagMap");
    if constexpr (TransferFunction::kIsReading)
    {
        // Stored names in byte order; of two names with the same id (they differ in case) the later wins.
        m_TagOverrides.clear();
        // Registers names that are new to this process, so reading a material can add entries to
        // the tag registry.
        for (const auto& [tag, value] : tags)
            m_TagOverrides[ShaderTagNameToID(tag)] = ShaderTagNameToID(value);
    }
    transfer.Transfer(m_SavedProperties, "m_SavedProperties");
}
ZENTU_IMPLEMENT_OBJECT_TRANSFERS(Material)

void AttachMaterialClass()
{
    AttachClassImplementation(kClassMaterial, {&ProduceClassInstance<Material>, int(sizeof(Material)), nullptr, nullptr,
                                               &Material::CleanupDefaultMaterials});
}
