#pragma once
// CaptureDevice: one camera as the capture controller drives it: opening it (which is where the
// system may refuse access), the frame-rate ranges of its active format, the picture sizes it can
// deliver, and its frames as BGRA pictures. Two kinds exist: the synthetic camera every machine has,
// and a Video4Linux device opened only when an option names it.
//
// Main thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Media/MediaFrame.h"

struct FrameRateRange
{
    double minFrameRate;
    double maxFrameRate;
};

enum class CaptureOpenResult
{
    kOpened,
    kDenied, // the system refused access: the user has not allowed the camera
    kFailed,
};

class CaptureDevice
{
public:
    virtual ~CaptureDevice() = default;
    virtual const std::string& Name() const = 0;
    virtual CaptureOpenResult Open() = 0;
    // The frame-rate ranges of the active format, in the device's order; empty without one.
    virtual std::vector<FrameRateRange> ActiveFormatRanges() const = 0;
    virtual bool SupportsSize(uint32_t width, uint32_t height) const = 0;
    // Frames come at most every minFrameDuration seconds (0: as fast as the device goes).
    virtual void SetFrameDuration(double minFrameDuration) = 0;
    // 0 x 0 starts at the device's own size.
    virtual bool Start(uint32_t width, uint32_t height) = 0;
    virtual void Stop() = 0;
    // The next frame when one is ready; false when none is (yet).
    virtual bool ReadFrame(MediaFrame& frame) = 0;
};
