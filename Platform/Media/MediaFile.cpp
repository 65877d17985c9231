/*
 * Opens a movie through FFmpeg and hands out its video as BGRA pictures with presentation times.
 * Open sets up the demuxer and decoder; ReadNextFrame then alternates between asking the decoder
 * for a picture and feeding it the next packet. SeekTo lands at or before the requested time and
 * leaves m_SkipBefore for ReceiveFrame, which drops the pictures that come too early. Failures put
 * a text in m_Error, while the end of the movie returns false without writing one.
 */
#include "Platform/Media/MediaFile.h"

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace
{
// Larger pictures are refused rather than allocated: the texture side has the same bound.
constexpr int kMaxPictureSide = 16384;

std::string AvErrorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof(text));
    return text;
}

// A track time as an exact rational when the time base is 1/n, else in microseconds.
MediaTime TrackTime(int64_t value, AVRational base)
{
    // With a base of 1/90000, 180000 stays 180000/90000, exactly 2 seconds. With 1001/30000, 30
    // becomes 1001000 microseconds.
    if (base.num == 1 && base.den > 0)
        return MediaTimeMake(value, base.den);
    return MediaTimeMake(av_rescale_q(value, base, AVRational{1, 1000000}), 1000000);
}
} // namespace

MediaFile::~MediaFile()
{
    Close();
}

void MediaFile::Close()
{
    // The FFmpeg free functions accept null, so this works on a file that is half open or already
    // closed. sws_freeContext takes the pointer by value, so m_Scaler is cleared by hand. m_Error
    // is left alone, which lets Open set it before closing.
    sws_freeContext(m_Scaler);
    m_Scaler = nullptr;
    av_packet_free(&m_Packet);
    av_frame_free(&m_Decoded);
    avcodec_free_context(&m_Decoder);
    avformat_close_input(&m_Format);
    m_VideoStream = -1;
    m_AudioTracks = 0;
    m_Width = m_Height = 0;
    m_Duration = MediaTimeInvalid();
}

