#pragma once

#include "core/Error.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class AnalyzerInputStream;

// The audio format an analyser reads.
struct SpeechAudioFormat {
    enum class SampleType { float32, int16 };
    SampleType sampleType = SampleType::int16;
    double sampleRate = 16'000;
    int channels = 1;

    bool operator==(const SpeechAudioFormat&) const = default;
};

// How the transcriber module of an analyser is set up.
struct SpeechTranscriberOptions {
    QString localeIdentifier;
    // The standard transcription preset, used to load and check the model
    // (prewarm, probe); the three flags below are then ignored.
    bool transcriptionPreset = false;
    // Partial results that later results replace.
    bool volatileResults = false;
    // Every result carries the audio time range it covers.
    bool audioTimeRange = false;

    bool operator==(const SpeechTranscriberOptions&) const = default;
};

enum class SpeechAnalyzerPriority { userInitiated };
// `lingering`: the loaded model stays loaded a while after the analyser ends,
// so the next analyser for the same locale starts without loading it.
enum class SpeechModelRetention { whileInUse, lingering };

struct SpeechAnalyzerOptions {
    SpeechAnalyzerPriority priority = SpeechAnalyzerPriority::userInitiated;
    SpeechModelRetention modelRetention = SpeechModelRetention::lingering;

    bool operator==(const SpeechAnalyzerOptions&) const = default;
};

// One result of the transcriber: a partial (volatile) text, or a final one
// for a stretch of audio. Times are seconds from the start of the audio the
// analyser was given.
struct SpeechTranscriberResult {
    QString text;
    bool isFinal = false;
    double rangeStart = 0;
    double rangeDuration = 0;

    bool operator==(const SpeechTranscriberResult&) const = default;
};

// One buffer of audio for a streaming analyser, in its chosen format: the
// samples of that format's type are filled, the other list is empty.
struct AnalyzerInput {
    std::vector<float> floatSamples;
    std::vector<qint16> int16Samples;
};

// A failure of the analyser or its model, as a system error: a domain and a
// code beside the description.
class SpeechAnalyzerError final : public Error {
public:
    static constexpr QStringView kDomain = u"Murmurscribe.SpeechAnalyzer";
    enum class Code {
        // The model of the locale could not be loaded (missing or damaged).
        modelLoadFailed = 1,
        // The decoder failed on audio.
        decodingFailed = 2,
        // The format asked for is not one the analyser reads.
        unsupportedFormat = 3,
        // The audio file could not be read to its end.
        audioReadFailed = 4,
    };

    SpeechAnalyzerError(Code code, QString description);
    Code speechCode() const noexcept { return m_speechCode; }
    // The error's description as the system words it (holds no path).
    const QString& description() const noexcept { return userText(); }
    QString errorDomain() const override;
    qint64 domainCode() const override { return static_cast<qint64>(m_speechCode); }

private:
    Code m_speechCode;
};

// An audio file opened for an analyser to read.
class SpeechAudioFile {
public:
    virtual ~SpeechAudioFile() = default;
    // The format the analyser reads the file in (the file's own rate and
    // channels, float samples).
    virtual SpeechAudioFormat processingFormat() const = 0;
};

// One analyser with one transcriber module. Created, prepared, started once
// (on a file or on an input stream), then read result by result. Its
// decoding runs on a thread of its own; every method is called from the
// thread that created it.
class SpeechAnalyzer {
public:
    virtual ~SpeechAnalyzer() = default;

    // The format the analyser reads best; `considering` is the format the
    // caller would deliver. None when the transcriber offers none.
    virtual std::optional<SpeechAudioFormat> bestAvailableAudioFormat(
        std::optional<SpeechAudioFormat> considering) = 0;
    // Loads the model for the format; a cancel ends the wait at once.
    // Throws SpeechAnalyzerError.
    virtual QCoro::Task<> prepareToAnalyze(std::optional<SpeechAudioFormat> format) = 0;
    // Reads the whole file and finishes by itself at its end.
    virtual void start(std::unique_ptr<SpeechAudioFile> file) = 0;
    // Reads the stream until it ends or the analyser is stopped.
    virtual void start(std::shared_ptr<AnalyzerInputStream> input) = 0;
    // The next result in order; none once the analyser has finished. Throws
    // SpeechAnalyzerError when decoding failed.
    virtual QCoro::Task<std::optional<SpeechTranscriberResult>> nextResult() = 0;
    // Finishes everything the input stream has given once it has ended; the
    // last results follow. Throws SpeechAnalyzerError.
    virtual QCoro::Task<> finalizeAndFinishThroughEndOfInput() = 0;
    // Stops at once; the results end after those already delivered. Any
    // number of times, never fails.
    virtual void cancelAndFinishNow() = 0;
};

// Makes analysers and opens their audio files.
class SpeechAnalyzers {
public:
    virtual ~SpeechAnalyzers() = default;
    // Blocking (decoder set-up); call from a worker thread. Throws
    // SpeechAnalyzerError (audioReadFailed) with the reader's description.
    virtual std::unique_ptr<SpeechAudioFile> openAudioFile(const QString& path) = 0;
    // Cheap: the model is loaded by prepareToAnalyze.
    virtual std::unique_ptr<SpeechAnalyzer> create(const SpeechTranscriberOptions& transcriber,
                                                   const SpeechAnalyzerOptions& options) = 0;
};
