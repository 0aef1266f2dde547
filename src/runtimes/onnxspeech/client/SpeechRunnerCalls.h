#pragma once

// What the program's runners share around one runner process: how a call's
// failure is logged and thrown, and how a runner is started and handed its
// model.

#include "runtimes/onnxspeech/SpeechRunner.h"
#include "runtimes/onnxspeech/client/LocalSpeechRunner.h"
#include "runtimes/onnxspeech/client/SpeechRunnerProcess.h"

#include <memory>

// How the runner ended and what it wrote on stderr, by counts only.
QString speechRunnerFacts(const SpeechRunnerProcess& process);

// Logs the failure of `step` ("load", "transcription") and throws it.
[[noreturn]] void failSpeechRunnerCall(SpeechRunnerFailure::Kind kind, const QString& code, const QString& detail,
                                       QStringView step, QStringView engine, const QString& facts);

// The runner's own failure answer; one it cannot even say is unreadable.
SpeechRunnerFailedAnswer speechRunnerFailedAnswer(const QByteArray& payload);

// Starts `program` and loads the model of `options` in it within the load
// bound. Throws SpeechRunnerFailure: unavailable, loadFailed, loadCrashed,
// timedOut.
std::unique_ptr<SpeechRunnerProcess> startSpeechRunnerWithModel(const QString& program,
                                                                const SpeechRunnerBounds& bounds,
                                                                SpeechRunnerFrameKind load, const QByteArray& options,
                                                                QStringView engine);

// A call's bound: the transcription's, and the audio's length times the factor.
std::chrono::milliseconds speechRunnerCallBound(const SpeechRunnerBounds& bounds, qint64 sampleCount);
