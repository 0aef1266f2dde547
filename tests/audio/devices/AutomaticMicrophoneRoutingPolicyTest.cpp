/*
 * Runs one table of microphone line-ups through the device choice and compares the id that comes
 * back with the expected one. The devices are built once and shared by the rows; a row adds the
 * current default and the built-in preference. Without that preference an ordinary default is
 * kept; otherwise the expected ids spell a ranking of wired, built-in, Bluetooth, other, and last
 * AirPlay and looping aggregates.
 */
#include "audio/devices/AutomaticMicrophoneRoutingPolicy.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using Traits = AutomaticMicrophoneRoutingPolicy::DeviceTraits<int>;

Traits device(int id, quint32 transport, int channels = 1, bool aggregate = false, bool outputs = false) {
    return {id, transport, channels, aggregate, outputs};
}

} // namespace

TEST(AutomaticMicrophoneRoutingPolicy, choosesAsTheRulesSay) {
    const Traits builtIn = device(1, kTransportBuiltIn);
    const Traits usb = device(2, kTransportUSB);
    const Traits headset = device(3, kTransportBluetooth);
    const Traits loopback = device(4, kTransportVirtual, 2, false, true);
    const Traits plainVirtual = device(5, kTransportVirtual);
    const Traits aggregateQuiet = device(6, 0, 2, true, false);
    // Its transport is USB, yet as the default it has to give way to the built-in device 1, so the
    // transport alone does not make a device ordinary.
    const Traits aggregateLoop = device(7, kTransportUSB, 2, true, true);
    const Traits airplay = device(8, kTransportAirPlay);
    const Traits unknown = device(9, 0);
    const Traits noChannels = device(10, kTransportBuiltIn, 0);
    const Traits headsetLE = device(11, kTransportBluetoothLE);
    const Traits groupLoop = device(12, kTransportAggregate, 2, false, true);
    const Traits thunderbolt = device(13, kTransportThunderbolt);

    struct Case {
        std::string name;
        std::vector<Traits> traits;
        // Empty means there is no default; an id that is not in the list, such as 42, leads to the
        // same ranking.
        std::optional<int> currentDefault;
        // When true, only a built-in device with input channels may come back: USB and a headset
        // give an empty result, even with the USB device as default.
        bool preferBuiltIn;
        std::optional<int> expected;
    };
    // In the rows without a default that compare ranks, the winner stands last, so taking the
    // first entry would fail: 9, 3, 1, 13 must give 13. Equal last resorts go the other way, and
    // 12 before 8 gives 12.
    const Case cases[] = {
        {"default Bluetooth headset is kept", {builtIn, headset}, 3, false, 3},
        {"prefer built-in takes the built-in microphone", {builtIn, headset}, 3, true, 1},
        {"prefer built-in keeps a built-in default", {device(20, kTransportBuiltIn), builtIn}, 1, true, 1},
        {"loopback default gives way to USB", {builtIn, loopback, usb}, 4, false, 2},
        {"virtual default without outputs is kept", {builtIn, plainVirtual}, 5, false, 5},
        {"quiet aggregate default is kept", {builtIn, aggregateQuiet}, 6, false, 6},
        {"looping aggregate default is replaced", {aggregateLoop, builtIn}, 7, false, 1},
        {"aggregate class wins over its transport", {aggregateLoop}, std::nullopt, false, 7},
        {"lone AirPlay default is kept as last resort", {airplay}, 8, false, 8},
        {"AirPlay default gives way to anything ordinary", {airplay, unknown}, 8, false, 9},
        {"no default: wired first", {unknown, headset, builtIn, thunderbolt}, std::nullopt, false, 13},
        {"no default: built-in before Bluetooth", {unknown, headset, builtIn}, std::nullopt, false, 1},
        {"no default: Bluetooth LE before other", {unknown, headsetLE}, std::nullopt, false, 11},
        {"no default: other before last resort", {airplay, unknown}, std::nullopt, false, 9},
        {"no default: last resort in list order", {groupLoop, airplay}, std::nullopt, false, 12},
        {"default not in the list is replaced", {builtIn}, 42, false, 1},
        {"only devices without input channels", {noChannels}, 10, false, std::nullopt},
        {"an empty list", {}, 3, false, std::nullopt},
        {"an empty list with prefer built-in", {}, 3, true, std::nullopt},
        {"prefer built-in without one gives none", {usb, headset}, 2, true, std::nullopt},
        {"a built-in without channels is not built-in", {noChannels, usb}, std::nullopt, true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AutomaticMicrophoneRoutingPolicy::chooseDevice<int>(c.traits, c.currentDefault, c.preferBuiltIn),
                  c.expected);
    }
}
