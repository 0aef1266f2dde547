/*
 * Builds the Automatic entry, pairing the fixed id that settings and comparisons use with a title
 * looked up anew at each call.
 */
#include "audio/devices/AudioInputDevice.h"

#include "core/LocalizedText.h"

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr LocalizedText kAutomaticTitle {"MicrophoneManager", "microphone_automatic",
                                         "Automatic (System Default)", "Automatic (System Default)"};

} // namespace

AudioInputDevice AudioInputDevice::automatic() {
    return {QString::fromUtf16(kAutomaticId), kAutomaticTitle.text()};
}
