#pragma once

#include "recognition/applespeech/AppleSpeechLiveSampleSink.h"
#include "recognition/applespeech/AppleSpeechLiveTranscriptionUpdate.h"
#include "recognition/applespeech/AppleSpeechTranscriptionResult.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <span>

class SpeechAnalyzer;
class SpeechAnalyzers;
class SystemSpeechLocales;

// One live analysis: microphone (or meeting track) samples go in through
// the sample handler from the audio thread, partial and final text comes
// out through the update callback, and finish() gives the final segments.
// Its operations run on the GUI thread and may interleave at their waits;
// its collector reads the analyser's results and awaits each update.
class AppleSpeechLiveSession : public std::enable_shared_from_this<AppleSpeechLiveSession> {
public:
    using UpdateCallback = std::function<QCoro::Task<>(AppleSpeechLiveTranscriptionUpdate)>;
    using InputFailureCallback = AppleSpeechLiveSampleSink::InputFailureCallback;
    // Takes 16 kHz mono float samples; any thread, never blocks.
    using SampleHandler = std::function<void(std::span<const float>)>;

    struct Services {
        SystemSpeechLocales& locales;
        SpeechAnalyzers& analyzers;
    };

    struct Finished {
        QList<AppleSpeechSegment> segments;
        QString resolvedLocaleIdentifier;
    };

    // Throws AppleSpeechTranscriptionError, or the analyser's own error when
    // it cannot be prepared.
    static QCoro::Task<std::shared_ptr<AppleSpeechLiveSession>> make(Services services, QString localeIdentifier,
                                                                      UpdateCallback onUpdate,
                                                                      InputFailureCallback onInputFailure = {});
    ~AppleSpeechLiveSession();

    SampleHandler sampleHandler() const;
    const QString& resolvedLocaleIdentifier() const noexcept { return m_resolvedLocaleIdentifier; }
    bool isFinished() const noexcept { return m_isFinished; }
    // The blocks the analyser has taken from its input so far.
    std::size_t inputTaken() const { return m_sink ? m_sink->takenBlocks() : 0; }

    // Ends the input and lets the analyser finish what it was given. Throws
    // staleSession when already finished or cancelled, transcriptionFailed
    // with the code of a recorded input failure, or the analyser's error.
    // With `keepsWhatItHeard`, an input that failed is not a failure of the
    // finish: the analyser still finishes the audio it took before, and its
    // segments are the result (a meeting track whose later audio another
    // route transcribes). The analyser's own error still fails it.
    QCoro::Task<Finished> finish(bool keepsWhatItHeard = false);
    // Stops everything at once; never fails.
    QCoro::Task<> cancel();

    AppleSpeechLiveSession(QString resolvedLocaleIdentifier, std::shared_ptr<SpeechAnalyzer> analyzer,
                           std::shared_ptr<AppleSpeechLiveSampleSink> sink);

private:
    static QCoro::Task<QList<AppleSpeechSegment>> collect(std::shared_ptr<SpeechAnalyzer> analyzer,
                                                          UpdateCallback onUpdate,
                                                          std::shared_ptr<std::atomic<bool>> cancelled);
    void stopCollecting();

    QString m_resolvedLocaleIdentifier;
    std::shared_ptr<SpeechAnalyzer> m_analyzer;
    std::shared_ptr<AppleSpeechLiveSampleSink> m_sink;
    std::shared_ptr<std::atomic<bool>> m_collectorCancelled = std::make_shared<std::atomic<bool>>(false);
    std::optional<QCoro::Task<QList<AppleSpeechSegment>>> m_collector;
    bool m_isFinished = false;
};
