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
// ended one stops the input for good with a recorded failure. The capture
// hands over buffers of a few milliseconds; they are gathered into blocks
// of at least kBlockSeconds before they go in, so that the stream's bound
// stands for a stretch of audio a loaded machine's analyser may fall behind
// by (40 s), not for a few seconds of tiny buffers. The lock guards the
// accepting flag, the failure, the block being gathered and every offer, so
// no block is offered after the stream was ended; conversion and the failure
// callback run outside it.
class AppleSpeechLiveSampleSink {
public:
    // The stream's limit of blocks waiting unread.
    static constexpr std::size_t kInputLimit = 400;
    // The shortest block offered to the stream, but for the last one.
    static constexpr double kBlockSeconds = 0.1;

    // The code, and how many samples went into the stream before the input
    // stopped: the analyser still hears those.
    using InputFailureCallback = std::function<void(const QString& code, qint64 heardSamples)>;

    AppleSpeechLiveSampleSink(SpeechAudioFormat inputFormat, std::shared_ptr<AnalyzerInputStream> stream,
                              InputFailureCallback onInputFailure);

    // A block of 16 kHz mono float samples, from the audio thread.
    void append(std::span<const float> samples);

    struct Closing {
        bool wasAccepting = false;
        std::optional<QString> inputFailure;
    };
    // Stops accepting; the block being gathered goes in and the stream is
    // ended when it was still accepting.
    Closing close();

    std::optional<QString> inputFailure() const;
    // Samples that went into the stream so far.
    qint64 heardSamples() const;
    // How many blocks the analyser has taken out of its input so far; it
    // grows for as long as the analyser works through what it was given.
    std::size_t takenBlocks() const;
    const SpeechAudioFormat& inputFormat() const noexcept { return m_inputFormat; }

    // A float sample as a 16-bit one on the scale the recorder, the meeting
    // capture and the media decoder make their floats with (v / 32768):
    // round(x * 32768) half away from zero, kept to [-32768, 32767]; a
    // non-finite x is 0. So a live analyser hears the very samples a file
    // run of the same recording hears: on the symmetric 32767 scale the
    // decoder found other words in the same audio.
    static qint16 int16Sample(float sample);

private:
    std::size_t gatheredSamples() const;

    const SpeechAudioFormat m_inputFormat;
    const std::size_t m_blockSamples;
    const std::shared_ptr<AnalyzerInputStream> m_stream;
    const InputFailureCallback m_onInputFailure;
    mutable std::mutex m_mutex;
    bool m_acceptsSamples = true;
    std::optional<QString> m_inputFailure;
    AnalyzerInput m_gathered;
    qint64 m_heardSamples = 0;
};
