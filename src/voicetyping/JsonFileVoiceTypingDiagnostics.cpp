/*
 * Keeps the voice-typing events in a capped list in memory and mirrors that list to a JSON file.
 * beginSession opens a session; stage, readiness and finish calls look it up by ID and do nothing
 * when it is not open. Each builds its event through eventFor, appends it and saves, through a
 * restarted timer while the session runs and at once when it finishes. Sessions and events have no
 * lock, so the recorder's thread goes through a relay that queues its call onto the context's
 * thread.
 */
#include "voicetyping/JsonFileVoiceTypingDiagnostics.h"

#include "audio/recorder/AUHALReadiness.h"
#include "audio/recorder/VoiceTypingRecorderHooks.h"
#include "core/DurableFile.h"
#include "core/DurableWriteError.h"
#include "core/Log.h"
#include "core/StoredJson.h"
#include "diagnostics/BuildProvenance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaObject>

#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QStringView kDiagnosticsLogTag = u"VoiceTypingDiagnostics";

// Whole milliseconds between two uptimes, truncated toward zero and never
// negative; a value that is no number counts as 0.
qint64 elapsedMilliseconds(double from, double to) {
    const double ms = std::trunc((to - from) * 1000.0);
    // Written as a negation so that NaN, for which every comparison is false, also ends here.
    if (!(ms > 0))
        return 0;
    // As a double the largest qint64 rounds up to 2^63, which no longer fits; with >= that value
    // is capped too, and the cast below stays in range.
    if (ms >= double(std::numeric_limits<qint64>::max()))
        return std::numeric_limits<qint64>::max();
    return qint64(ms);
}

// A missing text is stored as "unknown", so the field is filled either way.
QString sanitizedOrUnknown(const std::optional<QString>& text) {
    return VoiceTypingDiagnostics::sanitize(text.value_or(u"unknown"_s));
}

// Exact, case-sensitive match; consumeReadinessCohort turns any other label into "unlabelled".
bool isAcceptedCohort(const QString& label) {
    return label == u"cold_launch"_s || label == u"post_idle"_s || label == u"after_device_switch"_s ||
           label == u"warm"_s;
}

} // namespace

const SettingKey<QString> JsonFileVoiceTypingDiagnostics::readinessCohort {u"voiceTypingAudioReadinessNextCohort.v1"_s,
                                                                           {}};

// Lets the recorder's thread report without touching the log's unlocked members. It keeps a plain
// reference, so it must not be used after the log is gone; the log owns it.
class JsonFileVoiceTypingDiagnostics::ReadinessRelay final : public VoiceTypingReadinessSink {
public:
    explicit ReadinessRelay(JsonFileVoiceTypingDiagnostics& log) : m_log(log) {}

    void recordAudioReadiness(const QUuid& sessionID, const VoiceTypingAudioReadinessMetrics& metrics) override {
        // Queued on the log's context, which lives on the GUI thread: a call
        // still queued when the log goes is dropped with the context.
        JsonFileVoiceTypingDiagnostics* log = &m_log;
        // The lambda captures copies of the ID and the metrics, since the caller's references may
        // be gone by the time it runs. It captures the log, not the relay.
        QMetaObject::invokeMethod(
            &m_log.m_context, [log, sessionID, metrics] { log->recordAudioReadiness(sessionID, metrics); },
            Qt::QueuedConnection);
    }

private:
    JsonFileVoiceTypingDiagnostics& m_log;
};

// The identity initialiser reads m_services, which works because that member is declared, and so
// initialised, first. Without a receipt the commit and tree become "unavailable" and the dirty
// flag stays empty, which keeps "not known" apart from "clean".
JsonFileVoiceTypingDiagnostics::JsonFileVoiceTypingDiagnostics(Services services,
                                                               const BuildProvenance& provenance)
    : m_services(std::move(services)), m_processLaunchID(QUuid::createUuid()), m_identity([&] {
          const std::optional<BuildProvenanceReceipt> receipt = provenance.loadBundleReceipt();
          return ProcessIdentity {
              sanitizedOrUnknown(m_services.application.version),
              sanitizedOrUnknown(m_services.application.build),
              sanitize(receipt ? receipt->sourceCommit : u"unavailable"_s),
              sanitize(receipt ? receipt->sourceTree : u"unavailable"_s),
              receipt ? receipt->trackedSourceDirty : std::nullopt,
          };
      }()),
      m_relay(std::make_unique<ReadinessRelay>(*this)) {
    loadStoredEvents();
}

// Defined here because the unique_ptr to ReadinessRelay needs the complete class to delete it, and
// the header only declares it.
JsonFileVoiceTypingDiagnostics::~JsonFileVoiceTypingDiagnostics() = default;

VoiceTypingReadinessSink& JsonFileVoiceTypingDiagnostics::readinessSink() { return *m_relay; }

