#pragma once
// MPVideoContext: the full-screen movie. Starting one pauses the engine; the movie starts on the next
// pass of the main run loop, plays over the whole application and, when it ends, is touched (with
// cancelOnTouch) or is stopped by AppFinishMovie, resumes the engine. A movie that cannot be opened
// resumes the engine at once rather than leaving it paused with nothing on screen.
//
// The pictures are decoded in step with the movie's clock, one main-queue pass at a time; the current
// one is what an on-screen overlay shows (headless, the movie is decoded and finishes all the same).
//
// Main thread only. One current full-screen movie per process.
#include <cstdint>
#include <memory>
#include <string>

#include "Platform/Media/MediaFile.h"
#include "Platform/Media/MediaPlayerClock.h"

namespace host
{
class MainQueue;
}

struct MovieColor
{
    float r, g, b, a;
};

// Holds the movie's view over the root view; a touch that ends on it finishes the current movie when
// the movie was started with cancelOnTouch.
class MovieHolderView
{
public:
    explicit MovieHolderView(bool cancelOnTouch) : m_CancelOnTouch(cancelOnTouch) {}
    bool cancelOnTouch() const { return m_CancelOnTouch; }
    void touchesEnded();

private:
    bool m_CancelOnTouch;
};

class MPVideoContext
{
public:
    // Pauses the engine and schedules the movie; a movie already playing is finished first. The
    // context becomes the current full-screen movie.
    static MPVideoContext* initAndPlay(host::MainQueue& mainQueue, const std::string& url, MovieColor bgColor,
                                       int64_t controlMode, int64_t scalingMode, bool cancelOnTouch,
                                       MediaPlayerClock::TimeSource timeSource = {});
    ~MPVideoContext();
    MPVideoContext(const MPVideoContext&) = delete;
    MPVideoContext& operator=(const MPVideoContext&) = delete;

    void moviePlayBackDidFinish() { finish(); }
    void audioRouteChanged();
    // Stops the movie, clears the current movie and resumes the engine when it is paused.
    void finish();

    bool isPlaying() const { return m_MoviePlayer != nullptr; }
    MovieColor bgColor() const { return m_BgColor; }
    int64_t controlMode() const { return m_ControlMode; }
    int64_t scalingMode() const { return m_ScalingMode; }
    MovieHolderView* movieHolderView() const { return m_MovieHolderView.get(); }
    // The picture for the movie's current time (empty before the first).
    const MediaFrame& currentPicture() const { return m_Picture; }
    int picturesShown() const { return m_PicturesShown; }

private:
    struct MoviePlayer
    {
        MediaFile file;
        MediaPlayerClock clock;
        MediaFrame next;
        bool hasNext = false;
    };

    MPVideoContext(host::MainQueue& mainQueue, MediaPlayerClock::TimeSource timeSource);
    void actuallyStartTheMovie(const std::string& url);
    void scheduleNextPicture();
    void showPicturesUpTo(const MediaTime& time);

    host::MainQueue& m_MainQueue;
    MediaPlayerClock::TimeSource m_TimeSource;
    std::shared_ptr<bool> m_Alive = std::make_shared<bool>(true);
    std::unique_ptr<MoviePlayer> m_MoviePlayer;
    std::unique_ptr<MovieHolderView> m_MovieHolderView;
    int64_t m_ControlMode = 0;
    int64_t m_ScalingMode = 0;
    MovieColor m_BgColor{0, 0, 0, 1};
    bool m_CancelOnTouch = false;
    MediaFrame m_Picture;
    int m_PicturesShown = 0;
};

// Finishes the current full-screen movie; nothing without one.
void AppFinishMovie();
MPVideoContext* CurrentFullScreenMovie();
