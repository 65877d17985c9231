/*
 * Runs one capture session: opens the device, picks a size and a rate, then polls for frames and
 * hands each one on as a texture. initCapture must succeed before start has any effect. After
 * pause, start resumes the same session; after stop, a new initCapture is needed. Polling is a
 * main-queue task that queues itself again while the session runs, and a shared flag tells a task
 * left in the queue that its controller is gone.
 */
#include "Classes/Zentu/CameraCapture.h"

#include <cmath>
#include <limits>

#include "Platform/Host/MainQueue.h"
#include "Platform/Media/SyntheticCamera.h"
#include "Platform/Media/V4L2Camera.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Platform/WebCamFrameTexture.h"

namespace
{
constexpr CaptureSessionPreset kPresets[] = {{352, 288}, {640, 480}, {1280, 720}, {1920, 1080}};
std::string s_CameraDevicePath;
} // namespace

void SetCameraDevicePath(const std::string& path)
{
    s_CameraDevicePath = path;
}

std::shared_ptr<CaptureDevice> NewCameraDevice()
{
    if (s_CameraDevicePath.empty())
        return std::make_shared<SyntheticCamera>();
    return std::make_shared<V4L2Camera>(s_CameraDevicePath);
}

CameraCaptureController::CameraCaptureController(host::MainQueue& mainQueue, void* userData)
    : m_MainQueue(mainQueue), m_UserData(userData)
{
}

// The flag is cleared before anything else, so a pass still in the queue returns without touching
// the destroyed controller.
CameraCaptureController::~CameraCaptureController()
{
    *m_Alive = false;
    stop();
}

bool CameraCaptureController::initCapture(std::shared_ptr<CaptureDevice> device, uint32_t width, uint32_t height,
                                          float fps)
{
    if (device == nullptr || device->Open() != CaptureOpenResult::kOpened)
        return false;
    m_CaptureDevice = std::move(device);
    // The chosen range's top rate is used, not the requested one: asking for 20 in a 15 to 30
    // range sets 1/30 s. Without ranges the rate is cut to a whole number, so 29.97 gives 1/29 s,
    // and below 1 nothing is set.
    if (const std::optional<FrameRateRange> range = pickFrameRateRange(fps))
        m_CaptureDevice->SetFrameDuration(1.0 / range->maxFrameRate);
    else if (int(fps) > 0)
    {
        m_OutputMinFrameDuration = 1.0 / int(fps);
        m_CaptureDevice->SetFrameDuration(m_OutputMinFrameDuration);
    }
    m_HasSession = true;
    // Needs m_CaptureDevice in place, since each preset is checked against the device.
    m_SessionPreset = pickPresetFromWidth(width, height);
    CMVideoSamplingInit(&m_CMVideoSampling);
    m_Width = m_Height = 0;
    return true;
}

void CameraCaptureController::start()
{
    if (!m_HasSession || m_Running)
        return;
    // A failed start leaves the session as it was, so start can be called again.
    if (!m_CaptureDevice->Start(m_SessionPreset.width, m_SessionPreset.height))
    {
        PrintErrorToConsole("Cannot start capturing from %s\n", m_CaptureDevice->Name().c_str());
        return;
    }
    m_Running = true;
    scheduleCapture();
}

void CameraCaptureController::pause()
{
    if (!m_Running)
        return;
    m_CaptureDevice->Stop();
    m_Running = false;
}

void CameraCaptureController::stop()
{
    // Comes first because stopping the capture needs the device that is dropped below.
    pause();
    if (!m_HasSession)
        return;
    m_HasSession = false;
    m_CaptureDevice.reset();
    CMVideoSamplingRelease(&m_CMVideoSampling);
}

// The platform delivers frames on the main queue; here the session looks for one once per pass.
void CameraCaptureController::scheduleCapture()
{
    // Keeps one pass in the queue at most. Without it, a pause and start before the pending pass
    // ran would leave two chains polling.
    if (m_CaptureScheduled)
        return;
    m_CaptureScheduled = true;
    std::weak_ptr<bool> alive = m_Alive;
    m_MainQueue.Async([this, alive] {
        if (alive.expired() || !*alive.lock())
            return;
        // Cleared before the running test, so that a start after a pause can queue a new pass.
        m_CaptureScheduled = false;
        if (!m_Running)
            return;
        if (m_CaptureDevice->ReadFrame(m_Frame))
            captureOutput(m_Frame);
        scheduleCapture();
    });
}

void CameraCaptureController::captureOutput(MediaFrame& frame)
{
    VideoPixelBuffer* image = NewCVPixelBuffer(frame.width, frame.height);
    // Swapping avoids copying the picture; the frame receives the zeroed bytes in exchange. On a
    // size mismatch the image stays zeroed.
    if (image != nullptr && frame.bgra.size() == image->bytes.size())
        image->bytes.swap(frame.bgra);
    int width = 0;
    int height = 0;
    void* texture = CMVideoSamplingTakeSample(&m_CMVideoSampling, VideoSampleBuffer{image}, &width, &height);
    ReleaseCVPixelBuffer(image);
    m_Width = uint64_t(width);
    m_Height = uint64_t(height);
    SetWebCamFrameTexture(texture, m_UserData);
}

CaptureSessionPreset CameraCaptureController::pickPresetFromWidth(uint32_t width, uint32_t /*height*/) const
{
    // Far enough below every preset that the first supported one wins: for a width of 640 the
    // starting distance is 10640.
    int64_t bestWidth = -10000;
    const CaptureSessionPreset* chosen = nullptr;
    for (const CaptureSessionPreset& row : kPresets)
    {
        // A strict comparison keeps the earlier row on a tie. With all sizes supported, a width of
        // 1000 is 360 from 640 and 280 from 1280, so 1280 x 720 is chosen.
        if (std::llabs(int64_t(width) - int64_t(row.width)) < std::llabs(int64_t(width) - bestWidth) &&
            m_CaptureDevice != nullptr && m_CaptureDevice->SupportsSize(row.width, row.height))
        {
            bestWidth = row.width;
            chosen = &row;
        }
    }
    if (chosen != nullptr)
        return *chosen;
    PrintAssertToConsole("Cannot pick capture preset\n");
    return kCaptureSessionPresetHigh;
}

std::optional<FrameRateRange> CameraCaptureController::pickFrameRateRange(float fps) const
{
    if (m_CaptureDevice == nullptr)
        return std::nullopt;
    const std::vector<FrameRateRange> ranges = m_CaptureDevice->ActiveFormatRanges();
    if (ranges.empty())
        return std::nullopt;
    double bestDistance = std::numeric_limits<double>::infinity();
    std::optional<FrameRateRange> best;
    for (const FrameRateRange& range : ranges)
    {
        double value = fps;
        if (fps > range.maxFrameRate)
            value = range.maxFrameRate;
        else if (fps <= range.minFrameRate)
            value = range.minFrameRate;
        // Zero when the rate lies inside the range, else the gap to its nearer end. For 20, a 5 to
        // 15 range is 5 away and a 24 to 30 range 4, so the second wins.
        const double distance = std::fabs(fps - value);
        if (distance < bestDistance)
        {
            bestDistance = distance;
            best = range;
        }
    }
    return best;
}
