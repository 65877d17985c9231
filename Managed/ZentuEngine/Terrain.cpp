/*
 * Reads terrain information from the engine for scripts: a static lookup gives the scene's active
 * terrain, that terrain gives its data object, and the data object gives its size. Results are
 * fetched anew on each call and not stored here.
 */
#include "Managed/ZentuEngine/Terrain.h"

#include "Managed/ZentuEngine/EngineValues.h"
#include "Managed/ZentuEngine/ZentuEngineImage.h"
#include "Platform/ManagedRuntime/InternalCalls.h"
#include "Platform/ManagedRuntime/StackTrace.h"
#include "Runtime/Terrain/TerrainInternalCalls.h"

namespace ZentuEngine
{
namespace
{
ZENTU_TERRAIN_INTERNAL_CALLS(ZM_DECLARE_SLOT)
} // namespace

Vector3 TerrainData::get_size()
{
    ZM_FRAME();
    // The vector comes back through an argument rather than as the return value, so it starts
    // zeroed and the call writes to it.
    Vector3 value{};
    ZM_INTERNAL_CALL(TerrainData_INTERNAL_get_size)(this, Engine(value));
    return value;
}

TerrainData* Terrain::get_terrainData()
{
    ZM_FRAME();
    return CheckedCast<TerrainData>(ZM_INTERNAL_CALL(Terrain_get_terrainData)(this));
}

Terrain* Terrain::get_activeTerrain()
{
    ZM_FRAME();
    return CheckedCast<Terrain>(ZM_INTERNAL_CALL(Terrain_get_activeTerrain)());
}

ZM_BEGIN_CLASS(TerrainData, ZentuEngineImage, "ZentuEngine", "TerrainData")
    ZM_CTOR(ctor)
    ZM_PROPERTY_GET(size, zm::MethodAttr::Public)
ZM_END_CLASS()

ZM_BEGIN_CLASS(Terrain, ZentuEngineImage, "ZentuEngine", "Terrain")
    ZM_CTOR(ctor)
    ZM_PROPERTY_GET(terrainData, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(activeTerrain, zm::MethodAttr::Public)
ZM_END_CLASS()
} // namespace ZentuEngine