// A missing or unopenable file leaves the log empty without a message; one that opens but cannot
// be parsed is logged. The file itself is not touched here.
void JsonFileVoiceTypingDiagnostics::loadStoredEvents() {
    QFile file(m_services.path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isArray()) {
        logLine(kDiagnosticsLogTag, u"The stored events cannot be read; the log starts empty"_s);
        return;
    }
    const QJsonArray array = document.array();
    // One bad record makes the whole list unreadable, as a strict decoder
    // of the list would; of a good list only the newest records stay.
    const qsizetype first = std::max<qsizetype>(0, array.size() - kMaximumEvents);
    QList<Event> events;
    events.reserve(array.size() - first);
    try {
        // Starts at 0, not at `first`, so that records too old to keep are still decoded and can
        // still reject the list. With ten records over the limit, `first` is 10: records 0 to 9
        // are checked and dropped.
        for (qsizetype i = 0; i < array.size(); ++i) {
            const QJsonValue value = array.at(i);
            if (!value.isObject())
                throw StoredJsonError(u"event"_s, u"expected object"_s);
            Event event = Event::fromJson(value.toObject());
            if (i >= first)
                events.append(std::move(event));
        }
    } catch (const StoredJsonError& error) {
        logLine(kDiagnosticsLogTag, u"The stored events cannot be read (%1); the log starts empty"_s.arg(error.logDetail()));
        return;
    }
    // Reached only when every record decoded, so a failure halfway leaves no partial list behind.
    m_events = std::move(events);
}

void JsonFileVoiceTypingDiagnostics::beginSession(const SessionStart& start) {
    const double now = m_services.clock.monotonicSeconds();
    SessionStart sanitised = start;
    // Cleaned once here, so eventFor can copy these texts into each event as they are.
    for (QString* text : {&sanitised.trigger, &sanitised.tailPolicy, &sanitised.inputMode, &sanitised.backend,
                          &sanitised.model, &sanitised.targetBundleID})
        *text = sanitize(*text);
    const Session session {sanitised, now, now};
    // A second start with the same ID replaces the open session and its times.
    m_sessions.insert(start.sessionID, session);
    Event event = eventFor(session, VoiceTypingStage::record, now, now);
    event.outcome = u"started"_s;
    append(std::move(event));
    schedulePersistence();
}

void JsonFileVoiceTypingDiagnostics::recordStage(const QUuid& sessionID, VoiceTypingStage stage,
                                                 const QString& outcome, const std::optional<QString>& errorCode,
                                                 std::optional<double> at) {
    const auto found = m_sessions.find(sessionID);
    if (found == m_sessions.end())
        return;
    // `at` lets a caller report a stage that happened earlier; without it the stage is dated now.
    const double now = m_services.clock.monotonicSeconds();
    const double t = at.value_or(now);
    Event event = eventFor(*found, stage, t, now);
    event.outcome = sanitize(outcome);
    if (errorCode)
        event.errorCode = sanitize(*errorCode);
    append(std::move(event));
    schedulePersistence();
    // Moved only after the event is built, because eventFor measures the stage from the old value.
    // For a session begun at 100.0, a stage at 100.25 gets 250 ms for both times; the next at
    // 100.75 gets 500 ms for the stage and 750 ms in total.
    found->stageStartedUptime = t;
}

// Leaves stageStartedUptime alone, so a measurement arriving between two stages does not shorten
// the elapsed time of the next one.
void JsonFileVoiceTypingDiagnostics::recordAudioReadiness(const QUuid& sessionID,
                                                          const VoiceTypingAudioReadinessMetrics& metrics) {
    const auto found = m_sessions.constFind(sessionID);
    if (found == m_sessions.cend())
        return;
    const double now = m_services.clock.monotonicSeconds();
    // Taken only after the session was found, so a measurement for an unknown session does not use
    // up the label.
    const QString cohort = consumeReadinessCohort();
    Event event = eventFor(*found, VoiceTypingStage::audioReadiness, now, now);
    event.outcome = metrics.requestToFirstFrameMs ? u"frames_received"_s : u"no_frames"_s;
    event.readinessCohort = sanitize(cohort);
    event.actualInputRoute = sanitize(rawText(metrics.actualInputRoute));
    event.audioStartPath = sanitize(rawText(metrics.startPath));
    event.requestToFirstFrameMs = metrics.requestToFirstFrameMs;
    event.startToFirstFrameMs = metrics.startToFirstFrameMs;
    event.requestToFirstVoiceMs = metrics.requestToFirstVoiceMs;
    event.renderErrorCount = metrics.renderErrorCount;
    event.renderErrorClass = sanitize(rawText(metrics.renderErrorClass));
    event.lastRenderStatus = metrics.lastRenderStatus;
    event.framesReceived = metrics.framesReceived;
    event.peakDbfs = sanitize(metrics.peakDBFSText());
    event.exactZeroSession = metrics.isExactZeroSession();
    event.silenceAlert = sanitize(metrics.silenceAlertCause ? rawText(*metrics.silenceAlertCause) : u"none"_s);
    event.micAuth = sanitize(metrics.microphoneAuthorization);
    event.inputSelection = sanitize(metrics.inputSelection);
    event.inputDevice = sanitize(metrics.inputDeviceCategory);
    event.inputMuted = metrics.inputMuted;
    append(std::move(event));
    schedulePersistence();
}

