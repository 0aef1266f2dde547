// Note playback on the shared note player: play from the beginning or from
// a time, pause, the position clock, the stop, the player's finish and the
// stop before a note goes to the Recycle Bin. GUI thread only; nothing here
// waits, so every operation completes before it returns.
#include "state/recording/RecordingState.h"

#include "state/VirevidState.h"

#include "state/ProgressTicker.h"
#include "audio/playback/AudioPlaybackPreflight.h"
#include "audio/playback/AudioPlayer.h"
#include "core/Error.h"
#include "core/Log.h"
#include "library/record/Message.h"
#include "library/record/MessageAudioReferences.h"
#include "library/record/NoteMediaReferences.h"

#include <QPointer>

#include <chrono>
#include <exception>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr std::chrono::milliseconds kPlaybackClockInterval(50);

// The first entry of the list with the note's id that may play.
std::shared_ptr<Message> playableEntry(const QList<std::shared_ptr<Message>>& messages, const QUuid& id,
                                       bool allowRecycled) {
    for (const std::shared_ptr<Message>& entry : messages) {
        if (entry->id() == id && (allowRecycled || !entry->isDeleted()))
            return entry;
    }
    return nullptr;
}

std::optional<QString> audioPathOf(const Message& note) {
    const std::optional<QUrl> url = audioFileURL(note);
    if (!url)
        return std::nullopt;
    return mediaPathOf(*url);
}

void noteFailure(std::optional<QString>* failure, const QString& userText = {}) {
    if (failure)
        *failure = userText;
}

// The player, or the preflight's reason for refusing the file in the
// caller's log line and in `failure`; the current playback is left alone
// either way.
std::shared_ptr<AudioPlayer> makePlayer(AudioPlaybackPreflight& preflight, const QString& path,
                                        const QString& failurePrefix, std::optional<QString>* failure) {
    try {
        return preflight.validate(path);
    } catch (...) {
        logLine(failurePrefix + errorUserDescription(std::current_exception(), u"Unknown error"_s));
        noteFailure(failure, errorUserDescription(std::current_exception(), {}));
        return nullptr;
    }
}

// The state is the player's delegate while the player is its own: a report
// from a player it has already let go, or after the state is gone, is
// dropped.
void adoptPlayer(VirevidState& state, std::shared_ptr<AudioPlayer> player) {
    AudioPlayer* const reporter = player.get();
    player->setOnFinished([state = QPointer<VirevidState>(&state), reporter](bool successfully) {
        if (state && state->recording().audioPlayer.get() == reporter)
            state->recording().audioPlayerDidFinishPlaying(successfully);
    });
    state.recording().audioPlayer = std::move(player);
}

} // namespace

void RecordingState::stopPlayback() {
    playbackTimer.reset();
    if (audioPlayer) {
        audioPlayer->stop();
        audioPlayer.reset();
    }
    m_state.setCurrentlyPlayingMessageID(std::nullopt);
}

void RecordingState::audioPlayerDidFinishPlaying(bool) {
    playbackTimer.reset();
    // Published even when no note was marked: the views drop their playing
    // look on this signal, whatever they last saw.
    if (m_state.currentlyPlayingMessageID())
        m_state.setCurrentlyPlayingMessageID(std::nullopt);
    else
        Q_EMIT m_state.currentlyPlayingMessageIDChanged();
}

bool RecordingState::playAudioForMessage(const Message& note, bool allowRecycled, std::optional<QString>* failure) {
    if (!playableEntry(m_state.messages(), note.id(), allowRecycled)) {
        logLine(u"playAudioForMessage: refusing — message not playable (allowRecycled=%1)"_s.arg(
            allowRecycled ? u"true"_s : u"false"_s));
        return false;
    }
    const std::optional<QString> path = audioPathOf(note);
    if (!path)
        return false;
    std::shared_ptr<AudioPlayer> player =
        makePlayer(m_services.playbackPreflight, *path, u"Error playing audio: "_s, failure);
    if (!player)
        return false;

    if (audioPlayer)
        audioPlayer->stop();
    adoptPlayer(m_state, player);
    if (!startNotePlayer(*player)) {
        logLine(u"Error playing audio: player did not start"_s);
        stopPlayback();
        noteFailure(failure);
        return false;
    }
    m_state.setCurrentlyPlayingMessageID(note.id());
    startPlaybackTimer();
    return true;
}

bool RecordingState::playAudioFromTimestamp(const Message& note, double seconds, std::optional<QString>* failure) {
    if (!m_state.isMessageLive(note.id()))
        return false;
    const std::optional<QString> path = audioPathOf(note);
    if (!path)
        return false;

    const bool continuesCurrentPlayer = (!m_state.currentlyPlayingMessageID() || *m_state.currentlyPlayingMessageID() == note.id())
                                        && audioPlayer && audioPlayer->file() == *path;
    if (continuesCurrentPlayer) {
        if (!audioPlayer->isPlaying()) {
            if (!audioPlayer->play()) {
                logLine(u"Error playing audio from timestamp: player did not resume"_s);
                stopPlayback();
                noteFailure(failure);
                return false;
            }
            startPlaybackTimer();
        }
        // A finished player left no note marked; continuing it plays this
        // note again, so the views show it as playing.
        m_state.setCurrentlyPlayingMessageID(note.id());
    } else {
        std::shared_ptr<AudioPlayer> player =
            makePlayer(m_services.playbackPreflight, *path, u"Error playing audio from timestamp: "_s, failure);
        if (!player)
            return false;
        stopPlayback();
        adoptPlayer(m_state, player);
        if (!startNotePlayer(*player)) {
            logLine(u"Error playing audio from timestamp: player did not start"_s);
            stopPlayback();
            noteFailure(failure);
            return false;
        }
        m_state.setCurrentlyPlayingMessageID(note.id());
        startPlaybackTimer();
    }

    // Not negated: a duration the player does not know (NaN) seeks nowhere.
    if (seconds > 0 && seconds < audioPlayer->duration())
        audioPlayer->setCurrentTime(seconds);
    return true;
}

void RecordingState::pausePlayback() {
    if (!audioPlayer || !audioPlayer->isPlaying())
        return;
    playbackTimer.reset();
    audioPlayer->pause();
}

void RecordingState::startPlaybackTimer() {
    playbackTimer.reset();
    playbackTimer = m_services.timers.repeating(kPlaybackClockInterval, &m_state, [state = QPointer<VirevidState>(&m_state)] {
        if (!state)
            return;
        // The clock publishes only a changed position, so a player that
        // stands still costs the views nothing.
        state->recording().playbackClock->setCurrentTime(state->recording().audioPlayer ? state->recording().audioPlayer->currentTime() : 0.0);
    });
}
