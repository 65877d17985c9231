#pragma once
// Finding shaders by name: the index behind the build's shader list, and the table that maps old
// built-in shader names to their current ones, so that content still using an old name finds the
// shader under its new one. The shader-list manager keeps its serialized (shader, name) map and
// rebuilds this index after every read; scripts' shader search, engine code asking for built-in
// shaders, and the shader build's fallback and UsePass names all end here.
//
// Main thread. Lookups are a multimap search plus one resolve per entry of that name.
#include <cstdint>
#include <map>
#include <string>

#include "Runtime/Core/Memory/EngineString.h"

// The new name of the first renamed shader whose old name equals name byte for byte; null when none.
// Some old names start with a blank, which is part of the name.
const char* LookUpRenamedShaderName(const char* name);

class ShaderNameIndex
{
public:
    // What an entry's shader reference resolves to: null when not loaded; otherwise the object and its
    // hide flags.
    struct Resolved
    {
        void* object = nullptr;
        uint32_t hideFlags = 0;
    };
    typedef Resolved (*Resolver)(int32_t instanceID, void* context);

    // The serialized form: shader instance id to name.
    std::map<int32_t, EngineString>& ObjectToName() { return m_ObjectToName; }
    // Rebuilds the name index from the serialized map, in its (instance id) order.
    void RebuildNameIndex();

    // The last resolving shader of exactly that name whose hide flags do not hold all of 61 (the
    // first resolving one when all do); null when none resolves.
    void* FindShaderInIndex(const char* name, Resolver resolve, void* context) const;
    // FindShaderInIndex, then under the renamed shader's new name when the name is an old one.
    void* FindShader(const char* name, Resolver resolve, void* context) const;

private:
    std::map<int32_t, EngineString> m_ObjectToName;
    std::multimap<std::string, int32_t> m_NameIndex;
};
