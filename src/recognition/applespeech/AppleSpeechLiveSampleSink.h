#pragma once

#include "platform/speech/SpeechAnalyzer.h"

#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>

class AnalyzerInputStream;

// The input side of a live session, shared with the thread that delivers
// audio. append() never waits for the analyser: blocks go into the bounded
// input stream, and a full stream (the analyser stopped keeping up) or an
// ended one stops the input for good with a recorded failure. The lock
// guards the accepting flag, the failure and every offer, so no block is
// offered after the stream was ended; conversion and the failure callback
// run outside it.
class AppleSpeechLiveSampleSink {
public:
    // The stream's limit of buffers waiting unread.
    static constexpr std::size_t kInputLimit = 400;

    using InputFailureCallback = std::function<void(const QString& code)>;

    AppleSpeechLiveSampleSink(SpeechAudioFormat inputFormat, std::shared_ptr<AnalyzerInputStream> stream,
                              InputFailureCallback onInputFailure);

    // A block of 16 kHz mono float samples, from the audio thread.
    void append(std::span<const float> samples);

    struct Closing {
        bool wasAccepting = false;
        std::optional<QString> inputFailure;
    };
    // Stops accepting; the stream is ended when it was still accepting.
    Closing close();

    std::optional<QString> inputFailure() const;
    const SpeechAudioFormat& inputFormat() const noexcept { return m_inputFormat; }

    // A float sample as a 16-bit one: x <= -1 gives -32767, a non-finite x
    // 0, otherwise round(min(x, 1) * 32767) half away from zero.
    static qint16 int16Sample(float sample);

private:
    const SpeechAudioFormat m_inputFormat;
    const std::shared_ptr<AnalyzerInputStream> m_stream;
    const InputFailureCallback m_onInputFailure;
    mutable std::mutex m_mutex;
    bool m_acceptsSamples = true;
    std::optional<QString> m_inputFailure;
};
