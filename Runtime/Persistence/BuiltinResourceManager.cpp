/*
 * Keeps a table that turns a name and a class ID into the instance ID of an object in the built-in
 * resource file. RegisterBuiltinResources fills it from the constant rows below, asks the
 * persistent manager for an instance ID per row and then sorts it, because FindEntry searches by
 * halving. GetResource goes from the table to the object by dereferencing that ID, which is where
 * loading happens. The one manager object is made and deleted by the two callbacks handed to
 * s_Registration, so the accessors at the end are usable only between them.
 */
#include "Runtime/Persistence/BuiltinResourceManager.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Core/Utilities/StartupCallbacks.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Persistence/PersistentManager.h"

namespace
{
// A source row has no instance ID, since that number exists only once RegisterResource has asked
// the persistent manager for it.
struct BuiltinRow
{
    int64_t localID;
    const char* name;
    int32_t classID;
};

// The registration order of the built-in resource file's objects.
constexpr BuiltinRow kBuiltinRows[] = {
    {17, "Internal-ErrorShader.shader", kClassShader},
    {62, "Camera-DepthNormalTexture.shader", kClassShader},
    {64, "Internal-PrePassCollectShadows.shader", kClassShader},
    {65, "Internal-CombineDepthNormals.shader", kClassShader},
    {66, "Internal-BlitCopy.shader", kClassShader},
    {68, "Internal-Clear.shader", kClassShader},
    {69, "Internal-Colored.shader", kClassShader},
    {102, "Internal-Flare.shader", kClassShader},
    {105, "Internal-Halo.shader", kClassShader},
    {10001, "Soft.psd", kClassTexture2D},
    {9000, "Internal-GUITextureClip.shader", kClassShader},
    {9001, "Internal-GUITextureClipText.shader", kClassShader},
    {9002, "Internal-GUITexture.shader", kClassShader},
    {9003, "Internal-GUITextureBlit.shader", kClassShader},
    {10100, "Arial.ttf", kClassMaterial},
    {10101, "Font.shader", kClassShader},
    {10102, "Arial.ttf", kClassFont},
    {10103, "Arial.ttf", kClassTexture2D},
    {10202, "Cube.fbx", kClassMesh},
    {10206, "New-Cylinder.fbx", kClassMesh},
    {10207, "New-Sphere.fbx", kClassMesh},
    {10208, "New-Capsule.fbx", kClassMesh},
    {10209, "New-Plane.fbx", kClassMesh},
    {10210, "Quad.fbx", kClassMesh},
    {10211, "icosphere.fbx", kClassMesh},
    {10212, "icosahedron.fbx", kClassMesh},
    {10213, "pyramid.fbx", kClassMesh},
    {10200, "Sphere.fbx", kClassMesh},
    {10203, "Cylinder.fbx", kClassMesh},
    {10204, "Plane.fbx", kClassMesh},
    {10205, "Capsule.fbx", kClassMesh},
    {10401, "EscToExit_back.png", kClassTexture2D},
    {10402, "EscToExit_text.png", kClassTexture2D},
    {10411, "WarningSign.psd", kClassTexture2D},
    {10753, "Sprites-Default.shader", kClassShader},
    {10754, "Sprites-Default.mat", kClassMaterial},
    {11000, "GameSkin/GameSkin.guiskin", kClassMonoBehaviour},
};

// Local IDs 11001 to 11026, in this order.
constexpr const char* kSkinTextures[] = {
    "GameSkin/box.png", "GameSkin/button active.png", "GameSkin/button hover.png", "GameSkin/button on hover.png",
    "GameSkin/button on.png", "GameSkin/button.png", "GameSkin/horizontal scrollbar thumb.png",
    "GameSkin/horizontal scrollbar.png", "GameSkin/horizontalslider.png", "GameSkin/slider thumb active.png",
    "GameSkin/slider thumb.png", "GameSkin/slidert humb hover.png", "GameSkin/toggle active.png",
    "GameSkin/toggle hover.png", "GameSkin/toggle on hover.png", "GameSkin/toggle on.png",
    "GameSkin/toggle on active.png", "GameSkin/toggle.png", "GameSkin/vertical scrollbar thumb.png",
    "GameSkin/vertical scrollbar.png", "GameSkin/verticalslider.png", "GameSkin/window on.png", "GameSkin/window.png",
    "GameSkin/textfield.png", "GameSkin/textfield on.png", "GameSkin/textfield hover.png",
};

constexpr BuiltinRow kScriptRows[] = {
    {11998, "DeveloperConsole", kClassMonoScript},
    {11999, "UserAuthorizationDialog", kClassMonoScript},
    {12001, "GUISkin", kClassMonoScript},
};

// What may be fetched before the names are registered: the few resources needed that early.
constexpr const char* kEarlyNames[] = {"Internal-Halo.shader", "Internal-GUITexture.shader", "Soft.psd",
                                       "UI/UI-Default.shader", "UI/UI-DefaultFont.shader", "Normal-Diffuse.shader"};

// Orders by the bytes of the name, then by class ID, so the three "Arial.ttf" rows lie side by
// side and are told apart by class. The sort and the search must both use this order, or lookups
// miss rows that exist.
bool EntryLess(const BuiltinResourceEntry& entry, const char* name, int32_t classID)
{
    int order = std::strcmp(entry.name, name);
    return order < 0 || (order == 0 && entry.classID < classID);
}

BuiltinResourceManager* s_BuiltinResourceManager = nullptr;

void CreateBuiltinResourceManager(void*)
{
    s_BuiltinResourceManager = ZentuNew<BuiltinResourceManager>(kMemResource);
}

void DestroyBuiltinResourceManager(void*)
{
    ZentuDelete(s_BuiltinResourceManager, kMemResource);
    s_BuiltinResourceManager = nullptr;
}

const InitCleanupRegistration s_Registration(&CreateBuiltinResourceManager, &DestroyBuiltinResourceManager, 0);
} // namespace

