#pragma once

#include "recognition/applespeech/AppleSpeechGenerationClaims.h"
#include "recognition/applespeech/AppleSpeechLiveSession.h"
#include "recognition/applespeech/AppleSpeechStatusBypass.h"
#include "recognition/applespeech/AppleSpeechTranscriptionResult.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

class AppleSpeechMeetingLiveInputStatus;
class AudioFileWriters;
class FileOps;
class OsFeatures;
class SpeechAnalyzer;
class SpeechAnalyzers;
class SystemSpeechLocales;
class TemporaryFolders;

// The one engine through which the program uses the system speech analyser:
// file runs, live dictation sessions, meeting chunks and meeting streams,
// and the prewarm and probe of a locale's model. One file run or live
// session owns the engine at a time, under its caller's generation; a newer
// one stops the older, and a generation cancelled before its run became
// active is remembered so that run ends as stale. Meeting streams run beside
// that, under their own generations.
//
// Lives on the GUI thread, where every operation runs; the operations are
// coroutines that interleave at their waits (a cancel gets through while a
// run awaits its results), so each run re-checks the active generation
// after its waits. Decoding runs on the analysers' own threads.
class AppleSpeechTranscriberEngine final : public QObject {
    Q_OBJECT

public:
    struct Services {
        const OsFeatures& os;
        SystemSpeechLocales& locales;
        SpeechAnalyzers& analyzers;
        // The private temporary folder for meeting chunk files.
        TemporaryFolders& temporaryFolders;
        AudioFileWriters& audioFileWriters;
        FileOps& files;
        // The process's shared instance when null.
        AppleSpeechMeetingLiveInputStatus* meetingInputStatus = nullptr;
    };

    // Any thread.
    using VolatileTextCallback = std::function<void(const QString&)>;
    using ActivityCallback = std::function<void()>;
    using UpdateCallback = AppleSpeechLiveSession::UpdateCallback;
    using SampleHandler = AppleSpeechLiveSession::SampleHandler;

    static constexpr QStringView kProbeErrorDomain = u"Murmurscribe.AppleSpeech";
    static constexpr QStringView kMeetingChunkFolder = u"Murmurscribe-AppleSpeechMeeting";

    explicit AppleSpeechTranscriberEngine(Services services, QObject* parent = nullptr);
    ~AppleSpeechTranscriberEngine() override;

    // Loads the locale's model so that it stays loaded for the next run; does
    // nothing while a run owns the engine. Throws AppleSpeechTranscriptionError.
    QCoro::Task<> prewarm(QString localeIdentifier);
    // Checks that a transcriber can be made for the locale and looks at the
    // installed locales, without loading its model; refused while a run owns
    // the engine. Throws AppleSpeechTranscriptionError.
    QCoro::Task<> prepareLocale(QString localeIdentifier);
    // Whether an analyser can be prepared; never throws.
    QCoro::Task<AppleSpeechAnalyzerProbeResult> probeAnalyzer(QString localeIdentifier);
    QCoro::Task<> cancelActiveSession();
    QCoro::Task<> cancelGeneration(QUuid generation);

    // Throws AppleSpeechTranscriptionError only. A stop requested by the
    // time the run became active ends it as `cancelled` before the analyser
    // is prepared; a later one is heard only through `cancelGeneration` and
    // `cancelActiveSession`.
    QCoro::Task<AppleSpeechTranscriptionResult> transcribeFile(QString path, QString localeIdentifier,
                                                               QUuid generation, bool reportVolatileResults,
                                                               VolatileTextCallback onVolatileText = {},
                                                               ActivityCallback onActivity = {},
                                                               std::stop_token stop = {});

    // Throws AppleSpeechTranscriptionError, or the analyser's error when it
    // cannot be prepared.
    QCoro::Task<SampleHandler> startLiveSession(QString localeIdentifier, QUuid generation, UpdateCallback onUpdate);
    QCoro::Task<AppleSpeechTranscriptionResult> finishLiveSession(QUuid generation);

    // The stop as transcribeFile's.
    QCoro::Task<AppleSpeechTranscriptionResult> transcribeMeetingChunk(std::vector<float> samples, double sampleRate,
                                                                       QString localeIdentifier, QUuid generation,
                                                                       std::stop_token stop = {});
    QCoro::Task<SampleHandler> startMeetingStream(QString localeIdentifier, QUuid generation, UpdateCallback onUpdate);
    // A stream whose input fell behind (its failure is in the live input
    // status) still finishes with what its analyser took before.
    QCoro::Task<AppleSpeechTranscriptionResult> finishMeetingStream(QUuid generation);
    QCoro::Task<> cancelMeetingStream(QUuid generation);

    const std::optional<QUuid>& activeGeneration() const noexcept { return m_activeGeneration; }
    const AppleSpeechGenerationClaims& generationClaims() const noexcept { return m_generationClaims; }
    bool hasActiveLiveSession() const noexcept { return m_activeLiveSession != nullptr; }
    bool hasMeetingStream(const QUuid& generation) const { return m_meetingLiveSessions.contains(generation); }
    // How many blocks a meeting stream's analyser has taken from its input,
    // also while its finish runs; none for a stream it does not hold.
    std::optional<qint64> meetingStreamInputTaken(const QUuid& generation) const;
    AppleSpeechMeetingLiveInputStatus& meetingInputStatus() const noexcept { return m_meetingInputStatus; }

private:
    using Cancellation = std::function<QCoro::Task<>()>;

    bool ownsEngine(const QUuid& generation) const { return m_activeGeneration == generation; }
    void clearActive();
    // Stops whatever became active meanwhile, then consumes a claim:
    // true when the generation was abandoned.
    QCoro::Task<bool> claimEngine(QUuid generation);
    QCoro::Task<std::shared_ptr<SpeechAnalyzer>> preparedPresetAnalyzer(QString resolvedIdentifier,
                                                                         std::exception_ptr* preparationError);
    static QCoro::Task<> stopAnalyzer(std::shared_ptr<SpeechAnalyzer> analyzer);
    static QCoro::Task<> cancelSession(std::shared_ptr<AppleSpeechLiveSession> session);
    static QCoro::Task<QList<AppleSpeechSegment>> collectFileResults(std::shared_ptr<SpeechAnalyzer> analyzer,
                                                                     VolatileTextCallback onVolatileText,
                                                                     ActivityCallback onActivity,
                                                                     std::shared_ptr<std::atomic<bool>> cancelled);

    Services m_services;
    AppleSpeechMeetingLiveInputStatus& m_meetingInputStatus;
    std::optional<QUuid> m_activeGeneration;
    AppleSpeechGenerationClaims m_generationClaims;
    Cancellation m_activeCancellation;
    std::shared_ptr<AppleSpeechLiveSession> m_activeLiveSession;
    QHash<QUuid, std::shared_ptr<AppleSpeechLiveSession>> m_meetingLiveSessions;
    // Streams still being set up, each with the flag its cancel sets.
    QMultiHash<QUuid, std::shared_ptr<bool>> m_startingMeetingStreams;
};
