/*
 * Looks up a device's transport in a fresh snapshot on each call, sorts out Bluetooth, and writes
 * sample rates as text.
 */
#include "audio/recorder/AUHALRecorderSupport.h"

#include "audio/devices/AudioDeviceQueries.h"

#include <charconv>

std::optional<quint32> inputTransportType(const AudioDevices& devices, AudioDeviceId id) {
    const std::optional<AudioDeviceInfo> device = inputDeviceInfo(devices.snapshot(), id);
    if (!device)
        return std::nullopt;
    return device->transportType;
}

bool isBluetoothTransport(const std::optional<quint32>& transport) {
    return transport && (*transport == kTransportBluetooth || *transport == kTransportBluetoothLE);
}

QString shortestRateText(double rate) {
    char text[32] = {};
    const auto result = std::to_chars(text, text + sizeof text - 3, rate);
    QString out = QString::fromLatin1(text, result.ptr - text);
    // Only plain whole numbers get the suffix: 48000 becomes "48000.0", while 100000, which
    // to_chars writes as "1e+05", stays as it is, and so do "inf" and "nan".
    if (!out.contains(u'.') && !out.contains(u'e') && !out.contains(u'n') && !out.contains(u'i'))
        out += u".0";
    return out;
}
