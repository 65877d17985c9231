/*
 * Encodes generated grey pictures with libavcodec and muxes them into an MP4 with libavformat. The
 * function sets up muxer, encoder and stream, writes the header, then fills one reused frame per
 * picture and passes it through the writer's encode step, which moves finished packets into the
 * file. A last drain and the trailer complete the clip. The writer object owns the FFmpeg objects,
 * so an early return with an error text still frees what was allocated.
 */
#include "Tests/Platform/Media/TestClip.h"

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace
{
struct ClipWriter
{
    AVFormatContext* format = nullptr;
    AVCodecContext* encoder = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    AVStream* stream = nullptr;

    // Closes the file before freeing the format context, because the I/O handle is reached through
    // that context. Formats flagged AVFMT_NOFILE have no handle of their own to close.
    ~ClipWriter()
    {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&encoder);
        if (format != nullptr && !(format->oformat->flags & AVFMT_NOFILE))
            avio_closep(&format->pb);
        avformat_free_context(format);
    }

    // Sends a picture (null drains) and writes every packet the encoder has ready.
    bool Encode(AVFrame* picture)
    {
        if (avcodec_send_frame(encoder, picture) < 0)
            return false;
        for (;;)
        {
            const int result = avcodec_receive_packet(encoder, packet);
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
                return true;
            if (result < 0)
                return false;
            packet->duration = 1; // one frame; the last frame's length is otherwise unknown
            // Packets leave the encoder in frame units, but writing the header may change the
            // stream's time base. If the muxer picks 1/10240 at 10 frames per second, pts 3
            // becomes 3072.
            av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
            packet->stream_index = stream->index;
            if (av_interleaved_write_frame(format, packet) < 0)
                return false;
        }
    }
};
} // namespace

std::string WriteTestClip(const std::string& path, const TestClipSettings& settings)
{
    ClipWriter writer;
    if (avformat_alloc_output_context2(&writer.format, nullptr, "mp4", path.c_str()) < 0)
        return "no MP4 muxer";
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (codec == nullptr)
        return "no MPEG-4 encoder";
    writer.stream = avformat_new_stream(writer.format, nullptr);
    writer.encoder = avcodec_alloc_context3(codec);
    writer.frame = av_frame_alloc();
    writer.packet = av_packet_alloc();
    AVCodecContext* encoder = writer.encoder;
    encoder->width = int(settings.width);
    encoder->height = int(settings.height);
    encoder->pix_fmt = AV_PIX_FMT_YUV420P;
    encoder->time_base = AVRational{1, settings.framesPerSecond};
    encoder->framerate = AVRational{settings.framesPerSecond, 1};
    encoder->gop_size = 12;
    encoder->max_b_frames = 0;
    // Widening first keeps the product in 64 bits. The default settings give 64 * 48 * 10 / 4 =
    // 7680 bits per second.
    encoder->bit_rate = int64_t(settings.width) * settings.height * settings.framesPerSecond / 4;
    // Has to be set before the encoder opens, so that its headers go into extradata for the
    // container.
    if (writer.format->oformat->flags & AVFMT_GLOBALHEADER)
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(encoder, codec, nullptr) < 0 ||
        avcodec_parameters_from_context(writer.stream->codecpar, encoder) < 0)
        return "cannot open the encoder";
    writer.stream->time_base = encoder->time_base;
    if (avio_open(&writer.format->pb, path.c_str(), AVIO_FLAG_WRITE) < 0 ||
        avformat_write_header(writer.format, nullptr) < 0)
        return "cannot write " + path;

    AVFrame* frame = writer.frame;
    frame->format = encoder->pix_fmt;
    frame->width = encoder->width;
    frame->height = encoder->height;
    if (av_frame_get_buffer(frame, 0) < 0)
        return "out of memory";
    for (int i = 0; i < settings.frameCount; ++i)
    {
        // The encoder may still hold a reference to the previous picture's buffer, and overwriting
        // that would change a frame already sent.
        if (av_frame_make_writable(frame) < 0)
            return "out of memory";
        for (int y = 0; y < frame->height; ++y)
            std::memset(frame->data[0] + y * frame->linesize[0], TestClipLevel(i), size_t(frame->width));
        // 128 is neutral chroma, so only luma carries the level. YUV420P halves both chroma
        // dimensions.
        for (int plane = 1; plane < 3; ++plane)
            for (int y = 0; y < frame->height / 2; ++y)
                std::memset(frame->data[plane] + y * frame->linesize[plane], 128, size_t(frame->width / 2));
        frame->pts = i;
        if (!writer.Encode(frame))
            return "encoding failed";
    }
    // Draining comes before the trailer, since packets still held in the encoder must be in the
    // file when its index is written.
    if (!writer.Encode(nullptr) || av_write_trailer(writer.format) < 0)
        return "cannot finish " + path;
    return {};
}
