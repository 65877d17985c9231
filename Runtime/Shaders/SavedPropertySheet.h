#pragma once
// The property values a material stores in its file ("ZentuPropertySheet", layout version 2): textures
// with their tiling, floats and colours, each map keyed by property name. In memory the maps are
// ordered by the numeric name id; files list them by name text, so that a saved material does not
// depend on the order in which names were registered in the run that wrote it.
//
// Stored form of each map: "map" of "pair" elements whose "first" is a "FastPropertyName" (one
// "string" field "name") and whose "second" is a "ZentuTexEnv", a "float" or a "ColorRGBA". Reading
// registers each name; the first of two equal names wins. Main thread and the loading thread.
#include <cstring>
#include <map>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Memory/EngineString.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Transform/Vector2.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Textures/Texture.h"

struct ZentuTexEnv
{
    PPtr<Texture> m_Texture;
    Vector2f m_Scale{1.0f, 1.0f};
    Vector2f m_Offset{0.0f, 0.0f};

    static const char* GetTypeString() { return "ZentuTexEnv"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Texture, "m_Texture");
        transfer.Transfer(m_Scale, "m_Scale");
        transfer.Transfer(m_Offset, "m_Offset");
    }
};

struct FastPropertyNameLess
{
    bool operator()(FastPropertyName a, FastPropertyName b) const { return a.index < b.index; }
};

template <> struct SerializeTraits<ColorRGBA>
{
    static constexpr bool kIsBasicType = false;
    static const char* GetTypeString() { return "ColorRGBA"; }
    template <class TransferFunction> static void Transfer(ColorRGBA& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.r, "r");
        transfer.Transfer(data.g, "g");
        transfer.Transfer(data.b, "b");
        transfer.Transfer(data.a, "a");
    }
};

struct ZentuPropertySheet
{
    typedef std::map<FastPropertyName, ZentuTexEnv, FastPropertyNameLess> TexEnvMap;
    typedef std::map<FastPropertyName, float, FastPropertyNameLess> FloatMap;
    typedef std::map<FastPropertyName, ColorRGBA, FastPropertyNameLess> ColorMap;

    TexEnvMap m_TexEnvs;
    FloatMap m_Floats;
    ColorMap m_Colors;

    static const char* GetTypeString() { return "ZentuPropertySheet"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// A property name as files store it: its text, registered again when read.
struct StoredPropertyName
{
    FastPropertyName name;

    static const char* GetTypeString() { return "FastPropertyName"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        EngineString text;
        if constexpr (!TransferFunction::kIsReading)
            text = name.GetName();
        transfer.Transfer(text, "name");
        if constexpr (TransferFunction::kIsReading)
            name.Init(text.c_str());
    }
};

// Files order the entries by name text; equal texts keep their stored order (a multimap), so that
// reading can let the first one win.
struct StoredPropertyNameLess
{
    bool operator()(const StoredPropertyName& a, const StoredPropertyName& b) const
    {
        return std::strcmp(a.name.GetName(), b.name.GetName()) < 0;
    }
};

template <class Value> using StoredPropertyMap = std::multimap<StoredPropertyName, Value, StoredPropertyNameLess>;

template <class Value, class TransferFunction>
void TransferSavedPropertyMap(std::map<FastPropertyName, Value, FastPropertyNameLess>& map, const char* name,
                              TransferFunction& transfer)
{
    StoredPropertyMap<Value> stored;
    if constexpr (!TransferFunction::kIsReading)
        for (const auto& [key, value] : map)
            stored.emplace(StoredPropertyName{key}, value);
    transfer.Transfer(stored, name);
    if constexpr (TransferFunction::kIsReading)
    {
        map.clear();
        for (const auto& [key, value] : stored)
            map.emplace(key.name, value);
    }
}

template <class TransferFunction> void ZentuPropertySheet::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    if constexpr (TransferFunction::kIsRemapping)
    {
        // Only the texture references need visiting, and in place, so that remapped IDs stick.
        for (auto& entry : m_TexEnvs)
            transfer.Transfer(entry.second.m_Texture, "m_Texture");
        return;
    }
    TransferSavedPropertyMap(m_TexEnvs, "m_TexEnvs", transfer);
    TransferSavedPropertyMap(m_Floats, "m_Floats", transfer);
    TransferSavedPropertyMap(m_Colors, "m_Colors", transfer);
}
