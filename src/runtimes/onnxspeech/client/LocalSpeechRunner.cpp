/*
 * Gives each speech model a helper process of its own and transcribes by one request and one
 * answer. Both public loads go through load(), which differs only in frame kind, options payload
 * and engine label, and the resulting model owns the process from then on. A transcription sends
 * its samples in a single frame, so their size is checked first, and each outcome other than a
 * readable result leaves as a SpeechRunnerFailure.
 */
#include "runtimes/onnxspeech/client/LocalSpeechRunner.h"

#include "core/Log.h"
#include "runtimes/onnxspeech/client/SpeechRunnerCalls.h"
#include "runtimes/onnxspeech/client/SpeechRunnerProcess.h"

#include <QCoreApplication>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QStringView kTag = u"SpeechRunner";
using Kind = SpeechRunnerFailure::Kind;
using Outcome = SpeechRunnerProcess::Outcome;

class RunnerSpeechModel final : public LoadedSpeechModel {
public:
    RunnerSpeechModel(std::unique_ptr<SpeechRunnerProcess> process, SpeechRunnerBounds bounds,
                      QString engine)
        : m_process(std::move(process)), m_bounds(bounds), m_engine(std::move(engine)) {}

    ~RunnerSpeechModel() override {
        // Kept for the log line, which is written after the process object has been destroyed.
        const pid_t pid = m_process->pid();
        m_process.reset();
        logLine(kTag, u"unloaded engine=%1 pid=%2"_s.arg(m_engine).arg(pid));
    }

    OnnxSpeechResult transcribe(std::span<const float> samples) override {
        // Checked before anything is sent, so the runner never sees the oversized request. The
        // kind transcriptionFailed tells callers that the model need not be loaded again.
        if (samples.size_bytes() > kSpeechRunnerMaxPayloadBytes)
            failSpeechRunnerCall(Kind::transcriptionFailed, u"input_rejected"_s,
                                 u"%1 samples are more than the runner takes at once"_s.arg(samples.size()),
                                 u"transcription", m_engine, speechRunnerFacts(*m_process));
        // The bound grows with the audio: 60 seconds under the defaults get 5 minutes plus 60 * 20
        // seconds, 25 minutes in all.
        const std::chrono::milliseconds bound = speechRunnerCallBound(m_bounds, qint64(samples.size()));
        const SpeechRunnerProcess::Exchange answer =
            m_process->exchange(SpeechRunnerFrameKind::transcribe, samplesPayload(samples), bound);
        switch (answer.outcome) {
        case Outcome::answered:
            // Only a result that can be read returns, and a failed frame throws the runner's own
            // code. A result with an unreadable payload passes through both branches to the kill,
            // just like a frame of another kind.
            if (answer.header.kind == SpeechRunnerFrameKind::result) {
                if (std::optional<OnnxSpeechResult> result = speechResultFromPayload(answer.payload))
                    return *std::move(result);
            } else if (answer.header.kind == SpeechRunnerFrameKind::failed) {
                const SpeechRunnerFailedAnswer failed = speechRunnerFailedAnswer(answer.payload);
                failSpeechRunnerCall(Kind::transcriptionFailed, failed.code, failed.detail, u"transcription",
                                     m_engine, speechRunnerFacts(*m_process));
            }
            // Out of step with the runner: nothing it says can be trusted now.
            m_process->kill();
            failSpeechRunnerCall(Kind::runnerDied, u"runner_answer_unreadable"_s,
                                 u"the runner answered out of turn"_s, u"transcription", m_engine,
                                 speechRunnerFacts(*m_process));
        case Outcome::ended:
        case Outcome::unreadable:
        // The exchange above is given no stop descriptor, so a stop is no cancellation here and
        // counts as a lost runner.
        case Outcome::stopped:
            failSpeechRunnerCall(Kind::runnerDied, u"runner_died"_s, u"the runner ended during the transcription"_s,
                                 u"transcription", m_engine, speechRunnerFacts(*m_process));
        case Outcome::timedOut:
            failSpeechRunnerCall(Kind::timedOut, u"runner_timed_out"_s,
                                 u"no answer within %1 ms; the runner was killed"_s.arg(bound.count()),
                                 u"transcription", m_engine, speechRunnerFacts(*m_process));
        }
        // Each case above returns or throws; this line covers an outcome value outside the
        // enumerators, so that the function cannot end without a result.
        failSpeechRunnerCall(Kind::runnerDied, u"runner_died"_s, u"the runner's answer was lost"_s, u"transcription",
                             m_engine, speechRunnerFacts(*m_process));
    }

private:
    std::unique_ptr<SpeechRunnerProcess> m_process;
    SpeechRunnerBounds m_bounds;
    QString m_engine;
};

}  // namespace

LocalSpeechRunner::LocalSpeechRunner(QString runnerProgram, SpeechRunnerBounds bounds)
    : m_program(std::move(runnerProgram)), m_bounds(bounds) {}

QString LocalSpeechRunner::defaultRunnerProgram() {
    // Needs the QCoreApplication object to exist. As the constructor's default argument it is
    // evaluated at each construction that names no program, so such a runner must be made after
    // the application object.
    return QCoreApplication::applicationDirPath() + u"/murmurscribe-speech-runner"_s;
}

std::unique_ptr<LoadedSpeechModel> LocalSpeechRunner::loadSenseVoice(const SenseVoiceOnnxOptions& options) {
    return load(SpeechRunnerFrameKind::loadSenseVoice, senseVoiceOptionsPayload(options), u"SenseVoice");
}

std::unique_ptr<LoadedSpeechModel> LocalSpeechRunner::loadQwen3Asr(const Qwen3AsrOnnxOptions& options) {
    return load(SpeechRunnerFrameKind::loadQwen3Asr, qwen3AsrOptionsPayload(options), u"Qwen3-ASR");
}

std::unique_ptr<LoadedSpeechModel> LocalSpeechRunner::load(SpeechRunnerFrameKind kind, const QByteArray& options,
                                                           QStringView engine) {
    // The process is started and loaded before the model exists, so a failed load leaves no model
    // behind. The label is copied into a QString, as the model outlives this call's view.
    return std::make_unique<RunnerSpeechModel>(startSpeechRunnerWithModel(m_program, m_bounds, kind, options, engine),
                                               m_bounds, engine.toString());
}
