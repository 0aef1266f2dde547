#include "meeting/pipeline/MeetingTranscriptionPipeline.h"

QCoro::Task<> NullMeetingTranscriptionPipeline::prepareContinuousAnalyzers(bool) {
    co_return;
}

QCoro::Task<> NullMeetingTranscriptionPipeline::stop(std::optional<double>) {
    co_return;
}
