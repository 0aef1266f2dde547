#pragma once

#include <QHashFunctions>
#include <QString>

// One input device as the microphone pickers list it: its uid and the name
// people see. The Automatic entry is not part of any device list.
struct AudioInputDevice {
    QString id;
    QString name;

    bool operator==(const AudioInputDevice&) const = default;

    static constexpr auto kAutomaticId = u"automatic";
    // id "automatic", name the localised "microphone_automatic".
    static AudioInputDevice automatic();
};

inline size_t qHash(const AudioInputDevice& device, size_t seed = 0) noexcept {
    return qHashMulti(seed, device.id, device.name);
}
