#pragma once
// MediaFile: a movie file on local storage, opened with FFmpeg's libraries: what it holds (duration,
// picture size, tracks) and its pictures decoded one after another into BGRA frames. Movies, the
// video player's texture path and the full-screen movie all read through it.
//
// One decoder thread per file, so that a movie costs one core. Not thread-safe: one user at a time.
#include <cstdint>
#include <string>

#include "Platform/Media/MediaFrame.h"
#include "Platform/Media/MediaTime.h"

struct AVFormatContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

class MediaFile
{
public:
    MediaFile() = default;
    MediaFile(const MediaFile&) = delete;
    MediaFile& operator=(const MediaFile&) = delete;
    ~MediaFile();

    // Opens the file (a path, a "file:" URL, or an http or https address) and its first video track's decoder; false with Error() on failure (no file, no
    // container, a picture larger than 16384 on a side, no decoder). A file without video opens and
    // answers HasVideo() false.
    bool Open(const std::string& path);
    const std::string& Error() const { return m_Error; }

    // The whole file's length; invalid when the container does not say.
    MediaTime Duration() const { return m_Duration; }
    bool HasVideo() const { return m_VideoStream >= 0; }
    int AudioTrackCount() const { return m_AudioTracks; }
    // The picture size the track declares (0 x 0 without video).
    uint32_t Width() const { return m_Width; }
    uint32_t Height() const { return m_Height; }

    // The next read answers the first picture shown at or after the time.
    bool SeekTo(const MediaTime& time);
    // Decodes the next picture; false at the end of the track, or on a read or decode error, which
    // Error() then names.
    bool ReadNextFrame(MediaFrame& frame);

private:
    bool ReceiveFrame(MediaFrame& frame, bool& failed);
    bool ConvertFrame(MediaFrame& frame);
    void Close();

    AVFormatContext* m_Format = nullptr;
    AVCodecContext* m_Decoder = nullptr;
    AVFrame* m_Decoded = nullptr;
    AVPacket* m_Packet = nullptr;
    SwsContext* m_Scaler = nullptr;
    int m_VideoStream = -1;
    int m_AudioTracks = 0;
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
    MediaTime m_Duration = MediaTimeInvalid();
    int64_t m_SkipBefore = INT64_MIN; // pictures before a seek target, in the track's time base
    bool m_Draining = false;
    std::string m_Error;
};
