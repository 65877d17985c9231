/*
 * Loads a movie on the main queue, runs a clock for it and, for texture output, decodes the file's
 * pictures to keep up with that clock. loadVideo queues the opening; prepareAsset then creates or
 * rewinds the clock and tells the delegate once the player is ready. play hands the player to a
 * view or opens a second reader, from which curFrameTexture pulls pictures. watchForEnd polls the
 * clock through the same queue, and m_Alive keeps queued tasks from touching a destroyed player.
 */
#include "Classes/Zentu/VideoPlayer.h"

#include <utility>

#include "Platform/Host/MainQueue.h"
#include "Runtime/Core/Utilities/Logging.h"

namespace
{
bool s_RouteChanged = false;

bool IsFileURL(const std::string& url)
{
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    return url.rfind("file://", 0) == 0;
}
} // namespace

// What the player plays: the loaded asset's address and what it holds.
struct VideoPlayer::PlayerItem
{
    std::string url;
    MediaTime duration;
    uint32_t width;
    uint32_t height;
    bool hasVideo;
};

bool VideoPlayerRouteChanged()
{
    return s_RouteChanged;
}

VideoPlayer::VideoPlayer(host::MainQueue& mainQueue, MediaPlayerClock::TimeSource timeSource)
    : m_MainQueue(mainQueue), m_TimeSource(std::move(timeSource))
{
}

// Queued tasks hold a bare this pointer. They check m_Alive first and return without using it once
// the player is gone.
VideoPlayer::~VideoPlayer()
{
    *m_Alive = false;
    unloadPlayer();
}

bool VideoPlayer::CanPlayToTexture(const std::string& url)
{
    return IsFileURL(url);
}

// True means only that the load was queued. A failure to open shows up later as a console message,
// and onPlayerReady is not called for it.
bool VideoPlayer::loadVideo(const std::string& url)
{
    if (url.empty())
        return false;
    std::weak_ptr<bool> alive = m_Alive;
    m_MainQueue.Async([this, alive, url] {
        if (alive.expired() || !*alive.lock())
            return;
        auto asset = std::make_unique<MediaFile>();
        const std::string error = asset->Open(url) ? std::string() : asset->Error();
        prepareAsset(std::move(asset), url, error);
    });
    return true;
}

void VideoPlayer::reportError(const std::string& description, const char* category)
{
    PrintToConsole("[%s]Error: %s\n", category, description.c_str());
}

void VideoPlayer::reportErrorWithString(const char* text, const char* category)
{
    PrintToConsole("[%s]Error: %s\n", category, text);
}

void VideoPlayer::prepareAsset(std::unique_ptr<MediaFile> asset, const std::string& url, const std::string& loadError)
{
    if (!loadError.empty())
    {
        reportError(loadError, "prepareAsset");
        return;
    }
    if (!asset->HasVideo() && asset->AudioTrackCount() == 0)
    {
        reportErrorWithString("Item cannot be played", "prepareAsset");
        return;
    }
    m_PlayerItem.reset(new PlayerItem{url, asset->Duration(), asset->Width(), asset->Height(), asset->HasVideo()});
    // On a first load currentItemChanged only sets m_ItemReady, as m_AssetReady is still false,
    // and itemReadyToPlay then tells the delegate, once. A later load without an unload keeps the
    // clock, rewinds it and reaches the delegate through itemReadyToPlay alone.
    if (!m_Player)
    {
        m_Player = m_TimeSource ? std::make_unique<MediaPlayerClock>(m_TimeSource) : std::make_unique<MediaPlayerClock>();
        currentItemChanged();
    }
    else
    {
        m_Player->SeekTo(MediaTimeMake(0, 1));
    }
    m_Player->SetDuration(m_PlayerItem->duration);
    itemReadyToPlay();
}

void VideoPlayer::currentItemChanged()
{
    if (!m_PlayerItem)
        return;
    m_ItemReady = true;
    if (m_AssetReady)
    {
        m_PlayerReady = true;
        if (m_Delegate)
            m_Delegate->onPlayerReady();
    }
}

