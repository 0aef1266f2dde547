// The card's playback: its play control's flags, playing from the start or
// from a timed line, the playing line marked as the player ticks, the
// failures it shows, and the note's length.
#include "ui/notecard/NoteCardViewModel.h"

#include "audio/playback/AudioPlayer.h"
#include "core/Log.h"
#include "core/Redaction.h"
#include "library/record/AudioMetadataFetcher.h"
#include "library/record/Message.h"
#include "library/record/MessageAudioReferences.h"
#include "library/record/NoteMediaReferences.h"
#include "library/status/FileExistenceCache.h"
#include "platform/dialogs/DialogService.h"
#include "state/ProgressTicker.h"
#include "state/VirevidState.h"
#include "state/recording/RecordingState.h"
#include "ui/notecard/NoteCardActionTexts.h"
#include "ui/notecard/NoteCardAlert.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;
using NoteCardActionTexts::kAudioNotPlayed;
using NoteCardActionTexts::kAudioUnavailableMessage;
using NoteCardActionTexts::kAudioUnavailableTitle;
using NoteCardActionTexts::kError;

// Fractions are cut off, not rounded, and minutes run on past the hour: 75.9 gives "01:15" and
// 3725 gives "62:05". Infinite, NaN and negative lengths read "00:00".
QString formatPlaybackDuration(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0)
        return u"00:00"_s;
    // The cap keeps the value within the range of qint64, since converting a double beyond it is
    // undefined.
    const auto whole = static_cast<qint64>(std::min(seconds, 9.2e15));
    return u"%1:%2"_s.arg(whole / 60, 2, 10, QLatin1Char('0')).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

// Stores all three flags before announcing them, so a listener never sees a half-changed set, and
// stays quiet when nothing differs. Callers changing only one or two pass the current value for
// the rest.
void NoteCardViewModel::setPlaybackFlags(bool playing, bool paused, bool loading) {
    if (playing == m_isPlaying && paused == m_isAudioPaused && loading == m_isLoadingAudio)
        return;
    m_isPlaying = playing;
    m_isAudioPaused = paused;
    m_isLoadingAudio = loading;
    Q_EMIT changed();
}

void NoteCardViewModel::setHighlightRange(std::optional<CharacterRange> range) {
    if (range == m_currentHighlightRange)
        return;
    // Must be read before the range changes, because the need for ticks depends on whether a range
    // is set. Clearing the last highlight of a note that no longer plays is what turns it from
    // true to false.
    const bool neededTicker = needsPlaybackTicker();
    m_currentHighlightRange = range;
    Q_EMIT highlightChanged();
    if (needsPlaybackTicker() != neededTicker)
        Q_EMIT tickerNeedChanged();
}

// Cycles through three states: stopped starts from the beginning, paused resumes, and playing
// pauses. A paused card still has `m_isPlaying` set, which is why that flag is tested first.
void NoteCardViewModel::togglePlayback() {
    VirevidState& state = m_services.state;
    if (!m_isPlaying) {
        startPlayback();
        return;
    }
    if (m_isAudioPaused) {
        // A player that refuses to resume is stopped altogether, so the next press starts afresh
        // instead of trying the same resume again. No text is passed on, and showPlaybackFailure
        // then uses its general message.
        if (state.recording().audioPlayer && !state.recording().audioPlayer->play()) {
            logLine(u"Error playing audio: player did not resume"_s);
            state.recording().stopPlayback();
            setPlaybackFlags(false, false, m_isLoadingAudio);
            showPlaybackFailure(QString());
            return;
        }
        state.recording().startPlaybackTimer();
        setPlaybackFlags(true, false, m_isLoadingAudio);
        return;
    }
    state.recording().pausePlayback();
    setPlaybackFlags(true, true, m_isLoadingAudio);
}

// The loading flag is raised for the length of the attempt, and each exit after that point lowers
// it again; a new early return must do the same. A note without an audio URL leaves before the
// flag is touched.
void NoteCardViewModel::startPlayback() {
    const std::optional<QUrl> url = audioFileURL(*m_note);
    if (!url)
        return;
    setPlaybackFlags(m_isPlaying, m_isAudioPaused, true);
    const QString path = mediaPathOf(*url);
    if (!cachedFileExists(path)) {
        // A home path never reaches the log in the clear.
        logLine(u"Audio file not found: "_s + redactedPath(path));
        setPlaybackFlags(m_isPlaying, m_isAudioPaused, false);
        // Queued, so the alert opens from the event loop after this call has returned, and is
        // dropped if the card is destroyed first.
        QMetaObject::invokeMethod(
            this,
            [this] {
                showCardAlert(m_services.dialogs, kAudioUnavailableTitle.text(), kAudioUnavailableMessage.text());
            },
            Qt::QueuedConnection);
        return;
    }
    // The line ranges are needed before the first tick arrives, or there would be nothing to
    // highlight.
    if (m_note->timestampedText() && validTimestampRanges().isEmpty())
        refreshTimestampRanges(m_note->timestampedText());
    std::optional<QString> failure;
    const bool started = m_services.state.recording().playAudioForMessage(*m_note, false, &failure);
    // The outcome sets the flags outright: a start that fails leaves the card stopped, whatever it
    // showed before.
    setPlaybackFlags(started, false, false);
    if (failure)
        showPlaybackFailure(*failure);
}

