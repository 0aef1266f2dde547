/*
 * Turns the property strings of a source or sink into a transport type and a lasting identifier,
 * using plain values alone. Both results check for Bluetooth ahead of the other ways to identify a
 * device, because it overrides the bus and replaces the server's name with an address. Values are
 * compared trimmed and lower-cased, so the literals they are compared with must be lower case too.
 */
#include "platform/pulse/PulseDeviceFacts.h"

#include "platform/pulse/AudioDevices.h"

#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

namespace {

QString property(const QHash<QString, QString>& properties, const QString& key) {
    return properties.value(key).trimmed().toLower();
}

bool isBluetooth(const QHash<QString, QString>& properties) {
    return property(properties, u"device.bus"_s) == u"bluetooth"
           || property(properties, u"device.api"_s).startsWith(u"bluez");
}

QString bluetoothAddress(const QHash<QString, QString>& properties) {
    static const QRegularExpression address(u"^[0-9A-F]{2}([:_][0-9A-F]{2}){5}$"_s);
    // The first key whose value looks like an address wins; other text in either property is
    // passed over. Separators are unified, so "aa_bb_cc_dd_ee_ff" and "AA:BB:CC:DD:EE:FF" give the
    // same uid.
    for (const QString& key : {u"api.bluez5.address"_s, u"device.string"_s}) {
        QString value = properties.value(key).trimmed().toUpper();
        if (address.match(value).hasMatch())
            return value.replace(u'_', u':');
    }
    return {};
}

} // namespace

PulseDeviceFacts::Class PulseDeviceFacts::classify() const {
    Class result;
    result.hasOutputStreams = isSink || masterCarriesOutput;
    const QString bus = property(properties, u"device.bus"_s);
    const QString api = property(properties, u"device.api"_s);
    // The first match wins, so an internal device on the PCI bus is built-in, not PCI. A hardware
    // device that matches nothing keeps transport type 0.
    if (isBluetooth(properties))
        result.transportType = kTransportBluetooth;
    else if (property(properties, u"device.form_factor"_s) == u"internal")
        result.transportType = kTransportBuiltIn;
    else if (bus == u"usb")
        result.transportType = kTransportUSB;
    else if (bus == u"firewire" || bus == u"ieee1394")
        result.transportType = kTransportFireWire;
    else if (bus == u"thunderbolt")
        result.transportType = kTransportThunderbolt;
    else if (bus == u"pci")
        result.transportType = kTransportPCI;
    else if (api == u"raop")
        result.transportType = kTransportAirPlay;
    else if (properties.contains(u"tunnel.remote.server"_s))
        result.transportType = kTransportRemoteStream;
    else if (!hardware)
        result.transportType = kTransportVirtual;
    return result;
}

QString PulseDeviceFacts::uid() const {
    if (isBluetooth(properties)) {
        const QString address = bluetoothAddress(properties);
        if (!address.isEmpty()) {
            const QString direction = isMonitor ? u"monitor"_s : isSink ? u"output"_s : u"input"_s;
            return u"bluetooth:%1:%2"_s.arg(address, direction);
        }
    }
    return serverName;
}
