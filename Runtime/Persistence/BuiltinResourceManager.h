#pragma once
// The fixed table of the engine's own assets in the built-in resource file "Library/zentu default
// resources": error and GUI shaders, the default font, primitive meshes, the default sprite material,
// the default GUI skin. Engine code fetches them by class ID and name; a name may stand for several
// classes ("Arial.ttf" is the font, its material and its texture), so a row's key is (name, class).
//
// Life: the record is created and destroyed by this unit's start-up callbacks; InitializeBuiltinResources
// fills the table during engine initialisation, once the persistent manager exists, and
// UnloadAll deletes the loaded built-in objects at shutdown. Main thread.
#include <cstdint>
#include <vector>

#include "Runtime/Core/Memory/EngineString.h"

class Object;

struct BuiltinResourceEntry
{
    const char* name;
    int32_t classID;
    int64_t localID;    // the object's path ID in the built-in resource file
    int32_t instanceID; // given at registration
};

class BuiltinResourceManager
{
public:
    // Registers every row of the built-in table with the persistent manager (which loads nothing).
    void RegisterBuiltinResources();
    void RegisterResource(int64_t localID, const char* name, int32_t classID);
    // 0 for an unknown (name, class ID) pair; logs nothing.
    int32_t FindInstanceID(int32_t classID, const char* name) const;
    // The object, loaded from the built-in resource file when needed; null (logged) when the row is
    // unknown, the object does not load or it is of another class.
    Object* GetResource(int32_t classID, const char* name);
    // Deletes the built-in objects in memory and empties the table.
    void UnloadAll();

    const std::vector<BuiltinResourceEntry>& GetTable() const { return m_Table; }

private:
    const BuiltinResourceEntry* FindEntry(int32_t classID, const char* name) const;

    std::vector<BuiltinResourceEntry> m_Table;
    EngineString m_ResourcePath;
    bool m_AllNamesRegistered = false;
};

// Null outside the start-up and shutdown callbacks' window.
BuiltinResourceManager* GetBuiltinResourceManagerPtr();
BuiltinResourceManager& GetBuiltinResourceManager();
void InitializeBuiltinResources();
