/*
 * Stands in for the factory of speech analysers: create() moves the next script from a queue into
 * a shared state and returns a run that works on that state. The test reaches the same state
 * through `analyzers`, even after the run is destroyed, to read what was recorded and to open the
 * gates. A script must be queued before the create() call it is meant for; with the queue empty, a
 * run gets the default script, which yields no results and no error. Opened files carry a format
 * but no audio.
 */
#pragma once

#include "core/OneShotResult.h"
#include "platform/speech/AnalyzerInputStream.h"
#include "platform/speech/SpeechAnalyzer.h"

#include <QObject>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Analysers that answer what each run's script says, in creation order, and
// record what they were asked. A held run delivers its results only after
// the test releases it, so tests can act while a run awaits its results.
class FakeSpeechAnalyzers final : public SpeechAnalyzers {
public:
    struct Script {
        std::vector<SpeechTranscriberResult> results;
        // Thrown after the hold, if there is one, and before the run is marked prepared.
        std::optional<SpeechAnalyzerError> prepareError;
        // Thrown by the read after the last result.
        std::optional<SpeechAnalyzerError> resultError;
        // Answered whatever format the caller asked to have considered; the question itself is
        // kept in consideredFormat.
        std::optional<SpeechAudioFormat> bestFormat = SpeechAudioFormat{};
        // Results wait for release(); preparation waits for releasePrepare().
        bool holdResults = false;
        bool holdPrepare = false;
        // A streaming analyser that never reads its input.
        bool readsInput = true;
    };

    // What one analyser was asked, and the test's handles on it.
    struct Analyzer {
        SpeechTranscriberOptions transcriber;
        SpeechAnalyzerOptions options;
        Script script;
        // Empty both before the question is asked and when it was asked without a format.
        std::optional<SpeechAudioFormat> consideredFormat;
        // Recorded before the hold and the scripted error, so it can be set although preparation
        // failed; `prepared` tells whether it succeeded.
        std::optional<SpeechAudioFormat> preparedFormat;
        bool prepared = false;
        bool startedOnFile = false;
        bool startedOnStream = false;
        bool finalized = false;
        // Counts repeated cancels too; a value above 0 makes the following reads end without a
        // result.
        int cancelCount = 0;
        std::shared_ptr<AnalyzerInputStream> input;
        // Filled when a result is read or the input is finished, not at the moment a buffer is put
        // on the stream.
        std::vector<AnalyzerInput> received;

        void release() { resultGate->resolve(); }
        void releasePrepare() { prepareGate->resolve(); }
        // Reads only while something is pending, so an empty stream is left at once instead of
        // being waited on. With readsInput off the buffers stay on the stream.
        void drainInput() {
            if (!input || !script.readsInput)
                return;
            while (input->pendingCount() > 0) {
                std::optional<AnalyzerInput> buffer = input->next({});
                if (!buffer)
                    break;
                received.push_back(std::move(*buffer));
            }
        }
        // Index of the next scripted result, counting skipped partial ones: after one skipped
        // partial and one returned final it is 2.
        std::size_t delivered = 0;
        std::shared_ptr<OneShotResult<void>> resultGate = std::make_shared<OneShotResult<void>>();
        std::shared_ptr<OneShotResult<void>> prepareGate = std::make_shared<OneShotResult<void>>();
    };

    std::unique_ptr<SpeechAudioFile> openAudioFile(const QString& path) override {
        // Recorded before the callback and the scripted error, so an opening that fails is listed
        // as well.
        openedFiles.append(path);
        if (whenOpening)
            whenOpening(path);
        if (openError)
            throw *openError;
        return std::make_unique<File>(fileFormat);
    }

    std::unique_ptr<SpeechAnalyzer> create(const SpeechTranscriberOptions& transcriber,
                                           const SpeechAnalyzerOptions& options) override {
        auto state = std::make_shared<Analyzer>();
        state->transcriber = transcriber;
        state->options = options;
        // Each analyser uses up one script: with two queued, the third create() falls back to the
        // default.
        if (!scripts.empty()) {
            state->script = std::move(scripts.front());
            scripts.pop_front();
        }
        analyzers.push_back(state);
        return std::make_unique<Run>(state);
    }

    std::deque<Script> scripts;
    std::optional<SpeechAnalyzerError> openError;
    SpeechAudioFormat fileFormat{SpeechAudioFormat::SampleType::float32, 44'100, 2};
    QStringList openedFiles;
    // Called with each path as it is opened.
    std::function<void(const QString&)> whenOpening;
    std::vector<std::shared_ptr<Analyzer>> analyzers;

private:
    class File final : public SpeechAudioFile {
    public:
        explicit File(SpeechAudioFormat format) : m_format(format) {}
        SpeechAudioFormat processingFormat() const override { return m_format; }

    private:
        SpeechAudioFormat m_format;
    };

    class Run final : public SpeechAnalyzer {
    public:
        explicit Run(std::shared_ptr<Analyzer> state) : m_state(std::move(state)) {}

        std::optional<SpeechAudioFormat> bestAvailableAudioFormat(std::optional<SpeechAudioFormat> considering) override {
            m_state->consideredFormat = considering;
            return m_state->script.bestFormat;
        }
        QCoro::Task<> prepareToAnalyze(std::optional<SpeechAudioFormat> format) override;
        // The file is destroyed on return, since results come from the script and not from audio.
        void start(std::unique_ptr<SpeechAudioFile>) override { m_state->startedOnFile = true; }
        void start(std::shared_ptr<AnalyzerInputStream> input) override {
            m_state->startedOnStream = true;
            m_state->input = std::move(input);
        }
        QCoro::Task<std::optional<SpeechTranscriberResult>> nextResult() override;
        QCoro::Task<> finalizeAndFinishThroughEndOfInput() override;
        void cancelAndFinishNow() override {
            // The count is raised before the gates open, so a held read sees the cancel when it
            // resumes and ends without a result. A held preparation resumes too, but does not look
            // at the count: it still throws its scripted error or ends as prepared.
            ++m_state->cancelCount;
            if (m_state->input)
                m_state->input->terminate();
            m_state->resultGate->resolve();
            m_state->prepareGate->resolve();
        }

    private:
        std::shared_ptr<Analyzer> m_state;
    };
};
