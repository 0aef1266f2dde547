#pragma once

#include "core/Clock.h"
#include "platform/settings/SettingKey.h"
#include "voicetyping/VoiceTypingDiagnostics.h"

#include <QHash>
#include <QObject>

#include <memory>

class BuildProvenance;
class FileOps;
class VoiceTypingReadinessSink;

// The voice-typing diagnostics log, kept in a JSON file of its own in the
// application's state folder rather than in the settings (a full log is over
// a megabyte) and rewritten whole, durably: 750 ms after the last of a burst
// of events, and at once when a session finishes. GUI thread, except for
// readinessSink().
class JsonFileVoiceTypingDiagnostics final : public VoiceTypingDiagnostics {
public:
    static constexpr QStringView kFileName = u"voiceTypingPrivacySafeDiagnosticEvents.v1.json";
    static constexpr std::chrono::milliseconds kSaveDelay {750};
    // A one-shot label for the next readiness measurement, set from outside
    // the application.
    static const SettingKey<QString> readinessCohort;

    // The version and build the user's copy reports; none where it has none.
    struct ApplicationVersion {
        std::optional<QString> version;
        std::optional<QString> build;
    };
    struct Services {
        FileOps& files;
        // The events file, kFileName in the state folder.
        QString path;
        SettingsStore& settings;
        const Clock& clock;
        TimerSource& timers;
        ApplicationVersion application;
    };

    // Reads the build's receipt once and the stored events; an unreadable
    // file counts as none, and is replaced at the next save. Writes nothing.
    JsonFileVoiceTypingDiagnostics(Services services, const BuildProvenance& provenance);
    ~JsonFileVoiceTypingDiagnostics() override;
    JsonFileVoiceTypingDiagnostics(const JsonFileVoiceTypingDiagnostics&) = delete;
    JsonFileVoiceTypingDiagnostics& operator=(const JsonFileVoiceTypingDiagnostics&) = delete;

    void beginSession(const SessionStart& start) override;
    void recordStage(const QUuid& sessionID, VoiceTypingStage stage, const QString& outcome,
                     const std::optional<QString>& errorCode, std::optional<double> at) override;
    void recordAudioReadiness(const QUuid& sessionID, const VoiceTypingAudioReadinessMetrics& metrics) override;
    void finishSession(const QUuid& sessionID, VoiceTypingStage stage, const QString& outcome,
                       const std::optional<QString>& errorCode) override;
    const QList<Event>& storedEvents() const override { return m_events; }

    // The microphone recorder's sink, called on the recorder's thread: each
    // measurement is recorded on the GUI thread, later, unless this log is
    // gone by then.
    VoiceTypingReadinessSink& readinessSink();

private:
    // What every event of this process carries, sanitised once.
    struct ProcessIdentity {
        QString appVersion;
        QString appBuild;
        QString sourceCommit;
        QString sourceTree;
        std::optional<bool> trackedSourceDirty;
    };
    // An open session: memory only.
    struct Session {
        // Its texts sanitised.
        SessionStart start;
        double startedUptime = 0;
        // The uptime of the previous stage event.
        double stageStartedUptime = 0;
    };
    class ReadinessRelay;

    // The session's identity fields, stage and elapsed times measured to `t`
    // (uptime), dated `t - now` seconds away from the wall clock.
    Event eventFor(const Session& session, VoiceTypingStage stage, double t, double now) const;
    void append(Event event);
    void schedulePersistence();
    void persistNow();
    QString consumeReadinessCohort();
    void loadStoredEvents();

    Services m_services;
    const QUuid m_processLaunchID;
    const ProcessIdentity m_identity;
    QHash<QUuid, Session> m_sessions;
    QList<Event> m_events;
    // Timers and hops from other threads live on this context: they end with it.
    QObject m_context;
    std::unique_ptr<TimerSource::Timer> m_pendingSave;
    std::unique_ptr<ReadinessRelay> m_relay;
};
