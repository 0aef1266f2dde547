#include "recognition/applespeech/AppleSpeechLiveSampleSink.h"

#include "platform/speech/AnalyzerInputStream.h"
#include "recognition/applespeech/AppleSpeechTranscriptionError.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <utility>

namespace {

std::size_t blockSamplesAt(double sampleRate) {
    const double samples = std::round(sampleRate * AppleSpeechLiveSampleSink::kBlockSeconds);
    return std::isfinite(samples) && samples >= 1 ? std::size_t(samples) : 1;
}

std::size_t sampleCountOf(const AnalyzerInput& input) {
    return input.int16Samples.size() + input.floatSamples.size();
}

} // namespace

AppleSpeechLiveSampleSink::AppleSpeechLiveSampleSink(SpeechAudioFormat inputFormat,
                                                     std::shared_ptr<AnalyzerInputStream> stream,
                                                     InputFailureCallback onInputFailure)
    : m_inputFormat(inputFormat), m_blockSamples(blockSamplesAt(inputFormat.sampleRate)), m_stream(std::move(stream)),
      m_onInputFailure(std::move(onInputFailure)) {}

qint16 AppleSpeechLiveSampleSink::int16Sample(float sample) {
    if (!std::isfinite(sample))
        return 0;
    return static_cast<qint16>(std::lround(std::clamp(double(sample) * 32'768.0, -32'768.0, 32'767.0)));
}

std::size_t AppleSpeechLiveSampleSink::gatheredSamples() const {
    return sampleCountOf(m_gathered);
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
    qint64 heard = 0;
    bool endStream = false;
    {
        std::lock_guard lock(m_mutex);
        if (!m_acceptsSamples)
            return;
        try {
            if (gatheredSamples() == 0) {
                m_gathered = std::move(input);
            } else {
                m_gathered.int16Samples.insert(m_gathered.int16Samples.end(), input.int16Samples.begin(),
                                               input.int16Samples.end());
                m_gathered.floatSamples.insert(m_gathered.floatSamples.end(), input.floatSamples.begin(),
                                               input.floatSamples.end());
            }
        } catch (const std::bad_alloc&) {
            return;
        }
        if (gatheredSamples() < m_blockSamples)
            return;
        const qint64 count = qint64(gatheredSamples());
        switch (m_stream->yield(std::exchange(m_gathered, AnalyzerInput{}))) {
        case AnalyzerInputStream::YieldResult::enqueued:
            m_heardSamples += count;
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
        heard = m_heardSamples;
    }
    if (endStream)
        m_stream->finish();
    if (m_onInputFailure)
        m_onInputFailure(failure, heard);
}

AppleSpeechLiveSampleSink::Closing AppleSpeechLiveSampleSink::close() {
    Closing closing;
    {
        std::lock_guard lock(m_mutex);
        closing.wasAccepting = m_acceptsSamples;
        m_acceptsSamples = false;
        closing.inputFailure = m_inputFailure;
        // The last block may be short; a stream that is full or ended by
        // now simply does not take it.
        if (closing.wasAccepting && gatheredSamples() > 0) {
            const qint64 count = qint64(gatheredSamples());
            if (m_stream->yield(std::exchange(m_gathered, AnalyzerInput{})) ==
                AnalyzerInputStream::YieldResult::enqueued)
                m_heardSamples += count;
        }
        m_gathered = AnalyzerInput{};
    }
    if (closing.wasAccepting)
        m_stream->finish();
    return closing;
}

std::optional<QString> AppleSpeechLiveSampleSink::inputFailure() const {
    std::lock_guard lock(m_mutex);
    return m_inputFailure;
}

qint64 AppleSpeechLiveSampleSink::heardSamples() const {
    std::lock_guard lock(m_mutex);
    return m_heardSamples;
}

std::size_t AppleSpeechLiveSampleSink::takenBlocks() const {
    return m_stream->takenCount();
}
