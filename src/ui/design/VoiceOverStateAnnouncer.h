#pragma once

#include "core/Clock.h"
#include "core/OneShotTimers.h"
#include "platform/accessibility/Announcer.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <chrono>
#include <map>
#include <memory>
#include <optional>

class Message;
class VirevidState;

// Turns changes of the app-wide state into announcements: a recording that
// starts or stops, a transcription that ends, the progress of an import
// batch, a translation that finishes. Its bookkeeping runs whether or not a
// screen reader does. One for the application, owned by the composition
// root and bound to the state by the main window; GUI thread.
class VoiceOverStateAnnouncer final : public QObject {
    Q_OBJECT

public:
    // How long after a transcription ended its outcome is announced, so that
    // the note's final text and status have landed.
    static constexpr std::chrono::milliseconds kTranscriptionOutcomeDelay{400};

    VoiceOverStateAnnouncer(Announcer& announcer, TimerSource& timers, QObject* parent = nullptr);
    ~VoiceOverStateAnnouncer() override;

    // Binds to the state for as long as it lives; later calls while it does
    // change nothing, so the main window may call it every time it is shown.
    void observe(VirevidState& state);
    // The import flow: once per admitted import, with its number of files,
    // and when a batch import has returned.
    void announceImportStarted(int fileCount);
    void announceImportFinished();

private:
    // A note of the transcribing history; never keeps the note alive.
    struct WeakMessage {
        QUuid id;
        std::weak_ptr<Message> message;
    };
    struct Batch {
        int total = 0;
        int done = 0;
    };
    // The translation of one note that is under way.
    struct Attempt {
        QUuid id;
        // The note's translation when the attempt started.
        std::optional<QString> before;
        // Started or ended during an import batch: its outcome is not announced.
        bool inImportBatch = false;
    };
    struct TranslationAttemptTracker {
        std::optional<Attempt> running;
    };

    static std::optional<WeakMessage> weakMessage(const std::shared_ptr<Message>& note);

    void announceRecordingStateChange(bool isRecording);
    void handleTranscribingMessageChange(const std::optional<WeakMessage>& previous,
                                         const std::optional<WeakMessage>& current);
    void announceTranscriptionOutcome(const std::shared_ptr<Message>& note);
    void announceTranslationReady(const std::optional<QUuid>& translatingMessageId);
    std::shared_ptr<Message> findMessage(const QUuid& id) const;
    void announce(const QString& text, AnnouncementPriority priority);

    Announcer& m_announcer;
    TimerSource& m_timers;
    QPointer<VirevidState> m_virevidState;
    std::optional<Batch> m_batch;
    TranslationAttemptTracker m_translationAttempts;

    // The last values the subscriptions saw, so that a notification without
    // a change delivers nothing and each pair has its predecessor.
    bool m_lastIsRecording = false;
    std::optional<QUuid> m_lastPendingTranslationMessageId;
    std::optional<WeakMessage> m_lastTranscribingMessage;

    // The delayed outcome announcements; each removes itself when it runs.
    OneShotTimers m_outcomeTimers;
};