// Stores the name pointer itself, so the string must outlive the table; the literals above do. The
// row goes to the end, and the order FindEntry needs is restored by the sort in
// RegisterBuiltinResources.
void BuiltinResourceManager::RegisterResource(int64_t localID, const char* name, int32_t classID)
{
    int32_t instanceID = GetPersistentManager().GetInstanceIDForPathAndLocalID(m_ResourcePath.c_str(), localID);
    m_Table.push_back({name, classID, localID, instanceID});
}

void BuiltinResourceManager::RegisterBuiltinResources()
{
    // Set before the first row, because RegisterResource reads this path to form every instance
    // ID.
    m_ResourcePath = "Library/zentu default resources";
    m_AllNamesRegistered = true;
    for (const BuiltinRow& row : kBuiltinRows)
        RegisterResource(row.localID, row.name, row.classID);
    // The local ID follows from the position: index 0, "GameSkin/box.png", gets 11001 and index 5,
    // "GameSkin/button.png", gets 11006. Inserting or reordering names would therefore shift the
    // IDs away from the stored objects.
    for (size_t i = 0; i < sizeof(kSkinTextures) / sizeof(kSkinTextures[0]); ++i)
        RegisterResource(11001 + int64_t(i), kSkinTextures[i], kClassTexture2D);
    for (const BuiltinRow& row : kScriptRows)
        RegisterResource(row.localID, row.name, row.classID);
    // The rows above are in registration order, not name order, so no lookup may run before this
    // sort.
    std::sort(m_Table.begin(), m_Table.end(), [](const BuiltinResourceEntry& a, const BuiltinResourceEntry& b) {
        return EntryLess(a, b.name, b.classID);
    });
}

const BuiltinResourceEntry* BuiltinResourceManager::FindEntry(int32_t classID, const char* name) const
{
    auto it = std::lower_bound(m_Table.begin(), m_Table.end(), 0, [&](const BuiltinResourceEntry& entry, int) {
        return EntryLess(entry, name, classID);
    });
    return it != m_Table.end() && it->classID == classID && std::strcmp(it->name, name) == 0 ? &*it : nullptr;
}

int32_t BuiltinResourceManager::FindInstanceID(int32_t classID, const char* name) const
{
    const BuiltinResourceEntry* entry = FindEntry(classID, name);
    return entry ? entry->instanceID : 0;
}

Object* BuiltinResourceManager::GetResource(int32_t classID, const char* name)
{
    // Until the names are registered, a name outside kEarlyNames gives null without a message,
    // unlike the failures further down.
    if (!m_AllNamesRegistered &&
        std::none_of(std::begin(kEarlyNames), std::end(kEarlyNames), [&](const char* early) { return std::strcmp(early, name) == 0; }))
        return nullptr;
    // An unknown pair becomes instance ID 0 here. The class check accepts derived classes too, so
    // the object may be of a more special class than was asked for.
    Object* object = DereferenceInstanceID(FindInstanceID(classID, name));
    if (object != nullptr && IsDerivedFromClassID(object->GetClassID(), classID))
        return object;
    EngineString message = EngineString("The resource ") + name + " could not be loaded from the resource file!";
    ErrorString(message.c_str());
    return nullptr;
}

void BuiltinResourceManager::UnloadAll()
{
    for (const BuiltinResourceEntry& entry : m_Table)
    {
        // Looks only among objects in memory; dereferencing the ID instead could load an object
        // just to delete it.
        if (Object* object = FindObjectInMap(entry.instanceID))
            DeleteObject(object);
    }
    m_Table.clear();
}

BuiltinResourceManager* GetBuiltinResourceManagerPtr()
{
    return s_BuiltinResourceManager;
}

BuiltinResourceManager& GetBuiltinResourceManager()
{
    return *s_BuiltinResourceManager;
}

void InitializeBuiltinResources()
{
    GetBuiltinResourceManager().RegisterBuiltinResources();
}
