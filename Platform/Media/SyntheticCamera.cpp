/*
 * Stands in for a capture device by drawing a picture computed from a frame counter. Start settles
 * the size, ReadFrame draws and stamps one frame and advances the counter. Stop and Start leave
 * the counter alone, so times keep rising over a restart.
 */
#include "Platform/Media/SyntheticCamera.h"

#include <utility>

SyntheticCamera::SyntheticCamera() = default;

SyntheticCamera::SyntheticCamera(Settings settings) : m_Settings(std::move(settings)) {}

CaptureOpenResult SyntheticCamera::Open()
{
    return m_Settings.denyAccess ? CaptureOpenResult::kDenied : CaptureOpenResult::kOpened;
}

bool SyntheticCamera::SupportsSize(uint32_t width, uint32_t height) const
{
    if (m_Settings.sizes.empty())
        return width > 0 && height > 0;
    for (const auto& size : m_Settings.sizes)
        if (size.first == width && size.second == height)
            return true;
    return false;
}

bool SyntheticCamera::Start(uint32_t width, uint32_t height)
{
    if (width == 0 && height == 0)
    {
        // A request of 0 x 0 means the default: the first listed size, or 640 x 480 without a
        // list.
        width = m_Settings.sizes.empty() ? 640 : m_Settings.sizes.front().first;
        height = m_Settings.sizes.empty() ? 480 : m_Settings.sizes.front().second;
    }
    if (!SupportsSize(width, height))
        return false;
    m_Width = width;
    m_Height = height;
    m_Running = true;
    return true;
}

bool SyntheticCamera::ReadFrame(MediaFrame& frame)
{
    if (!m_Running)
        return false;
    DrawPattern(frame, m_Width, m_Height, m_FrameNumber);
    // Counted from the frame number at 30 per second, so rounding does not add up: frame 1 is
    // 33333 microseconds, frame 30 exactly 1000000.
    frame.presentationTime = MediaTimeMake(int64_t(m_FrameNumber) * 1000000 / 30, 1000000);
    ++m_FrameNumber;
    return true;
}

void SyntheticCamera::DrawPattern(MediaFrame& frame, uint32_t width, uint32_t height, uint32_t frameNumber)
{
    frame.Resize(width, height);
    // Wraps at the right edge: at width 640, frame 81 gives 648 % 640, a bar at x 8 to 15.
    const uint32_t bar = width > 0 ? (frameNumber * 8) % width : 0;
    for (uint32_t y = 0; y < height; ++y)
    {
        uint8_t* pixel = frame.bgra.data() + y * frame.bytesPerRow;
        for (uint32_t x = 0; x < width; ++x, pixel += 4)
        {
            const bool onBar = x >= bar && x < bar + 8;
            pixel[0] = onBar ? 255 : uint8_t(x * 255 / (width > 1 ? width - 1 : 1));
            pixel[1] = onBar ? 255 : uint8_t(y * 255 / (height > 1 ? height - 1 : 1));
            pixel[2] = onBar ? 255 : uint8_t(frameNumber);
            pixel[3] = 255;
        }
    }
}
