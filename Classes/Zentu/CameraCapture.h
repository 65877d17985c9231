#pragma once
// CameraCaptureController: one capture session on one camera, handing every captured frame to the
// engine as a texture of the active rendering interface (SetWebCamFrameTexture with the creator's
// camera-texture record). It picks the session preset closest to the requested width and the
// device's frame-rate range closest to the requested rate.
//
// Nothing here opens a camera on its own: the creator passes the device (the synthetic camera, or a
// Video4Linux one an option named). A device the system refuses counts as a denied camera permission.
//
// Main thread only: frames are read on the main queue, one per pass while the session runs.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Classes/Zentu/CMVideoSampling.h"
#include "Platform/Media/CaptureDevice.h"

namespace host
{
class MainQueue;
}

// A session preset: the picture size it captures at. 0 x 0 is the high-quality preset, the device's
// own size.
struct CaptureSessionPreset
{
    uint32_t width;
    uint32_t height;
};
constexpr CaptureSessionPreset kCaptureSessionPresetHigh{0, 0};

// The camera a controller's creator captures from: the Video4Linux device the player's --camera
// option named, else the synthetic camera. Opening happens in initCapture, never here.
void SetCameraDevicePath(const std::string& path);
std::shared_ptr<CaptureDevice> NewCameraDevice();

class CameraCaptureController
{
public:
    CameraCaptureController(host::MainQueue& mainQueue, void* userData);
    ~CameraCaptureController();
    CameraCaptureController(const CameraCaptureController&) = delete;
    CameraCaptureController& operator=(const CameraCaptureController&) = delete;

    bool initCapture(std::shared_ptr<CaptureDevice> device, uint32_t width, uint32_t height, float fps);
    void start();
    void pause();
    void stop();
    // One captured frame: its texture goes to the engine's record. The frame's pixels move into the
    // sample (the frame is left empty for the next capture).
    void captureOutput(MediaFrame& frame);

    CaptureSessionPreset pickPresetFromWidth(uint32_t width, uint32_t height) const;
    std::optional<FrameRateRange> pickFrameRateRange(float fps) const;

    CaptureDevice* captureDevice() const { return m_CaptureDevice.get(); }
    bool isRunning() const { return m_Running; }
    CaptureSessionPreset sessionPreset() const { return m_SessionPreset; }
    // The output's minimum frame duration, set when the device offers no frame-rate range.
    double outputMinFrameDuration() const { return m_OutputMinFrameDuration; }
    uint64_t width() const { return m_Width; }
    uint64_t height() const { return m_Height; }

private:
    void scheduleCapture();

    host::MainQueue& m_MainQueue;
    std::shared_ptr<bool> m_Alive = std::make_shared<bool>(true);
    std::shared_ptr<CaptureDevice> m_CaptureDevice;
    bool m_HasSession = false;
    bool m_Running = false;
    bool m_CaptureScheduled = false;
    CaptureSessionPreset m_SessionPreset = kCaptureSessionPresetHigh;
    double m_OutputMinFrameDuration = 0.0;
    CMVideoSampling m_CMVideoSampling{};
    MediaFrame m_Frame;
    void* m_UserData;
    uint64_t m_Width = 0;
    uint64_t m_Height = 0;
};