// Marks the card as playing before the player is asked, so the control responds at once, and takes
// that back if the start fails. The timestamps are parsed here only if that has not been done yet.
void NoteCardViewModel::playFromTimestamp(double seconds) {
    setPlaybackFlags(true, false, m_isLoadingAudio);
    if (!m_didParseTimestamps && m_note->timestampedText())
        refreshTimestampRanges(m_note->timestampedText());
    std::optional<QString> failure;
    if (m_services.state.recording().playAudioFromTimestamp(*m_note, seconds, &failure))
        return;
    // Not a plain reset: if this note is still the one playing, the flags and the highlight stay.
    clearPlaybackStateUnlessPlaying();
    if (failure)
        showPlaybackFailure(*failure);
}

void NoteCardViewModel::showPlaybackFailure(const QString& userText) {
    const QString message = userText.isEmpty() ? kAudioNotPlayed.text() : userText;
    QMetaObject::invokeMethod(
        this, [this, message] { showCardAlert(m_services.dialogs, kError.text(), message); }, Qt::QueuedConnection);
}

// Looks up the playing note at the time it runs. A queued call that arrives after this note has
// started again therefore changes nothing.
void NoteCardViewModel::clearPlaybackStateUnlessPlaying() {
    const std::optional<QUuid> playing = m_services.state.currentlyPlayingMessageID();
    if (playing && *playing == m_note->id())
        return;
    setPlaybackFlags(false, false, m_isLoadingAudio);
    setHighlightRange(std::nullopt);
}

void NoteCardViewModel::playingNoteChanged() {
    Q_EMIT tickerNeedChanged();
    const std::optional<QUuid> playing = m_services.state.currentlyPlayingMessageID();
    if (playing && *playing == m_note->id())
        return;
    // Checked again once the change has settled.
    QMetaObject::invokeMethod(this, &NoteCardViewModel::clearPlaybackStateUnlessPlaying, Qt::QueuedConnection);
}

// Does nothing without a fetcher. The lambda captures nothing and takes its values as parameters,
// because those are copied into the coroutine and survive its suspension, while captures would go
// with the lambda object.
void NoteCardViewModel::loadAudioDuration() {
    AudioMetadataFetcher* fetcher = m_services.audioMetadata;
    if (!fetcher)
        return;
    auto task = [](QPointer<NoteCardViewModel> self, AudioMetadataFetcher* fetcher,
                   std::shared_ptr<Message> note) -> QCoro::Task<void> {
        try {
            QCoro::Task<> fetching = fetcher->fetchAudioMetadata(*note);
            co_await std::move(fetching);
        } catch (...) {
            // A failed fetch is not reported; the duration shown stays as it was.
            co_return;
        }
        // The card may have been destroyed during the wait, so the weak pointer is tested before
        // use. The note itself is kept alive by the shared pointer.
        if (!self || !note->cachedAudioDuration())
            co_return;
        if (*note->cachedAudioDuration() != self->m_audioDuration) {
            self->m_audioDuration = *note->cachedAudioDuration();
            Q_EMIT self->changed();
        }
    };
    task(QPointer<NoteCardViewModel>(this), fetcher, m_note);
}

// A leftover highlight also asks for ticks, because handlePlaybackTick is one of the places that
// clear it once another note, or none, is playing.
bool NoteCardViewModel::needsPlaybackTicker() const {
    const std::optional<QUuid> playing = m_services.state.currentlyPlayingMessageID();
    return (playing && *playing == m_note->id()) || m_currentHighlightRange.has_value();
}

void NoteCardViewModel::handlePlaybackTick(double seconds) {
    QPointer<NoteCardViewModel> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, seconds] {
            // Ticks are handled later from the event loop. If the clock has moved on or jumped
            // since, the old position is dropped, so the highlight does not step back to an
            // outdated line.
            if (!self || self->m_services.state.recording().playbackClock->currentTime() != seconds)
                return;
            const std::optional<QUuid> playing = self->m_services.state.currentlyPlayingMessageID();
            if (!playing || *playing != self->m_note->id()) {
                self->setHighlightRange(std::nullopt);
                return;
            }
            self->updatePlaybackHighlight(seconds);
        },
        Qt::QueuedConnection);
}

// A line covers its start but not its end, so adjoining lines never both match. With lines at 0–4
// and 6–9 seconds, 3 marks the first, 5 falls in the gap and clears the mark, and 9.5 keeps the
// last line marked until playback ends.
void NoteCardViewModel::updatePlaybackHighlight(double seconds) {
    for (const TimestampRangeEntry& entry : std::as_const(m_timestampRanges)) {
        if (entry.startTime <= seconds && seconds < entry.endTime) {
            setHighlightRange(entry.range);
            return;
        }
    }
    if (!m_timestampRanges.isEmpty() && seconds >= m_timestampRanges.constLast().startTime) {
        setHighlightRange(m_timestampRanges.constLast().range);
        return;
    }
    setHighlightRange(std::nullopt);
}

// The note's own cached length takes precedence; the card's copy serves only when the note has
// none.
QString NoteCardViewModel::durationText() const {
    return formatPlaybackDuration(m_note->cachedAudioDuration().value_or(m_audioDuration));
}