void VideoPlayer::itemReadyToPlay()
{
    if (m_PlayerItem->hasVideo)
        m_VideoSize = VideoSize{double(m_PlayerItem->width), double(m_PlayerItem->height)};
    m_Duration = m_PlayerItem->duration;
    m_AssetReady = true;
    if (m_ItemReady)
    {
        m_PlayerReady = true;
        if (m_Delegate)
            m_Delegate->onPlayerReady();
    }
}

float VideoPlayer::durationSeconds() const
{
    return MediaTimeIsValid(m_Duration) ? float(MediaTimeSeconds(m_Duration)) : 0.0f;
}

bool VideoPlayer::play(VideoPlayerView* view)
{
    if (!m_PlayerReady)
        return false;
    if (view != nullptr)
        view->setPlayer(this);
    else
        prepareReader();
    // Timestamps left from an earlier run would make the movie's first pictures look already
    // shown.
    m_LastFrameTimestamp = MediaTimeMake(0, 1);
    m_CurFrameTimestamp = MediaTimeMake(0, 1);
    m_Player->Play();
    watchForEnd();
    return true;
}

// m_PlayerReady implies that m_Player exists: it is set only after the clock is created and
// cleared together with it in unloadPlayer. pause, resume and play rely on this too.
bool VideoPlayer::isPlaying() const
{
    return m_PlayerReady && m_Player->Rate() != 0.0f;
}

void VideoPlayer::pause()
{
    if (m_PlayerReady && m_Player->Rate() != 0.0f)
        m_Player->Pause();
}

void VideoPlayer::resume()
{
    if (m_PlayerReady && m_Player->Rate() == 0.0f)
    {
        m_Player->Play();
        // The watching task ends itself when it finds the clock paused, so it has to be started
        // again here. If it has not run since the pause, m_WatchingForEnd prevents a second one.
        watchForEnd();
    }
}

void VideoPlayer::rewind()
{
    seekToTimestamp(MediaTimeMake(0, 1));
}

// The fraction is dropped: 2.9 seeks to 2 seconds.
void VideoPlayer::seekTo(float seconds)
{
    // Whole seconds: the time is made at timescale 1.
    seekToTimestamp(MediaTimeMake(int64_t(seconds), 1));
}

void VideoPlayer::seekToTimestamp(const MediaTime& time)
{
    if (m_Player)
        m_Player->SeekTo(time);
    // Only a reader that is still reading is moved, and a failed seek ends the reading.
    if (m_Reader && m_ReaderReading)
        m_ReaderReading = m_Reader->SeekTo(time);
    // Both stamps follow the seek. After jumping back from 10 s to 2 s, an old stamp of 10 would
    // stop curFrameTexture from reading or showing pictures until the clock had passed it.
    m_LastFrameTimestamp = time;
    m_CurFrameTimestamp = time;
}

MediaTime VideoPlayer::currentTime() const
{
    return m_Player ? m_Player->CurrentTime() : MediaTimeMake(0, 1);
}

bool VideoPlayer::prepareReader()
{
    if (!m_PlayerReady)
        return false;
    cleanupAssetReader();
    if (!IsFileURL(m_PlayerItem->url))
    {
        reportErrorWithString("non-file url. no video to texture.", "prepareReader");
        return false;
    }
    auto reader = std::make_unique<MediaFile>();
    if (!reader->Open(m_PlayerItem->url))
    {
        reportError(reader->Error(), "prepareReader");
        return false;
    }
    if (!reader->HasVideo())
    {
        reportErrorWithString("canAddOutput returned false", "prepareReader");
        return false;
    }
    // The reader becomes a member only after every check has passed, so a failure leaves m_Reader
    // null and curFrameTexture answers null.
    m_Reader = std::move(reader);
    m_ReaderReading = true;
    // What the previous run left in the sampling state is released before that state is set up
    // again.
    cleanupCVTextureCache();
    CMVideoSamplingInit(&m_VideoSampling);
    return false;
}

