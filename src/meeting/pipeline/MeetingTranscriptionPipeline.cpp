/*
 * Both coroutines complete without suspending, since there is nothing to prepare or drain.
 */
#include "meeting/pipeline/MeetingTranscriptionPipeline.h"

QCoro::Task<> NullMeetingTranscriptionPipeline::prepareAppleSpeechAnalyzers(bool) {
    co_return;
}

QCoro::Task<> NullMeetingTranscriptionPipeline::stop(std::optional<double>) {
    co_return;
}
