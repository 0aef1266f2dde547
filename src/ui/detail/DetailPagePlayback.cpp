/*
 * Runs one audio player for a note's page and reports back into the page, which holds the flags
 * and the position. A start validates the file, replaces the player and begins a repeating tick
 * that copies the position, refreshes the app's playback record and notices the end. A failed
 * start tears the player down at once and resets the page a turn later. That record lets a
 * reopened page get its position back. The floating player's hiding runs on a one-shot timer of
 * its own; resetting a timer's handle is how this code cancels it.
 */
#include "ui/detail/DetailPagePlayback.h"

#include "audio/playback/AudioPlaybackPreflight.h"
#include "audio/playback/AudioPlayer.h"
#include "core/Error.h"
#include "core/Log.h"
#include "library/record/AudioMetadataFetcher.h"
#include "library/record/Message.h"
#include "library/record/MessageAudioReferences.h"
#include "library/record/NoteMediaReferences.h"
#include "platform/accessibility/Announcer.h"
#include "state/VirevidState.h"
#include "state/VirevidStateServices.h"
#include "state/recording/RecordingState.h"
#include "ui/detail/DetailErrorAlert.h"
#include "ui/detail/DetailPageTexts.h"
#include "ui/detail/DetailedTranscriptionViewModel.h"

#include <algorithm>
#include <cmath>
#include <exception>

using namespace Qt::Literals::StringLiterals;

namespace {

// For a meeting the mixed track of both sides, where it was made.
std::optional<QUrl> pagePlaybackAudioURL(const Message& note) {
    if (std::optional<QUrl> combined = meetingCombinedAudioURL(note))
        return combined;
    return audioFileURL(note);
}

// What a failed start logs: our errors' log detail, which names no file,
// else the type of what was thrown.
QString playbackFailureDetail(const std::exception_ptr& error) {
    // This text stays when the visitor is not called with a standard exception.
    QString detail = u"unknown"_s;
    visitError(error, [&detail](const std::exception& held) {
        const auto* ours = dynamic_cast<const Error*>(&held);
        detail = ours ? ours->logDetail() : dynamicTypeName(held);
    });
    return detail;
}

PlaybackSpeed nextPlaybackSpeed(PlaybackSpeed speed) {
    const std::vector<PlaybackSpeed>& all = allPlaybackSpeeds();
    const auto at = std::find(all.cbegin(), all.cend(), speed);
    // The last speed wraps to the first, and a speed missing from the list also goes to the first.
    // The end is tested before adding 1, since stepping past the end is not allowed; the list must
    // not be empty.
    return (at == all.cend() || at + 1 == all.cend()) ? all.front() : *(at + 1);
}

} // namespace

// The note is taken from the page once, here, so the page must already hold it when it makes this
// object.
DetailPagePlayback::DetailPagePlayback(Services services, DetailedTranscriptionViewModel& page)
    : m_services(services), m_page(page), m_note(page.message()) {
    connect(m_note.get(), &Message::fieldChanged, this, [this](Message::Field field) {
        if (field == Message::Field::audioFileURLString)
            Q_EMIT audioChanged();
    });
}

// Defined here because the header only declares AudioPlayer, and destroying the unique_ptr needs
// the full type.
DetailPagePlayback::~DetailPagePlayback() = default;

QString DetailPagePlayback::speedLabel(PlaybackSpeed speed) {
    return QString::number(double(playbackSpeedRawValue(speed))) + QChar(0x00D7);
}

QString DetailPagePlayback::playbackSpeedLabel() const {
    return speedLabel(m_playbackSpeed);
}

QUrl DetailPagePlayback::audioURL() const {
    return pagePlaybackAudioURL(*m_note).value_or(QUrl());
}

// --- Playing -------------------------------------------------------------------------------

