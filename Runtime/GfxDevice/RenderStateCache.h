#pragma once
// The cache behind GfxDevice::Create{Blend,Depth,Stencil,Raster}State: one ordered map per state
// kind, keyed by the description's bytes. A hit returns the existing record, a miss translates the
// description once and keeps the record for the device's whole life, so the same description always
// yields the same pointer and callers may compare pointers to detect changes. There is no release.
//
// A record starts with a copy of the description; a backend may carry its translated values after
// it by using its own record type (derived from the base record below) in its own maps.
//
// Owned by one device; used on the thread that drives it. A hit costs one map lookup of a 2- to
// 16-byte key (see the device benchmarks).
#include <cstring>
#include <map>

#include "Runtime/Core/Memory/STLAllocator.h"
#include "Runtime/GfxDevice/RenderStateDescriptions.h"

struct DeviceBlendState
{
    GfxBlendState sourceState;
};
struct DeviceDepthState
{
    GfxDepthState sourceState;
};
struct DeviceStencilState
{
    GfxStencilState sourceState;
};
struct DeviceRasterState
{
    GfxRasterState sourceState;
};

// Orders descriptions by their bytes: the descriptions have zeroed filler, so equal bytes mean
// equal state.
template <class Desc>
struct DescriptionByteLess
{
    bool operator()(const Desc& a, const Desc& b) const { return std::memcmp(&a, &b, sizeof(Desc)) < 0; }
};

// One state kind: description -> record. Record must be constructible from the description's copy
// (it is built in place on a miss); translate fills whatever the record adds after the copy.
template <class Desc, class Record>
class RenderStateMap
{
public:
    template <class Translate>
    const Record* FindOrCreate(const Desc& desc, Translate translate)
    {
        auto found = m_Map.find(desc);
        if (found != m_Map.end())
            return &found->second;
        Record& record = m_Map[desc];
        record.sourceState = desc;
        translate(record);
        return &record;
    }
    const Record* FindOrCreate(const Desc& desc)
    {
        return FindOrCreate(desc, [](Record&) {});
    }
    size_t Size() const { return m_Map.size(); }

private:
    std::map<Desc, Record, DescriptionByteLess<Desc>, stl_allocator<std::pair<const Desc, Record>, kMemGfxDevice>> m_Map;
};

// The four maps of a device that keeps nothing beyond the descriptions (the base device).
struct RenderStateCache
{
    RenderStateMap<GfxBlendState, DeviceBlendState> blend;
    RenderStateMap<GfxDepthState, DeviceDepthState> depth;
    RenderStateMap<GfxStencilState, DeviceStencilState> stencil;
    RenderStateMap<GfxRasterState, DeviceRasterState> raster;
};
