#include "Classes/Zentu/MPVideoContext.h"

#include <utility>

#include "Classes/Zentu/EngineEntryPoints.h"
#include "Platform/Host/MainQueue.h"
#include "Runtime/Core/Utilities/Logging.h"

namespace
{
std::unique_ptr<MPVideoContext> s_CurrentMovie;
} // namespace

void AppFinishMovie()
{
    if (s_CurrentMovie)
        s_CurrentMovie->finish();
}

MPVideoContext* CurrentFullScreenMovie()
{
    return s_CurrentMovie.get();
}

void MovieHolderView::touchesEnded()
{
    if (s_CurrentMovie && m_CancelOnTouch)
        s_CurrentMovie->finish();
}

MPVideoContext::MPVideoContext(host::MainQueue& mainQueue, MediaPlayerClock::TimeSource timeSource)
    : m_MainQueue(mainQueue), m_TimeSource(std::move(timeSource))
{
}

MPVideoContext::~MPVideoContext()
{
    *m_Alive = false;
}

MPVideoContext* MPVideoContext::initAndPlay(host::MainQueue& mainQueue, const std::string& url, MovieColor bgColor,
                                            int64_t controlMode, int64_t scalingMode, bool cancelOnTouch,
                                            MediaPlayerClock::TimeSource timeSource)
{
    // A second movie replaces the first: finishing it first keeps its resume from undoing the pause
    // of the new one.
    AppFinishMovie();
    SetPlayerPaused(true);
    std::unique_ptr<MPVideoContext> context(new MPVideoContext(mainQueue, std::move(timeSource)));
    context->m_ControlMode = controlMode;
    context->m_ScalingMode = scalingMode;
    context->m_BgColor = bgColor;
    context->m_CancelOnTouch = cancelOnTouch;
    MPVideoContext* movie = context.get();
    std::weak_ptr<bool> alive = movie->m_Alive;
    mainQueue.Async([movie, alive, url] {
        if (!alive.expired() && *alive.lock())
            movie->actuallyStartTheMovie(url);
    });
    s_CurrentMovie = std::move(context);
    return movie;
}

void MPVideoContext::actuallyStartTheMovie(const std::string& url)
{
    auto player = std::make_unique<MoviePlayer>();
    if (m_TimeSource)
        player->clock = MediaPlayerClock(m_TimeSource);
    if (!player->file.Open(url) || !player->file.HasVideo())
    {
        PrintToConsole("[actuallyStartTheMovie]Error: %s\n",
                       player->file.Error().empty() ? (url + ": no video").c_str() : player->file.Error().c_str());
        finish();
        return;
    }
    player->clock.SetDuration(player->file.Duration());
    player->hasNext = player->file.ReadNextFrame(player->next);
    player->clock.Play();
    m_MoviePlayer = std::move(player);
    m_MovieHolderView = std::make_unique<MovieHolderView>(m_CancelOnTouch);
    scheduleNextPicture();
}

void MPVideoContext::audioRouteChanged()
{
    if (m_MoviePlayer)
        m_MoviePlayer->clock.Play();
}

// Once per pass of the main run loop: show the pictures that are due, and finish at the end.
void MPVideoContext::scheduleNextPicture()
{
    std::weak_ptr<bool> alive = m_Alive;
    m_MainQueue.Async([this, alive] {
        if (alive.expired() || !*alive.lock() || !m_MoviePlayer)
            return;
        showPicturesUpTo(m_MoviePlayer->clock.CurrentTime());
        // A movie whose length is unknown ends with its last picture.
        const bool ended = m_MoviePlayer->clock.ReachedEnd() ||
                           (!m_MoviePlayer->hasNext && !MediaTimeIsValid(m_MoviePlayer->file.Duration()));
        if (ended)
        {
            moviePlayBackDidFinish();
            return;
        }
        scheduleNextPicture();
    });
}

void MPVideoContext::showPicturesUpTo(const MediaTime& time)
{
    MoviePlayer& player = *m_MoviePlayer;
    while (player.hasNext && !(time < player.next.presentationTime))
    {
        std::swap(m_Picture, player.next);
        ++m_PicturesShown;
        player.hasNext = player.file.ReadNextFrame(player.next);
    }
}

void MPVideoContext::finish()
{
    if (m_MoviePlayer)
    {
        m_MovieHolderView.reset();
        m_MoviePlayer->clock.Pause();
        m_MoviePlayer.reset();
    }
    // Whoever called (a touch, the end of the movie, AppFinishMovie) may still be inside this
    // context: it is destroyed after this call returns, when the queue drops its last task.
    std::unique_ptr<MPVideoContext> self;
    if (s_CurrentMovie.get() == this)
        self = std::move(s_CurrentMovie);
    if (IsPlayerPaused())
        SetPlayerPaused(false);
    if (self)
        m_MainQueue.Async([context = std::shared_ptr<MPVideoContext>(std::move(self))] {});
}
