#include "runtimes/onnxspeech/client/LocalSpeechRunner.h"

#include "core/ErrnoName.h"
#include "core/Log.h"
#include "runtimes/onnxspeech/client/SpeechRunnerFailures.h"
#include "runtimes/onnxspeech/client/SpeechRunnerProcess.h"

#include <QCoreApplication>

#include <cstring>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QStringView kTag = u"SpeechRunner";
constexpr int kSampleRate = 16000;
using Kind = SpeechRunnerFailure::Kind;
using Outcome = SpeechRunnerProcess::Outcome;

// How the runner ended and what it wrote on stderr, by counts only.
QString runnerFacts(const SpeechRunnerProcess& process) {
    QString facts = u"pid=%1"_s.arg(process.pid());
    if (process.hasEnded()) {
        const SpeechRunnerProcess::End end = process.end();
        if (end.signalled) {
            const char* name = ::sigabbrev_np(end.code);
            facts += u" signal=SIG%1"_s.arg(name ? QString::fromLatin1(name) : QString::number(end.code));
        } else {
            facts += u" exit=%1"_s.arg(end.code);
        }
    }
    return facts + u" stderrBytes=%1 stderrLines=%2"_s.arg(process.stderrBytes()).arg(process.stderrLines());
}

[[noreturn]] void fail(Kind kind, const QString& code, const QString& detail, QStringView step,
                       QStringView engine, const QString& facts) {
    logLine(kTag, u"%1 failed engine=%2 kind=%3 code=%4%5 detail=%6"_s.arg(
                      step, engine, speechRunnerFailureKindName(kind), code,
                      facts.isEmpty() ? QString() : u' ' + facts, detail));
    throw speechRunnerFailure(kind, code, detail);
}

// The runner's own failure answer; one it cannot even say is unreadable.
SpeechRunnerFailedAnswer failedAnswer(const QByteArray& payload) {
    return failedAnswerFromPayload(payload).value_or(
        SpeechRunnerFailedAnswer{u"runner_answer_unreadable"_s, u"the runner's failure could not be read"_s});
}

class RunnerSpeechModel final : public LoadedSpeechModel {
public:
    RunnerSpeechModel(std::unique_ptr<SpeechRunnerProcess> process, SpeechRunnerBounds bounds,
                      QString engine)
        : m_process(std::move(process)), m_bounds(bounds), m_engine(std::move(engine)) {}

    ~RunnerSpeechModel() override {
        const pid_t pid = m_process->pid();
        m_process.reset();
        logLine(kTag, u"unloaded engine=%1 pid=%2"_s.arg(m_engine).arg(pid));
    }

    OnnxSpeechResult transcribe(std::span<const float> samples) override {
        if (samples.size_bytes() > kSpeechRunnerMaxPayloadBytes)
            fail(Kind::transcriptionFailed, u"input_rejected"_s,
                 u"%1 samples are more than the runner takes at once"_s.arg(samples.size()), u"transcription",
                 m_engine, runnerFacts(*m_process));
        const auto audio = std::chrono::milliseconds(qint64(samples.size()) * 1000 / kSampleRate);
        const std::chrono::milliseconds bound = m_bounds.transcription + audio * m_bounds.transcriptionPerAudioSecond;
        const SpeechRunnerProcess::Exchange answer =
            m_process->exchange(SpeechRunnerFrameKind::transcribe, samplesPayload(samples), bound);
        switch (answer.outcome) {
        case Outcome::answered:
            if (answer.header.kind == SpeechRunnerFrameKind::result) {
                if (std::optional<OnnxSpeechResult> result = speechResultFromPayload(answer.payload))
                    return *std::move(result);
            } else if (answer.header.kind == SpeechRunnerFrameKind::failed) {
                const SpeechRunnerFailedAnswer failed = failedAnswer(answer.payload);
                fail(Kind::transcriptionFailed, failed.code, failed.detail, u"transcription", m_engine,
                     runnerFacts(*m_process));
            }
            // Out of step with the runner: nothing it says can be trusted now.
            m_process->kill();
            fail(Kind::runnerDied, u"runner_answer_unreadable"_s, u"the runner answered out of turn"_s,
                 u"transcription", m_engine, runnerFacts(*m_process));
        case Outcome::ended:
        case Outcome::unreadable:
            fail(Kind::runnerDied, u"runner_died"_s, u"the runner ended during the transcription"_s,
                 u"transcription", m_engine, runnerFacts(*m_process));
        case Outcome::timedOut:
            fail(Kind::timedOut, u"runner_timed_out"_s,
                 u"no answer within %1 ms; the runner was killed"_s.arg(bound.count()),
                 u"transcription", m_engine, runnerFacts(*m_process));
        }
        fail(Kind::runnerDied, u"runner_died"_s, u"the runner's answer was lost"_s, u"transcription", m_engine,
             runnerFacts(*m_process));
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
    int error = 0;
    std::unique_ptr<SpeechRunnerProcess> process = SpeechRunnerProcess::start(m_program, error);
    if (!process)
        fail(Kind::unavailable, u"speech_runner_unavailable"_s,
             u"the speech runner cannot start (%1)"_s.arg(errnoName(error)), u"load", engine, QString());
    const SpeechRunnerProcess::Exchange answer = process->exchange(kind, options, m_bounds.load);
    switch (answer.outcome) {
    case Outcome::answered:
        if (answer.header.kind == SpeechRunnerFrameKind::loaded) {
            logLine(kTag, u"loaded engine=%1 %2"_s.arg(engine, runnerFacts(*process)));
            return std::make_unique<RunnerSpeechModel>(std::move(process), m_bounds, engine.toString());
        }
        if (answer.header.kind == SpeechRunnerFrameKind::failed) {
            const SpeechRunnerFailedAnswer failed = failedAnswer(answer.payload);
            fail(Kind::loadFailed, failed.code, failed.detail, u"load", engine, runnerFacts(*process));
        }
        fail(Kind::loadFailed, u"runner_answer_unreadable"_s, u"the runner answered out of turn"_s, u"load", engine,
             runnerFacts(*process));
    case Outcome::ended:
        if (process->end().signalled && !process->end().killed)
            fail(Kind::loadCrashed, u"runner_crashed"_s, u"the runner crashed while loading the model"_s, u"load",
                 engine, runnerFacts(*process));
        fail(Kind::loadFailed, u"runner_exited"_s, u"the runner ended while loading the model"_s, u"load", engine,
             runnerFacts(*process));
    case Outcome::unreadable:
        fail(Kind::loadFailed, u"runner_answer_unreadable"_s, u"the runner's answer is not a frame"_s, u"load",
             engine, runnerFacts(*process));
    case Outcome::timedOut:
        fail(Kind::timedOut, u"runner_timed_out"_s,
             u"no answer within %1 ms; the runner was killed"_s.arg(m_bounds.load.count()),
             u"load", engine, runnerFacts(*process));
    }
    fail(Kind::loadFailed, u"runner_answer_unreadable"_s, u"the runner's answer was lost"_s, u"load", engine,
         runnerFacts(*process));
}
