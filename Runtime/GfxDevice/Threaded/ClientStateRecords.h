#pragma once
// The state objects the recording client hands out: one per distinct description, owned by the
// client's caches for as long as it lives. Each carries the description (so callers read it as from
// any device's state object) and the real device's object, which whichever side executes the
// creating command stores (at once when the client calls the device directly, else on the render
// thread before any later command reads it). Commands carry the record; the executing side passes the
// real object on.
#include "Runtime/GfxDevice/RenderStateCache.h"

template <class DeviceState>
struct ClientStateRecord : DeviceState
{
    const DeviceState* real = nullptr;
};

typedef ClientStateRecord<DeviceBlendState> ClientBlendState;
typedef ClientStateRecord<DeviceDepthState> ClientDepthState;
typedef ClientStateRecord<DeviceStencilState> ClientStencilState;
typedef ClientStateRecord<DeviceRasterState> ClientRasterState;

// The real object a command's record stands for; none for none.
template <class DeviceState>
inline const DeviceState* RealState(const DeviceState* record)
{
    return record != nullptr ? static_cast<const ClientStateRecord<DeviceState>*>(record)->real : nullptr;
}
