#include "meeting/pipeline/ChunkedTranscriptionPipeline.h"

QCoro::Task<> NullChunkedTranscriptionPipeline::prepareContinuousAnalyzers(bool) {
    co_return;
}

QCoro::Task<> NullChunkedTranscriptionPipeline::stop(std::optional<double>) {
    co_return;
}
