#pragma once
// VideoPlayer: plays a movie into a view or into a texture the engine draws. The texture path reads
// the file's pictures in step with the player's clock and turns each new one into a texture of the
// active rendering interface (CMVideoSampling). Nothing in the player creates one: its owner does and
// calls curFrameTexture once per frame while the texture is shown.
//
// A URL is "file://" followed by a path for a local movie; anything else is not a file URL: a bare
// path still loads (and plays to a view) but cannot be read into a texture, and network URLs load
// only over http and https. Loading hands its result to the main queue's next pass.
//
// Main thread only. The movie's sound is not played: the sound kit has no movie source yet.
#include <cstdint>
#include <memory>
#include <string>

#include "Classes/Zentu/CMVideoSampling.h"
#include "Platform/Media/MediaFile.h"
#include "Platform/Media/MediaPlayerClock.h"

namespace host
{
class MainQueue;
}

class VideoPlayerDelegate
{
public:
    virtual ~VideoPlayerDelegate() = default;
    virtual void onPlayerReady() = 0;
    virtual void onPlayerDidFinishPlayingVideo() = 0;
};

class VideoPlayer;

// On-screen output: the player whose pictures the view shows.
class VideoPlayerView
{
public:
    VideoPlayer* player() const { return m_Player; }
    void setPlayer(VideoPlayer* player) { m_Player = player; }

private:
    VideoPlayer* m_Player = nullptr;
};

struct VideoSize
{
    double width;
    double height;
};

// Raised by any player when the audio route changes; never cleared.
bool VideoPlayerRouteChanged();

class VideoPlayer
{
public:
    // The clock's time source defaults to the monotonic clock.
    explicit VideoPlayer(host::MainQueue& mainQueue, MediaPlayerClock::TimeSource timeSource = {});
    ~VideoPlayer();
    VideoPlayer(const VideoPlayer&) = delete;
    VideoPlayer& operator=(const VideoPlayer&) = delete;

    static bool CanPlayToTexture(const std::string& url);

    void setDelegate(VideoPlayerDelegate* delegate) { m_Delegate = delegate; }
    bool loadVideo(const std::string& url);
    bool readyToPlay() const { return m_PlayerReady; }
    VideoSize videoSize() const { return m_VideoSize; }
    MediaTime duration() const { return m_Duration; }
    float durationSeconds() const;

    bool playToView(VideoPlayerView* view) { return play(view); }
    bool playToTexture() { return play(nullptr); }
    bool isPlaying() const;
    void pause();
    void resume();
    void rewind();
    void seekTo(float seconds);
    void seekToTimestamp(const MediaTime& time);
    // The native texture of the picture for the player's current time; null when there is none.
    void* curFrameTexture();
    // Kept for the owner; no sound is played yet.
    void setAudioVolume(float volume);
    void audioRouteChanged();
    void unloadPlayer();

    // The player's clock (read by the owner's view output; tests).
    MediaTime currentTime() const;

private:
    struct PlayerItem;

    static void reportError(const std::string& description, const char* category);
    static void reportErrorWithString(const char* text, const char* category);
    void prepareAsset(std::unique_ptr<MediaFile> asset, const std::string& url, const std::string& loadError);
    void itemReadyToPlay();
    void currentItemChanged();
    bool play(VideoPlayerView* view);
    bool prepareReader();
    void watchForEnd();
    void playerItemDidReachEnd();
    void cleanupCVTextureCache();
    void cleanupAssetReader();
    void cleanupPlayer();

    host::MainQueue& m_MainQueue;
    MediaPlayerClock::TimeSource m_TimeSource;
    std::shared_ptr<bool> m_Alive = std::make_shared<bool>(true);

    VideoPlayerDelegate* m_Delegate = nullptr;
    std::unique_ptr<PlayerItem> m_PlayerItem;
    std::unique_ptr<MediaPlayerClock> m_Player;
    std::unique_ptr<MediaFile> m_Reader;
    bool m_ReaderReading = false;
    MediaFrame m_Decoded;
    VideoPixelBuffer* m_CMSampleBuffer = nullptr;
    CMVideoSampling m_VideoSampling{};
    MediaTime m_Duration = MediaTimeMake(0, 1);
    MediaTime m_CurTime = MediaTimeMake(0, 1);
    MediaTime m_CurFrameTimestamp = MediaTimeMake(0, 1);
    MediaTime m_LastFrameTimestamp = MediaTimeMake(0, 1);
    VideoSize m_VideoSize{0.0, 0.0};
    bool m_PlayerReady = false;
    bool m_AssetReady = false;
    bool m_ItemReady = false;
    bool m_WatchingForEnd = false;
    float m_AudioVolume = 1.0f;
};
