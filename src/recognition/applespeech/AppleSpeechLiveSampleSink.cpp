#include "recognition/applespeech/AppleSpeechLiveSampleSink.h"

#include "platform/speech/AnalyzerInputStream.h"
#include "recognition/applespeech/AppleSpeechTranscriptionError.h"

#include <cmath>
#include <limits>
#include <new>

AppleSpeechLiveSampleSink::AppleSpeechLiveSampleSink(SpeechAudioFormat inputFormat,
                                                     std::shared_ptr<AnalyzerInputStream> stream,
                                                     InputFailureCallback onInputFailure)
    : m_inputFormat(inputFormat), m_stream(std::move(stream)), m_onInputFailure(std::move(onInputFailure)) {}

qint16 AppleSpeechLiveSampleSink::int16Sample(float sample) {
    if (!std::isfinite(sample))
        return 0;
    if (sample <= -1.0f)
        return -32'767;
    return static_cast<qint16>(std::lround(double(std::min(sample, 1.0f)) * 32'767.0));
}

void AppleSpeechLiveSampleSink::append(std::span<const float> samples) {
    {
        std::lock_guard lock(m_mutex);
        if (!m_acceptsSamples)
            return;
    }
    if (samples.empty() || samples.size() > std::numeric_limits<quint32>::max())
        return;

    AnalyzerInput input;
    try {
        switch (m_inputFormat.sampleType) {
        case SpeechAudioFormat::SampleType::int16:
            input.int16Samples.resize(samples.size());
            for (std::size_t i = 0; i < samples.size(); ++i)
                input.int16Samples[i] = int16Sample(samples[i]);
            break;
        case SpeechAudioFormat::SampleType::float32:
            input.floatSamples.assign(samples.begin(), samples.end());
            break;
        }
    } catch (const std::bad_alloc&) {
        return;
    }

    QString failure;
    bool endStream = false;
    {
        std::lock_guard lock(m_mutex);
        if (!m_acceptsSamples)
            return;
        switch (m_stream->yield(std::move(input))) {
        case AnalyzerInputStream::YieldResult::enqueued:
            return;
        case AnalyzerInputStream::YieldResult::dropped:
            failure = AppleSpeechTranscriptionError::kLiveAudioBackpressureOverflow.toString();
            endStream = true;
            break;
        case AnalyzerInputStream::YieldResult::terminated:
            failure = AppleSpeechTranscriptionError::kLiveAudioStreamTerminated.toString();
            break;
        }
        m_acceptsSamples = false;
        m_inputFailure = failure;
    }
    if (endStream)
        m_stream->finish();
    if (m_onInputFailure)
        m_onInputFailure(failure);
}

AppleSpeechLiveSampleSink::Closing AppleSpeechLiveSampleSink::close() {
    Closing closing;
    {
        std::lock_guard lock(m_mutex);
        closing.wasAccepting = m_acceptsSamples;
        m_acceptsSamples = false;
        closing.inputFailure = m_inputFailure;
    }
    if (closing.wasAccepting)
        m_stream->finish();
    return closing;
}

std::optional<QString> AppleSpeechLiveSampleSink::inputFailure() const {
    std::lock_guard lock(m_mutex);
    return m_inputFailure;
}