bool MediaFile::Open(const std::string& path)
{
    // Failures reach the caller through Error(); the libraries' own console lines would only repeat them.
    av_log_set_level(AV_LOG_QUIET);
    Close();
    m_Error.clear();
    // Local files and web addresses only: FFmpeg's other protocols (pipes, sub-files, concatenation)
    // would let a movie address reach what it names in other ways.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file,http,https,tcp,tls", 0);
    int result = avformat_open_input(&m_Format, path.c_str(), nullptr, &options);
    // The call leaves the options it did not use in the dictionary, so it is freed on success and
    // failure alike.
    av_dict_free(&options);
    // No Close is needed here: avformat_open_input frees the context and nulls the pointer when it
    // fails.
    if (result < 0)
    {
        m_Error = path + ": " + AvErrorText(result);
        return false;
    }
    result = avformat_find_stream_info(m_Format, nullptr);
    if (result < 0)
    {
        m_Error = path + ": " + AvErrorText(result);
        Close();
        return false;
    }
    for (unsigned i = 0; i < m_Format->nb_streams; ++i)
        if (m_Format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            ++m_AudioTracks;
    if (m_Format->duration > 0)
        m_Duration = MediaTimeMake(m_Format->duration, AV_TIME_BASE);

    const AVCodec* codec = nullptr;
    const int stream = av_find_best_stream(m_Format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    // Having no video stream, or none with a decoder, is not an error: the file stays open with
    // its audio track count and duration, and m_VideoStream remains -1.
    if (stream < 0)
        return true;
    const AVCodecParameters* parameters = m_Format->streams[stream]->codecpar;
    if (parameters->width <= 0 || parameters->height <= 0 || parameters->width > kMaxPictureSide ||
        parameters->height > kMaxPictureSide)
    {
        // The text must be built before Close, which frees the parameters it reads.
        m_Error = path + ": unsupported picture size " + std::to_string(parameters->width) + "x" +
                  std::to_string(parameters->height);
        Close();
        return false;
    }
    m_Decoder = avcodec_alloc_context3(codec);
    m_Decoded = av_frame_alloc();
    m_Packet = av_packet_alloc();
    if (m_Decoder == nullptr || m_Decoded == nullptr || m_Packet == nullptr ||
        avcodec_parameters_to_context(m_Decoder, parameters) < 0)
    {
        m_Error = path + ": out of memory";
        Close();
        return false;
    }
    m_Decoder->thread_count = 1;
    result = avcodec_open2(m_Decoder, codec, nullptr);
    if (result < 0)
    {
        m_Error = path + ": " + AvErrorText(result);
        Close();
        return false;
    }
    m_VideoStream = stream;
    m_Width = uint32_t(parameters->width);
    m_Height = uint32_t(parameters->height);
    const AVStream* video = m_Format->streams[stream];
    // Falls back to the stream's own duration when the container gave none.
    if (!MediaTimeIsValid(m_Duration) && video->duration > 0)
        m_Duration = TrackTime(video->duration, video->time_base);
    // No timestamp is below INT64_MIN, so nothing is skipped until a seek sets a target.
    m_SkipBefore = INT64_MIN;
    m_Draining = false;
    return true;
}

bool MediaFile::SeekTo(const MediaTime& time)
{
    if (!HasVideo())
        return false;
    const AVStream* video = m_Format->streams[m_VideoStream];
    // Times given to callers count from the start of the stream, so its start time is added back.
    // For 5/2 seconds, a base of 1/1000 and a start of 100, the target is 2500 + 100 = 2600. An
    // unknown start time is a negative marker and counts as 0.
    const int64_t target =
        av_rescale_q(time.value, AVRational{1, time.timescale > 0 ? time.timescale : 1}, video->time_base) +
        std::max<int64_t>(video->start_time, 0);
    // Decoding has to begin at a keyframe, so the seek goes to one at or before the target.
    const int result = av_seek_frame(m_Format, m_VideoStream, target, AVSEEK_FLAG_BACKWARD);
    if (result < 0)
    {
        m_Error = "seek: " + AvErrorText(result);
        return false;
    }
    // Drops pictures still held from the old position and ends draining, so the decoder takes
    // packets again even after the end was reached.
    avcodec_flush_buffers(m_Decoder);
    m_SkipBefore = target;
    m_Draining = false;
    return true;
}

bool MediaFile::ReadNextFrame(MediaFrame& frame)
{
    if (!HasVideo())
        return false;
    for (;;)
    {
        bool failed = false;
        if (ReceiveFrame(frame, failed))
            return true;
        // While draining, no picture means that the decoder is empty and the movie is over;
        // otherwise it just needs another packet.
        if (failed || m_Draining)
            return false;
        const int result = av_read_frame(m_Format, m_Packet);
        if (result == AVERROR_EOF)
        {
            m_Draining = true;
            // A null packet makes the decoder release the pictures it still holds back; the loop
            // then collects them one per call.
            avcodec_send_packet(m_Decoder, nullptr);
            continue;
        }
        if (result < 0)
        {
            m_Error = "read: " + AvErrorText(result);
            return false;
        }
        if (m_Packet->stream_index == m_VideoStream)
        {
            const int sent = avcodec_send_packet(m_Decoder, m_Packet);
            if (sent < 0 && sent != AVERROR(EAGAIN))
            {
                av_packet_unref(m_Packet);
                m_Error = "decode: " + AvErrorText(sent);
                return false;
            }
        }
        // Each packet read must be released before the next read, also those of other streams.
        av_packet_unref(m_Packet);
    }
}

// One decoded picture when the decoder has one ready past any seek target.
bool MediaFile::ReceiveFrame(MediaFrame& frame, bool& failed)
{
    for (;;)
    {
        const int result = avcodec_receive_frame(m_Decoder, m_Decoded);
        // Both mean no picture now, without failure; the caller tells the two apart by m_Draining.
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return false;
        if (result < 0)
        {
            m_Error = "decode: " + AvErrorText(result);
            failed = true;
            return false;
        }
        const int64_t pts = m_Decoded->best_effort_timestamp;
        // With a target of 2600 and pictures every 40 from a keyframe at 2000, those up to 2560
        // are dropped and 2600 is the first returned. A picture without a timestamp is not
        // dropped.
        if (pts != AV_NOPTS_VALUE && pts < m_SkipBefore)
        {
            av_frame_unref(m_Decoded);
            continue;
        }
        const AVStream* video = m_Format->streams[m_VideoStream];
        const bool converted = ConvertFrame(frame);
        // Takes off the start time that SeekTo adds: 2600 with a start of 100 gives 2500/1000
        // seconds.
        frame.presentationTime = TrackTime(pts == AV_NOPTS_VALUE ? 0 : pts - std::max<int64_t>(video->start_time, 0),
                                           video->time_base);
        av_frame_unref(m_Decoded);
        failed = !converted;
        return converted;
    }
}

bool MediaFile::ConvertFrame(MediaFrame& frame)
{
    const int width = m_Decoded->width;
    const int height = m_Decoded->height;
    // The size is checked again because a picture can differ from what the stream parameters
    // announced.
    if (width <= 0 || height <= 0 || width > kMaxPictureSide || height > kMaxPictureSide)
    {
        m_Error = "decode: unsupported picture size";
        return false;
    }
    // Reuses the scaler while size and format stay the same and replaces it when they change.
    // Source and target sizes are equal, so just the pixel format is converted.
    m_Scaler = sws_getCachedContext(m_Scaler, width, height, AVPixelFormat(m_Decoded->format), width, height,
                                    AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr);
    if (m_Scaler == nullptr)
    {
        m_Error = "decode: no conversion to BGRA";
        return false;
    }
    frame.Resize(uint32_t(width), uint32_t(height));
    // The pointer is taken after Resize, which may move the buffer. BGRA is packed, so one plane
    // is enough.
    uint8_t* planes[4] = {frame.bgra.data(), nullptr, nullptr, nullptr};
    const int strides[4] = {int(frame.bytesPerRow), 0, 0, 0};
    sws_scale(m_Scaler, m_Decoded->data, m_Decoded->linesize, 0, height, planes, strides);
    return true;
}
