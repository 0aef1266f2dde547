/*
 * Holds the steps that the speech and diarization clients share around a runner process. Starting
 * one also loads its model, and the process is handed out only after a loaded frame; until then it
 * is owned locally and destroyed when a failure is thrown. Failures go through
 * failSpeechRunnerCall, which writes one log line with the process facts and then throws, so
 * callers need no return path after it.
 */
#include "runtimes/onnxspeech/client/SpeechRunnerCalls.h"

#include "core/ErrnoName.h"
#include "core/Log.h"
#include "runtimes/onnxspeech/client/SpeechRunnerFailures.h"

#include <cstring>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QStringView kCallsTag = u"SpeechRunner";
// The rate of the samples both clients send; the time bound is derived from it.
constexpr qint64 kCallSampleRate = 16000;
using Kind = SpeechRunnerFailure::Kind;
using Outcome = SpeechRunnerProcess::Outcome;

}  // namespace

QString speechRunnerFacts(const SpeechRunnerProcess& process) {
    QString facts = u"pid=%1"_s.arg(process.pid());
    // The end is read only once the process has ended; a running one gives just its pid and stderr
    // counts. sigabbrev_np returns the name without its prefix, so a segmentation fault becomes
    // signal=SIGSEGV, and null for an unknown signal, where the number is used.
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

void failSpeechRunnerCall(Kind kind, const QString& code, const QString& detail, QStringView step,
                          QStringView engine, const QString& facts) {
    // All values are filled in by one arg call, so a percent sign inside the detail is not taken
    // for a placeholder. The facts bring their own leading space, which leaves no gap when they
    // are empty.
    logLine(kCallsTag, u"%1 failed engine=%2 kind=%3 code=%4%5 detail=%6"_s.arg(
                      step, engine, speechRunnerFailureKindName(kind), code,
                      facts.isEmpty() ? QString() : u' ' + facts, detail));
    throw speechRunnerFailure(kind, code, detail);
}

SpeechRunnerFailedAnswer speechRunnerFailedAnswer(const QByteArray& payload) {
    // An unreadable failure still yields a code and a detail, so callers can throw it without a
    // case of their own.
    return failedAnswerFromPayload(payload).value_or(
        SpeechRunnerFailedAnswer{u"runner_answer_unreadable"_s, u"the runner's failure could not be read"_s});
}

std::unique_ptr<SpeechRunnerProcess> startSpeechRunnerWithModel(const QString& program,
                                                                const SpeechRunnerBounds& bounds,
                                                                SpeechRunnerFrameKind load, const QByteArray& options,
                                                                QStringView engine) {
    int error = 0;
    std::unique_ptr<SpeechRunnerProcess> process = SpeechRunnerProcess::start(program, error);
    // Without a process there are no facts to log; the error number that start filled in is the
    // only cause to report.
    if (!process)
        failSpeechRunnerCall(Kind::unavailable, u"speech_runner_unavailable"_s,
                             u"the speech runner cannot start (%1)"_s.arg(errnoName(error)), u"load", engine,
                             QString());
    const SpeechRunnerProcess::Exchange answer = process->exchange(load, options, bounds.load);
    switch (answer.outcome) {
    case Outcome::answered:
        if (answer.header.kind == SpeechRunnerFrameKind::loaded) {
            logLine(kCallsTag, u"loaded engine=%1 %2"_s.arg(engine, speechRunnerFacts(*process)));
            return process;
        }
        if (answer.header.kind == SpeechRunnerFrameKind::failed) {
            const SpeechRunnerFailedAnswer failed = speechRunnerFailedAnswer(answer.payload);
            failSpeechRunnerCall(Kind::loadFailed, failed.code, failed.detail, u"load", engine,
                                 speechRunnerFacts(*process));
        }
        failSpeechRunnerCall(Kind::loadFailed, u"runner_answer_unreadable"_s, u"the runner answered out of turn"_s,
                             u"load", engine, speechRunnerFacts(*process));
    case Outcome::ended:
        // A signal counts as a crash only when the process was not killed from this side. A
        // segmentation fault gives loadCrashed, which mlxFailureOf turns into an MlxError; a plain
        // exit with code 1 gives loadFailed, which becomes an MlxLoaderError.
        if (process->end().signalled && !process->end().killed)
            failSpeechRunnerCall(Kind::loadCrashed, u"runner_crashed"_s,
                                 u"the runner crashed while loading the model"_s, u"load", engine,
                                 speechRunnerFacts(*process));
        failSpeechRunnerCall(Kind::loadFailed, u"runner_exited"_s, u"the runner ended while loading the model"_s,
                             u"load", engine, speechRunnerFacts(*process));
    case Outcome::unreadable:
        failSpeechRunnerCall(Kind::loadFailed, u"runner_answer_unreadable"_s, u"the runner's answer is not a frame"_s,
                             u"load", engine, speechRunnerFacts(*process));
    case Outcome::timedOut:
        failSpeechRunnerCall(Kind::timedOut, u"runner_timed_out"_s,
                             u"no answer within %1 ms; the runner was killed"_s.arg(bounds.load.count()), u"load",
                             engine, speechRunnerFacts(*process));
    // The exchange gets no stop descriptor, so this outcome is not expected and ends in the
    // general failure below.
    case Outcome::stopped:
        break;
    }
    failSpeechRunnerCall(Kind::loadFailed, u"runner_answer_unreadable"_s, u"the runner's answer was lost"_s, u"load",
                         engine, speechRunnerFacts(*process));
}

std::chrono::milliseconds speechRunnerCallBound(const SpeechRunnerBounds& bounds, qint64 sampleCount) {
    // Multiplied before dividing, to keep parts of a second: 8000 samples give 8000 * 1000 / 16000
    // = 500 ms, where dividing first would give 0.
    const auto audio = std::chrono::milliseconds(sampleCount * 1000 / kCallSampleRate);
    return bounds.transcription + audio * bounds.transcriptionPerAudioSecond;
}
