#pragma once

#include "core/LocalizedText.h"

#include <QString>

// One entry of the input device list.
struct AudioInputDevice {
    QString id;
    QString name;
    bool operator==(const AudioInputDevice&) const = default;
};

// The microphone chosen for recording. The audio subsystem implements it;
// until then the null knows only the automatic entry.
class MicrophoneSelection {
public:
    static constexpr auto automaticDeviceID = u"automatic";

    virtual ~MicrophoneSelection() = default;
    // The Automatic entry while automatic routing is selected.
    virtual AudioInputDevice selectedInputDevice() const = 0;

    static AudioInputDevice automaticDevice() {
        static constexpr LocalizedText kAutomatic{"MicrophoneManager", "microphone_automatic",
                                                  "Input device entry that picks the microphone by itself",
                                                  "Automatic"};
        return AudioInputDevice{QString::fromUtf16(automaticDeviceID), kAutomatic.text()};
    }
};

class NullMicrophoneSelection final : public MicrophoneSelection {
public:
    AudioInputDevice selectedInputDevice() const override { return automaticDevice(); }
};
