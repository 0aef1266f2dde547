#pragma once

#include <QHashFunctions>
#include <QJsonObject>
#include <QString>
#include <QStringView>
#include <QUuid>

#include <cstddef>
#include <optional>

struct ASRRouteReceipt;

// One speaker identification run of a note: what was asked, with which
// settings, build, model and input, on which machine, how it ended and
// whether its result was stored. Holds no transcript text, speaker names or
// paths. Times are seconds since 1970.
struct DiarizationRunReceipt {
    enum class Mode { automatic, exactCount };
    enum class Terminal { inProgress, complete, failed, cancelled, interrupted };
    enum class FailureReason { noSpeakers, persistenceFailed, inferenceFailed, cancelled, processInterrupted };

    static constexpr QStringView kSchemaVersion = u"murmurscribe.diarization-run.v1";

    QString schemaVersion;
    QUuid operationID;
    quint64 generation = 0;
    double createdAt = 0;
    std::optional<double> completedAt;
    // The note's source type raw text.
    QString sourceType;
    Mode mode = Mode::automatic;
    std::optional<qint64> requestedSpeakerCount;
    double clusteringThreshold = 0;
    double minimumSegmentDurationSeconds = 0;
    QString appVersion;
    QString appBuild;
    std::optional<QString> sourceCommit;
    std::optional<QString> sourceTree;
    std::optional<QString> speechToolkitRevision;
    std::optional<QString> modelManifestSHA256;
    std::optional<QString> asrBackend;
    std::optional<QString> asrModel;
    std::optional<QString> requestedLanguage;
    std::optional<QString> effectiveLanguage;
    std::optional<QString> detectedLanguage;
    std::optional<double> inputCoverageRatio;
    std::optional<QString> normalizedInputSHA256;
    std::optional<double> inputDurationSeconds;
    std::optional<quint64> inputByteCount;
    QString runtimeArchitecture;
    QString operatingSystemVersion;
    quint64 physicalMemoryBytes = 0;
    std::optional<qint64> rawClusterCount;
    bool refinementAttempted = false;
    qint64 refinementCheckedCount = 0;
    qint64 refinementFlipCount = 0;
    bool refinementFailure = false;
    std::optional<double> refinementInputCoverageRatio;
    std::optional<QString> refinementNormalizedInputSHA256;
    std::optional<qint64> finalSpeakerCount;
    std::optional<qint64> finalTurnCount;
    std::optional<double> wallDurationSeconds;
    Terminal terminal = Terminal::inProgress;
    std::optional<FailureReason> failureReason;
    std::optional<quint64> resultGeneration;
    bool resultPersisted = false;
    std::optional<QString> engine;
    std::optional<QString> modelArchive;
    std::optional<QString> computeUnits;
    std::optional<double> feedBlockSeconds;
    std::optional<QString> speakerCountMethod;
    // "auto", "unchanged", "revealed" or "merged".
    std::optional<QString> speakerCountOutcome;

    bool operator==(const DiarizationRunReceipt&) const = default;

    // What the speaker identification knows as a run starts.
    struct StartInputs {
        QUuid operationID;
        quint64 generation = 1;
        double createdAt = 0;
        QString sourceType;
        std::optional<qint64> requestedSpeakerCount;
        // Absent values are recorded as "unavailable".
        std::optional<QString> appVersion;
        std::optional<QString> appBuild;
        std::optional<QString> sourceCommit;
        std::optional<QString> sourceTree;
        std::optional<QString> speechToolkitRevision;
        std::optional<QString> modelManifestSHA256;
        // The note's route receipt and its import's owned-copy digest, which
        // stands in when the route receipt has no input digest.
        const ASRRouteReceipt* routeReceipt = nullptr;
        std::optional<QString> ownedMediaSHA256;
        std::optional<double> inputDurationSeconds;
        std::optional<quint64> inputByteCount;
        QString runtimeArchitecture;
        QString operatingSystemVersion;
        quint64 physicalMemoryBytes = 0;
        std::optional<QString> modelArchive;
        // The diarizer's engine facts; the defaults are the streaming
        // diarizer's. The count method is recorded for a requested count only.
        QString engine = QStringLiteral("nemotron3");
        QString computeUnits = QStringLiteral("all");
        std::optional<double> feedBlockSeconds = 30.0;
        double clusteringThreshold = 0.5;
        // The diarizers take a single-precision value; recorded widened.
        double minimumSegmentDurationSeconds = static_cast<double>(0.2f);
        QString speakerCountMethod = QStringLiteral("activity");
    };

    static DiarizationRunReceipt atRunStart(const StartInputs& inputs);

    // One more than the larger generation of the note's stored receipts; 1
    // when it has none.
    static quint64 nextGeneration(const std::optional<DiarizationRunReceipt>& run,
                                  const std::optional<DiarizationRunReceipt>& lastAttempt);

    // Complete, persisted, and its result generation is this run's.
    bool isValidStoredResult() const;

    // The ends of a run; each sets the completion time and the wall duration
    // (never below 0).
    void markNoSpeakers(double now);
    void markSucceeded(qint64 speakerCount, double now);
    void markStopped(bool wasCancelled, double now);
    void markInterrupted(double now);

    QJsonObject toJson() const;
    // Throws StoredJsonError when a required key is missing or a value has
    // the wrong type, range or an unknown raw text.
    static DiarizationRunReceipt fromJson(const QJsonObject& object);
};

QString diarizationModeRawText(DiarizationRunReceipt::Mode mode);
std::optional<DiarizationRunReceipt::Mode> diarizationModeFromRaw(QStringView raw);
QString diarizationTerminalRawText(DiarizationRunReceipt::Terminal terminal);
std::optional<DiarizationRunReceipt::Terminal> diarizationTerminalFromRaw(QStringView raw);
QString diarizationFailureReasonRawText(DiarizationRunReceipt::FailureReason reason);
std::optional<DiarizationRunReceipt::FailureReason> diarizationFailureReasonFromRaw(QStringView raw);

// Brings a note's two stored receipts in line as the note is read: a run
// receipt that is not a valid stored result leaves the run slot (and becomes
// the last attempt when there is none), and a last attempt still in progress
// was cut short by the process ending.
void reconcileStoredDiarizationReceipts(std::optional<DiarizationRunReceipt>& run,
                                        std::optional<DiarizationRunReceipt>& lastAttempt, double now);

inline std::size_t qHash(DiarizationRunReceipt::Mode mode, std::size_t seed = 0) noexcept {
    return ::qHash(static_cast<int>(mode), seed);
}
inline std::size_t qHash(DiarizationRunReceipt::Terminal terminal, std::size_t seed = 0) noexcept {
    return ::qHash(static_cast<int>(terminal), seed);
}
inline std::size_t qHash(DiarizationRunReceipt::FailureReason reason, std::size_t seed = 0) noexcept {
    return ::qHash(static_cast<int>(reason), seed);
}
