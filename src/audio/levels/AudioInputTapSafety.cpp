/*
 * Guards the meter's way to the microphone: the default input is checked first and opened second,
 * and a refusal at either step becomes a TapError. The input that prepareInput returns is what
 * startTap opens, and the stream that comes back runs until removeTapAndStop resets its pointer.
 * The number formatter at the end serves the error text.
 */
#include "audio/levels/AudioInputTapSafety.h"

#include "core/Log.h"

#include <charconv>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

AudioInputTapSafety::TapError::TapError(const QString& reason) : Error(QString(), reason, reason) {}

AudioInputTap::Input AudioInputTapSafety::prepareInput(const AudioInputTap& tap) {
    const std::optional<AudioInputTap::Input> input = tap.defaultInput();
    if (!input)
        throw TapError(u"Audio input unavailable"_s);
    // The finite test is needed because NaN compares false with `<= 0` and would pass. A rate of 0
    // with no channels reads "(0.0 Hz, 0 ch)".
    if (!std::isfinite(input->sampleRate) || input->sampleRate <= 0 || input->channelCount == 0)
        throw TapError(u"No usable audio input (%1 Hz, %2 ch)"_s.arg(doubleDescription(input->sampleRate))
                           .arg(input->channelCount));
    return *input;
}

std::unique_ptr<AudioInputTap::Stream> AudioInputTapSafety::startTap(AudioInputTap& tap,
                                                                     const AudioInputTap::Input& input,
                                                                     int blockFrames,
                                                                     AudioInputTap::BlockConsumer consumer) {
    try {
        return tap.open(input, blockFrames, std::move(consumer));
    } catch (const AudioInputTapError& error) {
        // The server's own detail goes to the log here, since the TapError carries just a fixed
        // text.
        logLine(u"AudioLevelMonitor", u"record stream refused device=%1 detail=%2"_s.arg(input.serverName,
                                                                                         error.logDetail()));
        throw TapError(error.kind() == AudioInputTapError::Kind::createFailed ? u"installTap failed"_s
                                                                               : u"Audio engine failed to start"_s);
    }
}

void AudioInputTapSafety::removeTapAndStop(std::unique_ptr<AudioInputTap::Stream>& stream) noexcept {
    stream.reset();
}

QString doubleDescription(double value) {
    if (std::isnan(value))
        return u"nan"_s;
    if (std::isinf(value))
        return value > 0 ? u"inf"_s : u"-inf"_s;
    // 44100 gives "44100.0", while 0.1 and 1e16 go on to the shortest form and give "0.1" and
    // "1e+16".
    if (value == std::trunc(value) && std::fabs(value) < 1e16)
        return QString::number(value, 'f', 1);
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}
