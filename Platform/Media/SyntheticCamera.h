#pragma once
// SyntheticCamera: the camera of a machine without one, and of every run that names no device: a
// deterministic moving pattern (a horizontal gradient in blue, a vertical one in green, a white bar
// that moves 8 pixels right per frame, the frame number in red), one new frame per read.
#include "Platform/Media/CaptureDevice.h"

class SyntheticCamera final : public CaptureDevice
{
public:
    struct Settings
    {
        std::vector<FrameRateRange> ranges{{2.0, 30.0}, {2.0, 60.0}};
        // The picture sizes it delivers; empty means any.
        std::vector<std::pair<uint32_t, uint32_t>> sizes;
        bool denyAccess = false;
    };

    SyntheticCamera();
    explicit SyntheticCamera(Settings settings);

    const std::string& Name() const override { return m_Name; }
    CaptureOpenResult Open() override;
    std::vector<FrameRateRange> ActiveFormatRanges() const override { return m_Settings.ranges; }
    bool SupportsSize(uint32_t width, uint32_t height) const override;
    void SetFrameDuration(double minFrameDuration) override { m_FrameDuration = minFrameDuration; }
    bool Start(uint32_t width, uint32_t height) override;
    void Stop() override { m_Running = false; }
    bool ReadFrame(MediaFrame& frame) override;

    double FrameDuration() const { return m_FrameDuration; }
    // The pattern of a frame, also what tests compare against.
    static void DrawPattern(MediaFrame& frame, uint32_t width, uint32_t height, uint32_t frameNumber);

private:
    std::string m_Name = "Synthetic Camera";
    Settings m_Settings;
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
    uint32_t m_FrameNumber = 0;
    double m_FrameDuration = 0.0;
    bool m_Running = false;
};
