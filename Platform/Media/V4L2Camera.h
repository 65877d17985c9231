#pragma once
// V4L2Camera: a real camera, a Video4Linux device node (e.g. /dev/video0) read through libv4l2, which
// converts whatever the device delivers into 24-bit BGR that this class widens to BGRA. Built only
// when an option names the device: nothing opens a camera on its own.
//
// A device node the user may not open (EACCES, EPERM) answers kDenied, as a refused camera permission.
#include "Platform/Media/CaptureDevice.h"

class V4L2Camera final : public CaptureDevice
{
public:
    explicit V4L2Camera(std::string path);
    ~V4L2Camera() override;
    V4L2Camera(const V4L2Camera&) = delete;
    V4L2Camera& operator=(const V4L2Camera&) = delete;

    const std::string& Name() const override { return m_Path; }
    CaptureOpenResult Open() override;
    std::vector<FrameRateRange> ActiveFormatRanges() const override;
    bool SupportsSize(uint32_t width, uint32_t height) const override;
    void SetFrameDuration(double minFrameDuration) override { m_FrameDuration = minFrameDuration; }
    bool Start(uint32_t width, uint32_t height) override;
    void Stop() override;
    bool ReadFrame(MediaFrame& frame) override;

    const std::string& Error() const { return m_Error; }

private:
    std::string m_Path;
    std::string m_Error;
    int m_Descriptor = -1;
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
    double m_FrameDuration = 0.0;
    std::vector<uint8_t> m_Bgr;
};
