/*
 * Checks how a device's property table and flags become a transport type, an output flag and a
 * stable identifier. Each test builds its facts through one helper and then sets the flags or
 * server name that matter to it. The classification test walks a table of cases through
 * classify(), while the identifier test compares what uid() gives for several views of one
 * Bluetooth card. No sound server is involved, since the facts are plain values filled in by hand.
 */
#include "platform/pulse/PulseDeviceFacts.h"

#include "platform/pulse/AudioDevices.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Flags such as isSink, isMonitor and masterCarriesOutput keep their defaults here, so a test that
// needs one sets it on the returned value. The fixed server name makes a fallback to it easy to
// recognise.
PulseDeviceFacts facts(QHash<QString, QString> properties, bool hardware = true) {
    PulseDeviceFacts f;
    f.serverName = u"device"_s;
    f.properties = std::move(properties);
    f.hardware = hardware;
    return f;
}

} // namespace

TEST(PulseDeviceFacts, classifiesDevicesByTheirProperties) {
    struct Case {
        const char* name;
        PulseDeviceFacts facts;
        quint32 transport;
        bool outputs;
    };
    // Differs from the plain virtual source below in its master device and the flag set next: both
    // are virtual, but this one must report output streams.
    PulseDeviceFacts loopback = facts({{u"device.master_device"_s, u"speakers.monitor"_s}}, false);
    loopback.masterCarriesOutput = true;
    PulseDeviceFacts sink = facts({{u"device.bus"_s, u"usb"_s}});
    sink.isSink = true;
    // Neighbouring rows differ in one fact where the choice is subtle. A pci bus with the internal
    // form factor is built in, and without it is PCI; empty properties give virtual for software
    // but 0 for hardware.
    const Case cases[] = {
        {"laptop microphone", facts({{u"device.bus"_s, u"pci"_s}, {u"device.form_factor"_s, u"internal"_s}}),
         kTransportBuiltIn, false},
        {"sound card without form factor", facts({{u"device.bus"_s, u"pci"_s}}), kTransportPCI, false},
        {"USB headset", facts({{u"device.bus"_s, u"usb"_s}, {u"device.form_factor"_s, u"headset"_s}}), kTransportUSB,
         false},
        {"Bluetooth by bus", facts({{u"device.bus"_s, u"bluetooth"_s}}), kTransportBluetooth, false},
        {"Bluetooth by api", facts({{u"device.api"_s, u"bluez5"_s}}), kTransportBluetooth, false},
        {"FireWire", facts({{u"device.bus"_s, u"firewire"_s}}), kTransportFireWire, false},
        {"Thunderbolt", facts({{u"device.bus"_s, u"thunderbolt"_s}}), kTransportThunderbolt, false},
        {"network tunnel", facts({{u"tunnel.remote.server"_s, u"tcp:host"_s}}, false), kTransportRemoteStream, false},
        {"AirPlay", facts({{u"device.api"_s, u"raop"_s}}, false), kTransportAirPlay, false},
        {"virtual source", facts({}, false), kTransportVirtual, false},
        {"remap of a monitor", loopback, kTransportVirtual, true},
        {"hardware without bus", facts({}), 0, false},
        {"a sink has outputs", sink, kTransportUSB, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PulseDeviceFacts::Class result = c.facts.classify();
        EXPECT_EQ(result.transportType, c.transport);
        EXPECT_EQ(result.hasOutputStreams, c.outputs);
        EXPECT_FALSE(result.isAggregateClass);
    }
}

TEST(PulseDeviceFacts, aBluetoothDeviceKeepsItsUidAcrossProfilesAndServers) {
    // The headset profile's input as PulseAudio and as PipeWire name it.
    PulseDeviceFacts pulse = facts({{u"device.bus"_s, u"bluetooth"_s}, {u"device.string"_s, u"aa:bb:cc:dd:ee:ff"_s}});
    pulse.serverName = u"bluez_source.AA_BB_CC_DD_EE_FF.handsfree_head_unit"_s;
    PulseDeviceFacts pipewire = facts({{u"device.api"_s, u"bluez5"_s}, {u"api.bluez5.address"_s, u"AA:BB:CC:DD:EE:FF"_s}});
    pipewire.serverName = u"bluez_input.AA_BB_CC_DD_EE_FF.0"_s;
    // One address arrives in lower case through device.string, the other in upper case through
    // api.bluez5.address. Both must end up in upper case, or the identifier would change with the
    // server.
    EXPECT_EQ(pulse.uid(), u"bluetooth:AA:BB:CC:DD:EE:FF:input"_s);
    EXPECT_EQ(pipewire.uid(), pulse.uid());

    // The same card's music profile: its output and that output's monitor.
    PulseDeviceFacts sink = pulse;
    // The copy keeps the address, so the new server name must leave no trace in the identifier;
    // only the role flag changes its ending from input to output.
    sink.serverName = u"bluez_sink.AA_BB_CC_DD_EE_FF.a2dp_sink"_s;
    sink.isSink = true;
    PulseDeviceFacts monitor = pulse;
    monitor.serverName = u"bluez_sink.AA_BB_CC_DD_EE_FF.a2dp_sink.monitor"_s;
    monitor.isMonitor = true;
    EXPECT_EQ(sink.uid(), u"bluetooth:AA:BB:CC:DD:EE:FF:output"_s);
    EXPECT_EQ(monitor.uid(), u"bluetooth:AA:BB:CC:DD:EE:FF:monitor"_s);

    // Without a usable address the server name stands.
    PulseDeviceFacts nameless = facts({{u"device.bus"_s, u"bluetooth"_s}, {u"device.string"_s, u"/org/bluez/hci0"_s}});
    // An object path is no address, so uid() gives back the name set by the helper.
    EXPECT_EQ(nameless.uid(), u"device"_s);
    PulseDeviceFacts wired = facts({{u"device.bus"_s, u"usb"_s}});
    wired.serverName = u"alsa_input.usb-Mic-00.mono-fallback"_s;
    EXPECT_EQ(wired.uid(), u"alsa_input.usb-Mic-00.mono-fallback"_s);
}
