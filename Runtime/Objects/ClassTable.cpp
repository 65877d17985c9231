#include "Runtime/Objects/ClassTable.h"

#include <cstdio>
#include <array>
#include <utility>

#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Objects/EditorExtension.h"

namespace
{
struct ClassTableRow
{
    int classID;
    const char* name;
    int baseClassID;
    bool isAbstract;
    bool additionalFlag;
};

constexpr ClassTableRow kClassTable[] = {
#define ZENTU_CLASS(id, name, base, isAbstract, flag) {id, #name, base, isAbstract, flag},
#include "Runtime/Objects/ClassTableList.h"
#undef ZENTU_CLASS
};
constexpr int kClassTableSize = int(sizeof(kClassTable) / sizeof(kClassTable[0]));

// Zero-initialised at load time, so attaching from static initialisers is safe.
ClassImplementation s_Implementations[kClassIDCount];

const ClassTableRow* FindRow(int classID)
{
    for (const ClassTableRow& row : kClassTable)
    {
        if (row.classID == classID)
            return &row;
    }
    return nullptr;
}

void RegisterRow(const ClassTableRow& row)
{
    if (row.baseClassID >= 0 && FindClassRecord(row.baseClassID) == nullptr)
    {
        if (const ClassTableRow* base = FindRow(row.baseClassID))
            RegisterRow(*base);
    }
    const ClassImplementation& implementation = s_Implementations[row.classID];
    AddClassToRegistry(row.classID, row.baseClassID, row.name, implementation.instanceSize,
                       implementation.factory, row.isAbstract, row.additionalFlag);
}

// Register functions take no arguments: one instantiation per table row.
template <int Index>
void RegisterTableClass()
{
    RegisterRow(kClassTable[Index]);
}

template <int... Indices>
constexpr std::array<ClassCallback, sizeof...(Indices)> MakeRegisterFunctions(std::integer_sequence<int, Indices...>)
{
    return {&RegisterTableClass<Indices>...};
}
} // namespace

void AttachClassImplementation(int classID, const ClassImplementation& implementation)
{
    if (FindRow(classID) == nullptr)
    {
        char message[128];
        std::snprintf(message, sizeof(message), "Class ID %d is not in the class table", classID);
        ErrorString(message);
        return;
    }
    s_Implementations[classID] = implementation;
}

void AttachObjectModelClasses()
{
    AttachEditorExtensionClass();
}

void RegisterAllClasses()
{
    static constexpr auto kRegisterFunctions = MakeRegisterFunctions(std::make_integer_sequence<int, kClassTableSize>());
    for (int index = 0; index < kClassTableSize; ++index)
    {
        const ClassTableRow& row = kClassTable[index];
        if (row.classID == kClassObject)
            continue;
        const ClassImplementation& implementation = s_Implementations[row.classID];
        RegisterClassCallbacks(row.classID, kRegisterFunctions[index], implementation.initialize,
                               implementation.postInitialize, implementation.cleanup);
    }
}
