#pragma once

#include "core/Clock.h"
#include "state/PlaybackSpeed.h"
#include "ui/detail/DetailPlayback.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <memory>
#include <optional>

class Announcer;
class AudioMetadataFetcher;
class AudioPlayer;
class DialogService;
class DetailedTranscriptionViewModel;
class Message;
class VirevidState;

// The note page's own player and its floating controls: plays the note's
// audio from a time, pauses, resumes, seeks and changes speed, copies the
// player's position into the page four times a second, keeps the app's
// record of the last playback, and shows the floating player or lets it
// hide itself. The page keeps the playback flags and position; this sets
// them. GUI thread; owned by its page, which outlives nothing of it.
class DetailPagePlayback final : public QObject, public DetailPlayback {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the note's page")
    Q_PROPERTY(bool isPlayerVisible READ isPlayerVisible NOTIFY playerVisibleChanged)
    Q_PROPERTY(QString playbackSpeedLabel READ playbackSpeedLabel NOTIFY playbackSpeedChanged)
    // The file the page plays: a meeting's mixed track where it has one.
    Q_PROPERTY(QUrl audioURL READ audioURL NOTIFY audioChanged)
    Q_PROPERTY(int waveformSampleCount READ waveformSampleCount CONSTANT)
public:
    struct Services {
        VirevidState& state;
        TimerSource& timers;
        const Clock& clock;
        // The page's error alert, for audio that cannot be played.
        DialogService& dialogs;
        // Whether a screen reader runs, which keeps the player up.
        Announcer* announcer = nullptr;
        // Measures a note without a known duration; none leaves it unknown.
        AudioMetadataFetcher* audioMetadata = nullptr;
    };

    static constexpr std::chrono::milliseconds kTickInterval{250};
    static constexpr std::chrono::milliseconds kRestoreDelay{100};
    static constexpr std::chrono::milliseconds kPlayerHideDelay{3000};
    // A playback record older than this starts the page from the beginning.
    static constexpr double kSessionLifetimeSeconds = 3600;
    // A page left at this position or before it, not playing, keeps the
    // record as it was.
    static constexpr double kSessionMinimumSeconds = 1;
    // The floating player's skip buttons, in seconds.
    static constexpr double kSkipBackward = 5;
    static constexpr double kSkipForward = 15;

    DetailPagePlayback(Services services, DetailedTranscriptionViewModel& page);
    ~DetailPagePlayback() override;

    // What the page's keys, menus and lifecycle drive.
    void playFromTime(double seconds) override;
    void resumePlayback() override;
    void pausePlayback() override;
    void seekPlayer(double seconds) override;
    void stopPlaybackTimer() override;
    void loadAudioDuration() override;
    void restorePlaybackState() override;
    void savePlaybackState() override;
    void finishPlaybackStop() override;
    void schedulePlayerHide() override;
    void cancelPlayerHide() override;
    void followScrollMonitor() override {}

    // The floating player's controls; each shows the player first, the
    // speed button aside.
    Q_INVOKABLE void playPause();
    // Scrubbing: a time inside the audio, played from when nothing plays.
    Q_INVOKABLE void seek(double seconds);
    Q_INVOKABLE void skipBackward();
    Q_INVOKABLE void skipForward();
    Q_INVOKABLE void cyclePlaybackSpeed();
    // The pointer moves over the transcript or the player.
    Q_INVOKABLE void pointerHovered();
    // Shows the player unless a menu is open, and starts its hide anew.
    Q_INVOKABLE void revealPlayer();
    // The keyboard focus enters or leaves the player's controls. The keys do
    // not reveal the player, but the page's keyboard stop for it does, and a
    // player with a focused control stays up; the hide starts when the
    // focus leaves.
    Q_INVOKABLE void setControlFocused(bool focused);

    bool isPlayerVisible() const { return m_isPlayerVisible; }
    PlaybackSpeed playbackSpeed() const { return m_playbackSpeed; }
    QString playbackSpeedLabel() const;
    QUrl audioURL() const;
    int waveformSampleCount() const { return 120; }
    // The page holds a player (playing, paused or restored).
    bool hasPlayer() const { return m_player != nullptr; }
    bool isPlayerHideScheduled() const { return m_playerHide != nullptr; }

    // "0.5×" … "2×".
    static QString speedLabel(PlaybackSpeed speed);

Q_SIGNALS:
    void playerVisibleChanged();
    void playbackSpeedChanged();
    void audioChanged();

private:
    void startPlaybackTimer();
    void tick();
    // Tear-down after a start that failed; the page's flags follow a turn
    // later.
    void stopPlayback();
    // A start or resume the user asked for failed: the log line, the
    // tear-down and the page's error alert with `message`.
    void failPlayback(const QString& logDetail, const QString& message);
    void finishRestore(double position, const QString& path);
    void writeSessionRecord(double position);
    void clearCurrentlyPlaying();
    void setPlayerVisible(bool visible);
    bool screenReaderRunning() const;
    static QCoro::Task<> fetchDuration(QPointer<DetailPagePlayback> self, std::shared_ptr<Message> note,
                                       AudioMetadataFetcher* fetcher);

    Services m_services;
    DetailedTranscriptionViewModel& m_page;
    std::shared_ptr<Message> m_note;
    std::unique_ptr<AudioPlayer> m_player;
    PlaybackSpeed m_playbackSpeed = PlaybackSpeed::x1_0;
    bool m_isPlayerVisible = true;
    bool m_isControlFocused = false;
    std::unique_ptr<TimerSource::Timer> m_playbackTimer;
    std::unique_ptr<TimerSource::Timer> m_restore;
    std::unique_ptr<TimerSource::Timer> m_stoppedFlags;
    std::unique_ptr<TimerSource::Timer> m_playerHide;
};