void DetailPagePlayback::playFromTime(double seconds) {
    m_page.setFollowPaused(false);
    revealPlayer();
    const std::optional<QUrl> url = pagePlaybackAudioURL(*m_note);
    // With no audio the call ends before any running player is touched.
    if (!url)
        return;
    // The home list's player falls silent when the page plays.
    m_services.state.recording().stopPlayback();
    // The timer goes before the old player stops: tick would take a stopped player under a playing
    // page for the end and put the position back to 0.
    stopPlaybackTimer();
    if (m_player)
        m_player->stop();
    std::unique_ptr<AudioPlayer> player;
    try {
        player = m_services.state.services().playbackPreflight.validate(mediaPathOf(*url));
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        failPlayback(playbackFailureDetail(error),
                     errorUserDescription(error, DetailPageTexts::kAudioNotPlayed.text()));
        return;
    }
    // The old player is replaced only after validation succeeded. Position and rate are set before
    // play, so the sound starts at the right place and speed.
    m_player = std::move(player);
    m_player->setCurrentTime(seconds);
    m_player->setRate(double(playbackSpeedRawValue(m_playbackSpeed)));
    if (!m_player->play()) {
        failPlayback(u"the player did not start"_s, DetailPageTexts::kAudioNotPlayed.text());
        return;
    }
    // A failed start just before must not turn this playback's flags off.
    m_stoppedFlags.reset();
    m_page.setPlaybackFlags(true, false);
    m_page.setCurrentPlaybackTime(seconds);
    startPlaybackTimer();
    m_services.state.setCurrentlyPlayingMessageID(m_note->id());
}

void DetailPagePlayback::resumePlayback() {
    // A page can be paused with no player left, as after a failed resume; it then starts afresh
    // from its own position.
    if (!m_player) {
        playFromTime(m_page.currentPlaybackTime());
        return;
    }
    // The speed is applied again on each resume, before the player starts.
    m_player->setRate(double(playbackSpeedRawValue(m_playbackSpeed)));
    if (!m_player->play()) {
        failPlayback(u"the player did not resume"_s, DetailPageTexts::kAudioNotPlayed.text());
        return;
    }
    m_page.setPlaybackFlags(true, false);
    // pausePlaying stopped the ticks, so resuming has to start them again.
    startPlaybackTimer();
}

void DetailPagePlayback::pausePlayback() {
    if (m_player)
        m_player->pause();
}

void DetailPagePlayback::seekPlayer(double seconds) {
    m_page.setFollowPaused(false);
    if (m_player)
        m_player->setCurrentTime(seconds);
    // The page is told directly rather than by the next tick, because no timer runs while paused.
    m_page.setCurrentPlaybackTime(seconds);
}

void DetailPagePlayback::stopPlayback() {
    stopPlaybackTimer();
    // The player is released at once, though the page may still say it is playing until the timer
    // below fires. A resume in that gap finds no player and goes through playFromTime.
    if (m_player) {
        m_player->stop();
        m_player.reset();
    }
    m_stoppedFlags = m_services.timers.singleShot(std::chrono::milliseconds(0), this, [this] {
        m_page.setFollowPaused(false);
        m_page.setPlaybackFlags(false, false);
        clearCurrentlyPlaying();
        m_page.setCurrentPlaybackTime(0);
        logLine(u"DetailedTranscriptionView: Playback stopped."_s);
    });
}

void DetailPagePlayback::failPlayback(const QString& logDetail, const QString& message) {
    logLine(u"Error playing audio: "_s + logDetail);
    // The tear-down comes before the alert, so the failed player is gone when the message appears.
    // The log gets the technical detail, the user the message.
    stopPlayback();
    presentErrorAlert(m_services.dialogs, this, DetailPageTexts::kError.text(), message);
}

// Unlike stopPlayback, this leaves the page's flags and position alone. A tick still scheduled
// finds no player and drops its own timer.
void DetailPagePlayback::finishPlaybackStop() {
    if (m_player) {
        m_player->stop();
        m_player.reset();
    }
    clearCurrentlyPlaying();
}

void DetailPagePlayback::clearCurrentlyPlaying() {
    // Another note may have started since; its id must stay, so only this note's own id is
    // cleared.
    if (m_services.state.currentlyPlayingMessageID() == m_note->id())
        m_services.state.setCurrentlyPlayingMessageID(std::nullopt);
}

// --- The floating player's controls --------------------------------------------------------

void DetailPagePlayback::playPause() {
    revealPlayer();
    m_page.togglePlayback();
}

void DetailPagePlayback::seek(double seconds) {
    revealPlayer();
    m_page.setFollowPaused(false);
    // Keeps the time inside the audio: in a 60 second note 75 becomes 60, and -3 becomes 0.
    const double position = std::max(std::min(seconds, m_page.audioDuration()), 0.0);
    // A paused run counts as playing, so scrubbing moves it and leaves it paused.
    if (m_page.isPlaying())
        seekPlayer(position);
    else
        playFromTime(position);
}

