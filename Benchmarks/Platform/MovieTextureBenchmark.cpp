// A 1280 x 720 movie played into a texture, one frame per iteration: the picture decoded, converted
// to 32-bit colour and uploaded as a GL texture (OpenGL ES on Mesa, surfaceless, rasterising on this
// thread), then glFinish so the upload is done. Decoding runs on one thread: the goal is 30 frames
// per second on one core. The clip (MPEG-4, 60 frames, a key frame every 12) is written at start.
//
//   BM_MovieTexture720p      ours: the media kit's reader into the video texture path
//                            (MediaFile::ReadNextFrame, then CMVideoSamplingTakeSample)
//   BM_MovieDecode720p       ours without the texture: the reader alone, to show where the time goes
//   BM_BareFFmpegTexture720p the peer: libavcodec and libswscale called directly, converting to RGBA
//                            and uploading into one reused texture with glTexSubImage2D
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "Classes/Zentu/CMVideoSampling.h"
#include "Classes/Zentu/GlesEntryPoints.h"
#include "Classes/Zentu/GlesHelper.h"
#include "Platform/Host/GLContext.h"
#include "Platform/Media/MediaFile.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Tests/Platform/Media/TestClip.h"

namespace
{
// The path is made once, on the first call, by encoding the clip, and later calls return the same
// string. An empty path means the clip could not be written, so callers test for that before
// opening it.
const std::string& ClipPath()
{
    static const std::string path = [] {
        // The process id keeps two runs at the same time from writing over each other's clip.
        std::string file = "/tmp/movie-texture-benchmark-" + std::to_string(getpid()) + ".mp4";
        const std::string error = WriteTestClip(file, TestClipSettings{1280, 720, 30, 60});
        if (!error.empty())
            file.clear();
        return file;
    }();
    return path;
}

// Callers return at once on false. On true they must end with StopGL, because the library may call
// a benchmark function several times while it settles the iteration count.
bool StartGL(benchmark::State& state)
{
    // This has to be set before the context exists, since llvmpipe reads it while starting up.
    setenv("LP_NUM_THREADS", "0", 1); // llvmpipe rasterises on the calling thread: one core in all
    // The clip comes first in the test, so the encoding happens here, before the timed loop, and
    // no context is created without a clip.
    if (ClipPath().empty() || !CreateSurfacelessGLContext(3) || !AcquireMainGLContext())
    {
        state.SkipWithError("no clip or no surfaceless GL context");
        return false;
    }
    SetSelectedRenderingAPI(kRenderingAPIOpenGLES3);
    return true;
}

void StopGL()
{
    SetSelectedRenderingAPI(0);
    DestroyMainGLContext();
}

// A rate counter divides by the measured time, which is wall time here because of UseRealTime: 120
// iterations in 2 seconds show as 60 fps.
void ReportFrames(benchmark::State& state)
{
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_MovieTexture720p(benchmark::State& state)
{
    if (!StartGL(state))
        return;
    // Uploads may be queued by GL, so without a finish in each iteration part of their cost would
    // fall outside the frame that caused it.
    auto finish = reinterpret_cast<PFNGLFINISHPROC>(GetGLProcAddress("glFinish"));
    {
        // The inner scope destroys the reader and the frame before StopGL takes the context away.
        MediaFile file;
        // After SkipWithError the timed loop runs zero times, so the code below still reaches its
        // cleanup without reading a frame.
        if (!file.Open(ClipPath()))
            state.SkipWithError(file.Error().c_str());
        CMVideoSampling sampling;
        CMVideoSamplingInit(&sampling);
        MediaFrame frame;
        for (auto _ : state)
        {
            // The clip has 60 frames, so a longer run reaches its end. It then goes back to time 0
            // and reads the first picture, so that the iteration still has a frame to show.
            if (!file.ReadNextFrame(frame))
            {
                file.SeekTo(MediaTimeMake(0, 1));
                file.ReadNextFrame(frame);
            }
            VideoPixelBuffer* image = NewCVPixelBuffer(frame.width, frame.height);
            // Swapping hands the picture over without copying its 1280 * 720 * 4 = 3,686,400
            // bytes. The frame keeps the buffer's former storage for the next read.
            image->bytes.swap(frame.bgra);
            int width = 0;
            int height = 0;
            void* texture = CMVideoSamplingTakeSample(&sampling, VideoSampleBuffer{image}, &width, &height);
            // Balances NewCVPixelBuffer above; without it every iteration would keep a picture.
            ReleaseCVPixelBuffer(image);
            finish();
            benchmark::DoNotOptimize(texture);
        }
        // Must come before StopGL, while the context is still there.
        CMVideoSamplingRelease(&sampling);
    }
    ReportFrames(state);
    StopGL();
}
BENCHMARK(BM_MovieTexture720p)->Unit(benchmark::kMillisecond)->UseRealTime();

// Rewinds at the end of the clip just as BM_MovieTexture720p does, so the difference between the
// two times is the cost of the texture path.
void BM_MovieDecode720p(benchmark::State& state)
{
    MediaFile file;
    if (ClipPath().empty() || !file.Open(ClipPath()))
    {
        state.SkipWithError("no clip");
        return;
    }
    MediaFrame frame;
    for (auto _ : state)
    {
        if (!file.ReadNextFrame(frame))
        {
            file.SeekTo(MediaTimeMake(0, 1));
            file.ReadNextFrame(frame);
        }
        benchmark::DoNotOptimize(frame.bgra.data());
        benchmark::ClobberMemory();
    }
    ReportFrames(state);
}
BENCHMARK(BM_MovieDecode720p)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareFFmpegTexture720p(benchmark::State& state)
{
    if (!StartGL(state))
        return;
    auto finish = reinterpret_cast<PFNGLFINISHPROC>(GetGLProcAddress("glFinish"));
    auto texSubImage = reinterpret_cast<PFNGLTEXSUBIMAGE2DPROC>(GetGLProcAddress("glTexSubImage2D"));
    AVFormatContext* format = nullptr;
    avformat_open_input(&format, ClipPath().c_str(), nullptr, nullptr);
    avformat_find_stream_info(format, nullptr);
    const AVCodec* codec = nullptr;
    const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    AVCodecContext* decoder = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(decoder, format->streams[stream]->codecpar);
    // Takes effect only if set before avcodec_open2. It keeps the peer on one core.
    decoder->thread_count = 1;
    avcodec_open2(decoder, codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* decoded = av_frame_alloc();
    SwsContext* scaler = nullptr;
    std::vector<uint8_t> rgba(1280 * 720 * 4);
    GLuint texture = 0;
    GL().GenTextures(1, &texture);
    GL().BindTexture(GL_TEXTURE_2D, texture);
    // Null data allocates the storage without filling it; the loop then overwrites this one
    // texture.
    GL().TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1280, 720, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    for (auto _ : state)
    {
        bool got = false;
        while (!got)
        {
            // Asks for a finished picture before feeding more, since one packet need not yield one
            // picture. A packet is read only when the decoder has nothing ready.
            if (avcodec_receive_frame(decoder, decoded) == 0)
            {
                got = true;
                break;
            }
            if (av_read_frame(format, packet) < 0)
            {
                // At the end of the file, seek back to the start and flush, so the decoder drops
                // its state from the old position before it gets the first packet again.
                av_seek_frame(format, stream, 0, AVSEEK_FLAG_BACKWARD);
                avcodec_flush_buffers(decoder);
                continue;
            }
            if (packet->stream_index == stream)
                avcodec_send_packet(decoder, packet);
            // av_read_frame hands over a reference for packets of any stream, so it is dropped
            // whether or not the packet went to the decoder.
            av_packet_unref(packet);
        }
        // Returns the same scaler while size and format stay the same, so it is built on the first
        // frame. Source and target sizes are equal: only the pixel format changes.
        scaler = sws_getCachedContext(scaler, decoded->width, decoded->height, AVPixelFormat(decoded->format),
                                      decoded->width, decoded->height, AV_PIX_FMT_RGBA, SWS_POINT, nullptr, nullptr,
                                      nullptr);
        uint8_t* planes[4] = {rgba.data(), nullptr, nullptr, nullptr};
        // RGBA is packed in one plane, with rows of 1280 * 4 = 5120 bytes; the other planes stay
        // null.
        const int strides[4] = {1280 * 4, 0, 0, 0};
        sws_scale(scaler, decoded->data, decoded->linesize, 0, decoded->height, planes, strides);
        av_frame_unref(decoded);
        texSubImage(GL_TEXTURE_2D, 0, 0, 0, 1280, 720, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        finish();
        benchmark::ClobberMemory();
    }
    // The texture needs the context, so it goes before StopGL.
    GL().DeleteTextures(1, &texture);
    sws_freeContext(scaler);
    av_frame_free(&decoded);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&format);
    ReportFrames(state);
    StopGL();
}
BENCHMARK(BM_BareFFmpegTexture720p)->Unit(benchmark::kMillisecond)->UseRealTime();

const struct ClipRemoval
{
    ~ClipRemoval()
    {
        if (!ClipPath().empty())
            std::remove(ClipPath().c_str());
    }
} s_ClipRemoval;
} // namespace