void* VideoPlayer::curFrameTexture()
{
    if (!m_Reader)
        return nullptr;
    void* result = CMVideoSamplingCurrentTexture(&m_VideoSampling);
    const MediaTime time = currentTime();
    if (s_RouteChanged && m_Player && m_Player->Rate() == 0.0f)
        m_Player->SetRate(1.0f);
    // A clock that has not moved, as when paused or asked twice at the same time, gets the
    // existing texture without decoding.
    if (time == m_CurTime || !m_ReaderReading)
        return result;
    m_CurTime = time;
    // Reads until a picture lies beyond the clock. With pictures at 0, 0.04 and 0.08 s and the
    // clock at 0.05, all three are decoded and only the last becomes a texture; at 0.06 nothing is
    // read and that texture is returned again.
    while (m_ReaderReading && !(m_CurTime < m_CurFrameTimestamp))
    {
        ReleaseCVPixelBuffer(m_CMSampleBuffer);
        m_CMSampleBuffer = nullptr;
        if (!m_Reader->ReadNextFrame(m_Decoded))
        {
            // No further picture could be read, so reading stops and the sample and textures are
            // given up.
            m_ReaderReading = false;
            cleanupCVTextureCache();
            return nullptr;
        }
        // The decoded rows move into the sample; the emptied frame is refilled by the next read.
        m_CMSampleBuffer = NewCVPixelBuffer(m_Decoded.width, m_Decoded.height);
        if (m_CMSampleBuffer != nullptr)
            m_CMSampleBuffer->bytes.swap(m_Decoded.bgra);
        m_CurFrameTimestamp = m_Decoded.presentationTime;
    }
    if (m_LastFrameTimestamp < m_CurFrameTimestamp)
    {
        m_LastFrameTimestamp = m_CurFrameTimestamp;
        int width = 0;
        int height = 0;
        result = CMVideoSamplingTakeSample(&m_VideoSampling, VideoSampleBuffer{m_CMSampleBuffer}, &width, &height);
        m_VideoSize = VideoSize{double(width), double(height)};
    }
    return result;
}

// Ignored until the player is ready; the volume then stays at its earlier value, 1 at first.
void VideoPlayer::setAudioVolume(float volume)
{
    if (m_PlayerReady)
        m_AudioVolume = volume;
}

// The flag is shared, so a call on one player affects curFrameTexture of every player.
void VideoPlayer::audioRouteChanged()
{
    s_RouteChanged = true;
}

// The platform player tells its observers when the item has played to its end; this clock has no
// observers, so a main-queue task looks once per pass while the player runs.
void VideoPlayer::watchForEnd()
{
    if (m_WatchingForEnd)
        return;
    m_WatchingForEnd = true;
    std::weak_ptr<bool> alive = m_Alive;
    m_MainQueue.Async([this, alive] {
        if (alive.expired() || !*alive.lock())
            return;
        // Cleared before the checks, because the watchForEnd call below would otherwise return at
        // once and the polling would stop.
        m_WatchingForEnd = false;
        if (!m_Player || m_Player->Rate() == 0.0f)
            return;
        if (m_Player->ReachedEnd())
        {
            // The clock is paused before the delegate hears of the end, so isPlaying is already
            // false there, and a delegate that rewinds and resumes starts a new watch.
            m_Player->Pause();
            playerItemDidReachEnd();
            return;
        }
        watchForEnd();
    });
}

void VideoPlayer::playerItemDidReachEnd()
{
    if (m_Delegate)
        m_Delegate->onPlayerDidFinishPlayingVideo();
}

void VideoPlayer::unloadPlayer()
{
    cleanupCVTextureCache();
    cleanupAssetReader();
    cleanupPlayer();
    m_VideoSize = VideoSize{0.0, 0.0};
    m_Duration = m_CurTime = m_CurFrameTimestamp = m_LastFrameTimestamp = MediaTimeMake(0, 1);
    // The ready flags fall together with the clock. The next load then creates a new one and
    // passes through currentItemChanged again.
    m_PlayerReady = m_AssetReady = m_ItemReady = false;
}

void VideoPlayer::cleanupCVTextureCache()
{
    ReleaseCVPixelBuffer(m_CMSampleBuffer);
    m_CMSampleBuffer = nullptr;
    CMVideoSamplingRelease(&m_VideoSampling);
}

void VideoPlayer::cleanupAssetReader()
{
    m_Reader.reset();
    m_ReaderReading = false;
}

void VideoPlayer::cleanupPlayer()
{
    if (m_Player)
        m_Player->Pause();
    m_Player.reset();
    m_PlayerItem.reset();
}
