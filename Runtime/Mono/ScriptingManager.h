#pragma once
// ScriptingManager: how the engine knows the managed side of the game. It holds the images of the
// build's assemblies, the table of managed classes and methods the engine calls by itself (looked up
// once at wake-up), the managed class that stands for each native class ID, and the script assets.
// MonoManager (MonoManager.h) is the stored global manager in slot 5 built on it.
//
// Main thread; the image list is written only at wake-up, so lookups read it without a lock (the
// loading thread finds classes too). Costs: lookups by name walk the images (start-up only); the class
// of a class ID is one index, the class ID of a class a binary search.
#include <cstdint>
#include <set>

#include "Runtime/Core/Memory/STLAllocator.h"
#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Objects/GameManager.h"

// Script assets are referenced before their class is built here: the reference type and its order.
class MonoScript;
ZENTU_OBJECT_CLASS_TRAITS(MonoScript)
struct ScriptReferenceLess
{
    bool operator()(const PPtr<MonoScript>& a, const PPtr<MonoScript>& b) const
    {
        return a.GetInstanceID() < b.GetInstanceID();
    }
};

class ScriptingManager : public GlobalGameManager
{
    ZENTU_DECLARE_OBJECT_TRANSFERS(ScriptingManager, GlobalGameManager)

public:
    typedef std::set<PPtr<MonoScript>, ScriptReferenceLess, stl_allocator<PPtr<MonoScript>, kMemManager>> ScriptSet;

    ScriptingManager(MemoryLabel label, ObjectCreationMode mode);
    ~ScriptingManager() override;

    // The class by namespace and name: the core library first, then each non-null image in order. The
    // assembly name is not used. Null when absent.
    zm::ClassRecord* FindClassInAssemblies(const char* assemblyName, const char* namespaze, const char* name) const;
    // The class of namespace "ZentuEngine" in the first image; a missing one logs "Mono Class %s
    // couldn't be found! This might lead to random crashes later on!" unless optional.
    zm::ClassRecord* FindEngineClass(const char* name, bool optional) const;
    int GetImageIndex(zm::ImageRecord* image) const;
    // Entry index of the image list (0 is the engine assembly); null outside the list.
    zm::ImageRecord* GetImageAt(int index) const;
    int GetImageCount() const { return int(m_Images.size()); }

    // The managed class standing for the native class (its own, else its nearest base's); null
    // outside the table.
    zm::ClassRecord* GetClassForClassID(int classID) const
    {
        return classID >= 0 && size_t(classID) < m_ClassIDToClass.size() ? m_ClassIDToClass[size_t(classID)] : nullptr;
    }
    // The class ID whose managed class is exactly this class; -1 when none.
    int FindClassIDForClass(zm::ClassRecord* klass) const;
    // Rebuilds both directions from the registered native classes.
    virtual void RebuildClassIDTable();

    // Looks every row up in list order, logging missing required rows.
    void LookUpCommonClassesAndMethods();
    const CommonScriptingClasses& GetCommonClasses() const { return m_Common; }

    ScriptSet m_Scripts;

protected:
    // Replaces the image list (wake-up only).
    void SetImages(const dynamic_array<zm::ImageRecord*>& images) { m_Images = images; }

private:
    dynamic_array<zm::ImageRecord*> m_Images;
    CommonScriptingClasses m_Common;
    dynamic_array<zm::ClassRecord*> m_ClassIDToClass;
    struct ClassAndClassID
    {
        zm::ClassRecord* klass;
        int32_t classID;
    };
    dynamic_array<ClassAndClassID> m_ClassToClassID; // sorted by class
};

// The manager in slot 5, or null when there is none.
ScriptingManager* GetScriptingManagerOrNull();
ScriptingManager& GetScriptingManager();

// The lookups of the common table, usable on their own.
zm::ClassRecord* FindCommonClass(const char* assemblyName, const char* namespaze, const char* name);
ScriptingMethodRef FindCommonMethod(const char* assemblyName, const char* namespaze, const char* className,
                                    const char* methodName);
// The class through FindScriptingClass, then its method of any parameter count; null pair when either
// is missing.
ScriptingMethodRef FindScriptingMethodByName(const char* assemblyName, const char* namespaze, const char* className,
                                             const char* methodName);
System::Object* CreateScriptingObjectOrNull(zm::ClassRecord* klass);
