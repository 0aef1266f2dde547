#include "runtimes/onnxspeech/SpeechRunnerFailureMapping.h"

#include "runtimes/mlx/MlxError.h"
#include "runtimes/onnxspeech/SpeechRunner.h"

std::exception_ptr mlxFailureOf(const SpeechRunnerFailure& failure, QStringView operation) {
    using Kind = SpeechRunnerFailure::Kind;
    switch (failure.kind()) {
    case Kind::unavailable:
        return std::make_exception_ptr(MlxLoaderError::runtimeUnavailable(operation));
    case Kind::loadFailed:
        return std::make_exception_ptr(MlxLoaderError::unreadableModel(failure.logDetail()));
    case Kind::transcriptionFailed:
        return std::make_exception_ptr(MlxLoaderError::generationFailed(failure.logDetail()));
    case Kind::loadCrashed:
    case Kind::runnerDied:
    case Kind::timedOut:
        break;
    }
    // The runner's texts never hold a path or recognised text, so the
    // description may be shown and recorded by the breaker.
    return std::make_exception_ptr(MlxError(failure.userText().isEmpty() ? failure.logDetail() : failure.userText()));
}

bool endsTheRunner(const SpeechRunnerFailure& failure) {
    return failure.kind() != SpeechRunnerFailure::Kind::transcriptionFailed;
}
