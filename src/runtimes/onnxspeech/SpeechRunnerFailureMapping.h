#pragma once

#include <QStringView>

#include <exception>

class SpeechRunnerFailure;

// A runner's failure as the MLX engines' errors: a runner that crashed, died
// or hung is what a crash of MLX was, an MlxError their crash breakers
// count; a model the library refused, an error it reported for the audio
// and a build without a runner are MlxLoaderError, which they pass on.
// `operation` names what was being done, for the unavailable case.
std::exception_ptr mlxFailureOf(const SpeechRunnerFailure& failure, QStringView operation);
// Whether the runner that gave `failure` is gone, so the model has to be
// loaded again before its next use.
bool endsTheRunner(const SpeechRunnerFailure& failure);
