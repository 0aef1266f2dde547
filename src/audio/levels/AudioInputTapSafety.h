#pragma once

#include "core/Error.h"
#include "platform/pulse/AudioInputTap.h"

#include <QString>

#include <memory>

// Opens the meter's record stream and turns every way the sound server can
// refuse it into a TapError with one of the fixed reasons.
struct AudioInputTapSafety {
    class TapError final : public Error {
    public:
        explicit TapError(const QString& reason);
        const QString& reason() const noexcept { return userText(); }
    };

    // The default input with a usable format. Throws TapError "Audio input
    // unavailable" or "No usable audio input (<rate> Hz, <n> ch)".
    static AudioInputTap::Input prepareInput(const AudioInputTap& tap);
    // Throws TapError "installTap failed" or "Audio engine failed to start".
    static std::unique_ptr<AudioInputTap::Stream> startTap(AudioInputTap& tap, const AudioInputTap::Input& input,
                                                           int blockFrames, AudioInputTap::BlockConsumer consumer);
    static void removeTapAndStop(std::unique_ptr<AudioInputTap::Stream>& stream) noexcept;
};

// A 64-bit float in its usual text form: integral values keep one decimal
// ("0.0", "44100.0"), others print in their shortest exact form.
QString doubleDescription(double value);