void DetailPagePlayback::skipBackward() {
    revealPlayer();
    // The page's seek takes an offset and does the clamping. With nothing playing a skip moves
    // just the position, where scrubbing would start the audio.
    m_page.seek(-kSkipBackward);
}

void DetailPagePlayback::skipForward() {
    revealPlayer();
    m_page.seek(kSkipForward);
}

void DetailPagePlayback::cyclePlaybackSpeed() {
    // The speed is kept even without a player, and playFromTime gives it to the next one.
    m_playbackSpeed = nextPlaybackSpeed(m_playbackSpeed);
    // A paused player keeps its pause: the rate alone changes.
    if (m_player)
        m_player->setRate(double(playbackSpeedRawValue(m_playbackSpeed)));
    Q_EMIT playbackSpeedChanged();
}

// --- Ticks and the playback record ---------------------------------------------------------

void DetailPagePlayback::startPlaybackTimer() {
    stopPlaybackTimer();
    m_playbackTimer = m_services.timers.repeating(kTickInterval, this, [this] { tick(); });
}

void DetailPagePlayback::stopPlaybackTimer() {
    m_playbackTimer.reset();
}

void DetailPagePlayback::tick() {
    if (!m_player) {
        m_playbackTimer.reset();
        return;
    }
    const double position = m_player->currentTime();
    m_page.setCurrentPlaybackTime(position);
    // Written on every tick, so the record is at most about one interval old even if the page is
    // not left in an orderly way.
    writeSessionRecord(position);
    // The end is recognised by a mismatch: the player is silent while the page says playing and
    // not paused. That is why a pause must set the page's paused flag.
    if (m_player->isPlaying() || m_page.isAudioPaused() || !m_page.isPlaying())
        return;
    // Neither playing nor paused within a run: the player reached the end.
    m_page.setPlaybackFlags(false, false);
    stopPlaybackTimer();
    clearCurrentlyPlaying();
    // The next play then starts from the beginning.
    m_page.setCurrentPlaybackTime(0);
}

void DetailPagePlayback::writeSessionRecord(double position) {
    RecordingState& record = m_services.state.recording();
    record.lastPlaybackMessageID = m_note->id();
    record.lastPlaybackTime = position;
    record.lastPlaybackDuration = m_page.audioDuration();
    // restorePlaybackState measures the record's age against this same clock.
    record.lastPlaybackTimestamp = m_services.clock.nowSeconds();
}

void DetailPagePlayback::savePlaybackState() {
    // Stopped at 0.8 seconds writes nothing and stopped at 12 writes 12. Paused at 0.8 is written,
    // because a paused run still counts as playing.
    if (!m_page.isPlaying() && m_page.currentPlaybackTime() <= kSessionMinimumSeconds)
        return;
    writeSessionRecord(m_page.currentPlaybackTime());
}

void DetailPagePlayback::restorePlaybackState() {
    const RecordingState& record = m_services.state.recording();
    // There is one record for the whole app, so just the note played last gets its position back.
    // The negated comparison also refuses NaN.
    if (record.lastPlaybackMessageID != m_note->id() || !(record.lastPlaybackTime > 0))
        return;
    const std::optional<QUrl> url = pagePlaybackAudioURL(*m_note);
    if (!url)
        return;
    const double elapsed = m_services.clock.nowSeconds() - record.lastPlaybackTimestamp;
    // A record 3599 seconds old is still used; at 3600 the page starts from the beginning.
    if (elapsed >= kSessionLifetimeSeconds) {
        logLine(u"Playback state expired (elapsed: %1s), starting from beginning"_s.arg(qint64(elapsed)));
        return;
    }
    const double position = record.lastPlaybackTime;
    // The page shows the position at once, while the player follows after the delay. Position and
    // path are captured by value, so a record changed meanwhile does not matter.
    m_page.setCurrentPlaybackTime(position);
    m_restore = m_services.timers.singleShot(kRestoreDelay, this, [this, position, path = mediaPathOf(*url)] {
        finishRestore(position, path);
    });
}