void JsonFileVoiceTypingDiagnostics::finishSession(const QUuid& sessionID, VoiceTypingStage stage,
                                                   const QString& outcome, const std::optional<QString>& errorCode) {
    const auto found = m_sessions.constFind(sessionID);
    if (found == m_sessions.cend())
        return;
    // A copy, because erasing the entry ends the life of what `found` points to and eventFor still
    // needs it.
    const Session session = *found;
    m_sessions.erase(found);
    const double now = m_services.clock.monotonicSeconds();
    Event event = eventFor(session, stage, now, now);
    event.outcome = sanitize(outcome);
    if (errorCode)
        event.errorCode = sanitize(*errorCode);
    append(std::move(event));
    // The end of a dictation is always on disk.
    m_pendingSave.reset();
    // Writes the whole list, including events that were waiting for the delayed save, which is why
    // that timer could be dropped.
    persistNow();
}

VoiceTypingDiagnostics::Event JsonFileVoiceTypingDiagnostics::eventFor(const Session& session, VoiceTypingStage stage,
                                                                       double t, double now) const {
    const SessionStart& start = session.start;
    Event event;
    // Shifts the wall clock by the event's distance from now: with `now` at 500.0 and `t` at
    // 498.5, the event is dated 1.5 seconds ago.
    event.timestamp = StoredJson::referenceDateSecondsFrom1970(m_services.clock.nowSeconds() + (t - now));
    event.sessionID = start.sessionID;
    event.schemaVersion = kSchemaVersion;
    event.appVersion = m_identity.appVersion;
    event.appBuild = m_identity.appBuild;
    event.sourceCommit = m_identity.sourceCommit;
    event.sourceTree = m_identity.sourceTree;
    event.trackedSourceDirty = m_identity.trackedSourceDirty;
    event.processLaunchID = m_processLaunchID;
    event.modelReadyAtStart = start.modelReadyAtStart;
    event.tailGraceMs = start.tailGraceMs;
    event.tailPolicy = start.tailPolicy;
    event.inputMode = start.inputMode;
    event.trigger = start.trigger;
    event.stage = stage;
    // An event placed before the previous stage gets 0 here, not a negative time.
    event.stageElapsedMs = elapsedMilliseconds(session.stageStartedUptime, t);
    event.totalElapsedMs = elapsedMilliseconds(session.startedUptime, t);
    event.backend = start.backend;
    event.model = start.model;
    event.inputRoute = start.inputRoute;
    event.sampleRateHz = kSampleRateHz;
    event.targetBundleID = start.targetBundleID;
    event.uptimeSeconds = t;
    return event;
}

void JsonFileVoiceTypingDiagnostics::append(Event event) {
    m_events.append(std::move(event));
    // Drops the oldest events from the front, so the list stays in order of arrival.
    if (m_events.size() > kMaximumEvents)
        m_events.remove(0, m_events.size() - kMaximumEvents);
}

void JsonFileVoiceTypingDiagnostics::schedulePersistence() {
    // Replacing the timer restarts the delay: events at 0 and 500 ms lead to one save at 1250 ms.
    m_pendingSave = m_services.timers.singleShot(kSaveDelay, &m_context, [this] {
        m_pendingSave.reset();
        persistNow();
    });
}

// A failed save leaves m_events as it is, so the next save writes the same events again along with
// any new ones.
void JsonFileVoiceTypingDiagnostics::persistNow() {
    QJsonArray array;
    for (const Event& event : std::as_const(m_events))
        array.append(event.toJson());
    const QByteArray bytes = QJsonDocument(array).toJson(QJsonDocument::Compact);
    const QString folder = QFileInfo(m_services.path).path();
    // An existing folder keeps its permissions; they are set only on one created here.
    if (!QFileInfo::exists(folder)) {
        if (!QDir().mkpath(folder)) {
            logLine(kDiagnosticsLogTag, u"Could not save the events: no state folder"_s);
            return;
        }
        // A state folder made here is this user's alone.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    try {
        writeFileDurably(m_services.path, bytes, m_services.files);
    } catch (const DurableWriteError& error) {
        // The previous file stays as it was.
        logLine(kDiagnosticsLogTag, u"Could not save the events: "_s + error.logDetail());
    }
}

// Read by name to tell a label that was never set from a stored one. An unaccepted label is
// removed as well, so it cannot carry over to the next measurement.
QString JsonFileVoiceTypingDiagnostics::consumeReadinessCohort() {
    const std::optional<QString> stored = m_services.settings.stringValue(readinessCohort.name);
    if (!stored)
        return u"unlabelled"_s;
    // The label applies to one measurement only.
    m_services.settings.remove(readinessCohort.name);
    return isAcceptedCohort(*stored) ? *stored : u"unlabelled"_s;
}
