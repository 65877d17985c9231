/*
 * Captures pictures by plain reads from a device node. Open gets the descriptor, Start agrees a
 * format with the driver and sizes the staging buffer, and ReadFrame fills that buffer and widens
 * it into the caller's frame. A descriptor of -1 means closed and a width of 0 means stopped; the
 * other methods test these first. SetFrameDuration takes effect at the next Start.
 */
#include "Platform/Media/V4L2Camera.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <libv4l2.h>
#include <linux/videodev2.h>
#include <utility>

namespace
{
int Control(int descriptor, unsigned long request, void* argument)
{
    int result;
    // A signal can interrupt the call before it has done anything, so EINTR means try again and
    // not failure.
    do
        result = v4l2_ioctl(descriptor, request, argument);
    while (result < 0 && errno == EINTR);
    return result;
}
} // namespace

V4L2Camera::V4L2Camera(std::string path) : m_Path(std::move(path)) {}

V4L2Camera::~V4L2Camera()
{
    if (m_Descriptor >= 0)
        v4l2_close(m_Descriptor);
}

CaptureOpenResult V4L2Camera::Open()
{
    if (m_Descriptor >= 0)
        return CaptureOpenResult::kOpened;
    // Non-blocking, so that ReadFrame returns at once when no picture is ready.
    m_Descriptor = v4l2_open(m_Path.c_str(), O_RDWR | O_NONBLOCK);
    if (m_Descriptor < 0)
    {
        // Saved first, because building the message may change errno before the permission test
        // below.
        const int error = errno;
        m_Error = m_Path + ": " + std::strerror(error);
        return error == EACCES || error == EPERM ? CaptureOpenResult::kDenied : CaptureOpenResult::kFailed;
    }
    v4l2_capability capability{};
    if (Control(m_Descriptor, VIDIOC_QUERYCAP, &capability) < 0 ||
        (capability.device_caps & V4L2_CAP_VIDEO_CAPTURE) == 0)
    {
        m_Error = m_Path + ": not a video capture device";
        v4l2_close(m_Descriptor);
        // Back to -1 so that the destructor does not close the descriptor again and a later Open
        // can retry.
        m_Descriptor = -1;
        return CaptureOpenResult::kFailed;
    }
    return CaptureOpenResult::kOpened;
}

std::vector<FrameRateRange> V4L2Camera::ActiveFormatRanges() const
{
    std::vector<FrameRateRange> ranges;
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (m_Descriptor < 0 || Control(m_Descriptor, VIDIOC_G_FMT, &format) < 0)
        return ranges;
    v4l2_frmivalenum interval{};
    interval.pixel_format = format.fmt.pix.pixelformat;
    interval.width = format.fmt.pix.width;
    interval.height = format.fmt.pix.height;
    // The driver ends the list by failing the request for the first index past it.
    for (interval.index = 0; Control(m_Descriptor, VIDIOC_ENUM_FRAMEINTERVALS, &interval) == 0; ++interval.index)
    {
        if (interval.type == V4L2_FRMIVAL_TYPE_DISCRETE)
        {
            const double rate = double(interval.discrete.denominator) / double(interval.discrete.numerator);
            ranges.push_back({rate, rate});
            continue;
        }
        // Intervals are seconds per frame, so the longest gives the lowest rate: 1/5 s and 1/30 s
        // become the range 5 to 30. One such entry describes the whole span, hence the break.
        const v4l2_fract& longest = interval.stepwise.max;
        const v4l2_fract& shortest = interval.stepwise.min;
        ranges.push_back({double(longest.denominator) / double(longest.numerator),
                          double(shortest.denominator) / double(shortest.numerator)});
        break;
    }
    return ranges;
}

bool V4L2Camera::SupportsSize(uint32_t width, uint32_t height) const
{
    if (m_Descriptor < 0)
        return false;
    v4l2_frmsizeenum size{};
    // Asks about the pixel format that Start will request, not the one the device currently has
    // set.
    size.pixel_format = V4L2_PIX_FMT_BGR24;
    for (size.index = 0; Control(m_Descriptor, VIDIOC_ENUM_FRAMESIZES, &size) == 0; ++size.index)
    {
        if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE)
        {
            if (size.discrete.width == width && size.discrete.height == height)
                return true;
            continue;
        }
        return width >= size.stepwise.min_width && width <= size.stepwise.max_width &&
               height >= size.stepwise.min_height && height <= size.stepwise.max_height;
    }
    return false;
}

bool V4L2Camera::Start(uint32_t width, uint32_t height)
{
    if (m_Descriptor < 0)
        return false;
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (width == 0 && height == 0 && Control(m_Descriptor, VIDIOC_G_FMT, &format) == 0)
    {
        width = format.fmt.pix.width;
        height = format.fmt.pix.height;
    }
    format.fmt.pix.width = width;
    format.fmt.pix.height = height;
    format.fmt.pix.pixelformat = V4L2_PIX_FMT_BGR24;
    format.fmt.pix.field = V4L2_FIELD_ANY;
    // A driver may adjust a request instead of refusing it, so success alone does not prove that
    // BGR was granted.
    if (Control(m_Descriptor, VIDIOC_S_FMT, &format) < 0 || format.fmt.pix.pixelformat != V4L2_PIX_FMT_BGR24)
    {
        m_Error = m_Path + ": cannot deliver BGR pictures";
        return false;
    }
    if (m_FrameDuration > 0.0)
    {
        v4l2_streamparm parameters{};
        parameters.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        // An interval as a fraction: 1/30 s gives 1000/30000, and thousandths keep rates such as
        // 29.97 (1000/29970).
        parameters.parm.capture.timeperframe = {1000, uint32_t(std::lround(1000.0 / m_FrameDuration))};
        Control(m_Descriptor, VIDIOC_S_PARM, &parameters); // a device with a fixed rate keeps its own
    }
    // The size is read back because the driver may have picked another than the one asked for.
    m_Width = format.fmt.pix.width;
    m_Height = format.fmt.pix.height;
    // Rows may be padded, so the driver's row length counts; width times 3 serves when it reports
    // none.
    m_Bgr.resize(size_t(format.fmt.pix.bytesperline ? format.fmt.pix.bytesperline : m_Width * 3) * m_Height);
    return true;
}

void V4L2Camera::Stop()
{
    // The descriptor stays open, so Start can follow without another Open.
    m_Width = m_Height = 0;
}

bool V4L2Camera::ReadFrame(MediaFrame& frame)
{
    if (m_Descriptor < 0 || m_Width == 0)
        return false;
    const ssize_t got = v4l2_read(m_Descriptor, m_Bgr.data(), m_Bgr.size());
    if (got < ssize_t(m_Bgr.size()))
        return false; // nothing ready yet (EAGAIN) or a short frame
    // Recovers the row length including padding, which the pixel loop must step over: 1916 bytes
    // for 638 pixels leaves 2 unused.
    const size_t sourceRow = m_Bgr.size() / m_Height;
    frame.Resize(m_Width, m_Height);
    for (uint32_t y = 0; y < m_Height; ++y)
    {
        const uint8_t* source = m_Bgr.data() + y * sourceRow;
        uint8_t* target = frame.bgra.data() + y * frame.bytesPerRow;
        for (uint32_t x = 0; x < m_Width; ++x, source += 3, target += 4)
        {
            target[0] = source[0];
            target[1] = source[1];
            target[2] = source[2];
            target[3] = 255;
        }
    }
    return true;
}
