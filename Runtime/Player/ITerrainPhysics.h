#pragma once
// ITerrainPhysics: the terrain physics module (TerrainPhysicsModule): terrain collider creation.
// The core only tests the registered pointer for null (ModuleInterfaces.h); the module adds the
// operations its callers need when it is built.
class ITerrainPhysics
{
public:
    virtual ~ITerrainPhysics() = default;
};
