#pragma once
// DynamicVBO: the per-frame dynamic vertex and index memory of a device, made on first use by
// GfxDevice::CreateDynamicVBO and owned by the device. The device only destroys it and tells it when
// a frame ends (GfxDevice::EndDynamicVBOFrame), so that it takes back the buffers of finished frames;
// the chunk operations belong to the implementation the backend creates.
class DynamicVBO
{
public:
    DynamicVBO() = default;
    virtual ~DynamicVBO() = default;
    DynamicVBO(const DynamicVBO&) = delete;
    DynamicVBO& operator=(const DynamicVBO&) = delete;

    // End of a device frame: reclaim the buffers of frames the device has finished.
    virtual void RecycleFrameBuffers() {}
};
