#pragma once

#include "runtimes/onnxspeech/SpeechRunner.h"

// A failure of the speech runner of the given kind, with the user's text of
// that kind; `logDetail` holds no path or recognised text.
SpeechRunnerFailure speechRunnerFailure(SpeechRunnerFailure::Kind kind, QString code, QString logDetail);

// The kind as log lines spell it ("loadFailed").
QString speechRunnerFailureKindName(SpeechRunnerFailure::Kind kind);