// A play started while the restore waited has its own player, which the
// idle restored one must not replace: the next tick would take the idle
// player's stop for the end and put the page back to the beginning.
void DetailPagePlayback::finishRestore(double position, const QString& path) {
    if (m_page.isPlaying() || m_player)
        return;
    std::unique_ptr<AudioPlayer> player;
    try {
        // The user did not ask for this player, so a failure is logged without an alert. The page
        // keeps its position, and a later play tries again from there.
        player = m_services.state.services().playbackPreflight.validate(path);
    } catch (...) {
        logLine(u"Error restoring audio player: "_s +
                errorUserDescription(std::current_exception(), u"Unknown error"_s));
        return;
    }
    if (position < player->duration())
        player->setCurrentTime(position);
    m_player = std::move(player);
    const int whole = int(position);
    // For 125.7 seconds the whole part is 125, logged as 2:05; the seconds are padded to two
    // digits.
    logLine(u"Restored playback position: %1:%2"_s.arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0')));
}

// --- Duration ------------------------------------------------------------------------------

void DetailPagePlayback::loadAudioDuration() {
    if (const std::optional<double>& known = m_note->cachedAudioDuration()) {
        m_page.setAudioDuration(*known);
        return;
    }
    if (m_services.audioMetadata)
        fetchDuration(QPointer<DetailPagePlayback>(this), m_note, m_services.audioMetadata);
}

QCoro::Task<> DetailPagePlayback::fetchDuration(QPointer<DetailPagePlayback> self, std::shared_ptr<Message> note,
                                                AudioMetadataFetcher* fetcher) {
    // The shared pointer in the coroutine's frame keeps the note alive during the wait, but not
    // this object, so self is tested before it is used.
    co_await fetcher->fetchAudioMetadata(*note);
    if (!self)
        co_return;
    // The result is read from the note's cached duration; if that is still empty, the page's
    // duration stays as it was.
    if (const std::optional<double>& known = note->cachedAudioDuration())
        self->m_page.setAudioDuration(*known);
}

// --- The floating player's showing ---------------------------------------------------------

void DetailPagePlayback::revealPlayer() {
    // An open menu freezes the player as it is, shown or hidden.
    if (m_page.isMenuTracking())
        return;
    cancelPlayerHide();
    setPlayerVisible(true);
    // Each reveal starts the countdown over, so with the pointer moving the player stays until
    // three seconds after the last move.
    schedulePlayerHide();
}

void DetailPagePlayback::pointerHovered() {
    if (m_page.audioFileExists())
        revealPlayer();
}

void DetailPagePlayback::setControlFocused(bool focused) {
    // A repeated report changes nothing; above all, a second loss of focus does not restart the
    // countdown.
    if (focused == m_isControlFocused)
        return;
    m_isControlFocused = focused;
    if (focused) {
        cancelPlayerHide();
        setPlayerVisible(true);
    } else {
        schedulePlayerHide();
    }
}

void DetailPagePlayback::schedulePlayerHide() {
    cancelPlayerHide();
    // A screen reader's user finds the player where it was; an open menu
    // holds it as it is, and so does a control in the keyboard's focus.
    if (m_page.isMenuTracking() || screenReaderRunning() || m_isControlFocused)
        return;
    m_playerHide = m_services.timers.singleShot(kPlayerHideDelay, this, [this] {
        // The fired timer's handle is dropped so that isPlayerHideScheduled no longer reports a
        // pending hide.
        m_playerHide.reset();
        // A menu or focus may have come after the hide was scheduled, so both are tested again.
        // Nothing is rescheduled here; a later call to schedulePlayerHide has to do that.
        if (m_page.isMenuTracking() || m_isControlFocused)
            return;
        setPlayerVisible(false);
    });
}

void DetailPagePlayback::cancelPlayerHide() {
    m_playerHide.reset();
}

bool DetailPagePlayback::screenReaderRunning() const {
    // Without an announcer no screen reader is assumed, and the player hides as usual.
    return m_services.announcer && m_services.announcer->isScreenReaderRunning();
}

void DetailPagePlayback::setPlayerVisible(bool visible) {
    if (visible == m_isPlayerVisible)
        return;
    m_isPlayerVisible = visible;
    Q_EMIT playerVisibleChanged();
}
