/*
 * Sorts the inputs into groups by transport, aggregate class and outputs, then chooses by group;
 * within a group the first in the caller's order wins. Unless the built-in input is asked for, a
 * default in any group but the last resort stays, even if a better group has members. For example,
 * a Bluetooth default stays beside a USB microphone, but a virtual default with outputs gives way
 * to it.
 */
#pragma once

#include "platform/pulse/AudioDevices.h"

#include <QtGlobal>

#include <optional>
#include <vector>

// Which input Automatic stands for, from the traits of every input device.
// Pure: the device registry reads the traits and leaves out devices in
// silent-input cooldown. The system default is kept unless it is a loopback,
// an aggregate or remote stream; when it must be replaced, wired microphones
// win over built-in ones, then Bluetooth, then the rest.
struct AutomaticMicrophoneRoutingPolicy {
    template <typename Id>
    struct DeviceTraits {
        Id id {};
        quint32 transportType = 0;
        int inputChannelCount = 0;
        bool isAggregateClass = false;
        // Counts only for aggregate and virtual devices, where it marks a loopback.
        bool hasOutputStreams = false;

        bool operator==(const DeviceTraits&) const = default;
    };

    template <typename Id>
    static std::optional<Id> chooseDevice(const std::vector<DeviceTraits<Id>>& traits,
                                          const std::optional<Id>& currentDefault, bool preferBuiltIn);

private:
    // The values index the five vectors in chooseDevice, so a new group needs a larger array
    // there; the order of preference is spelled out in its loop.
    enum class Group { wired, builtIn, bluetooth, other, lastResort };

    template <typename Id>
    static Group groupOf(const DeviceTraits<Id>& device) {
        const Group withOutputs = device.hasOutputStreams ? Group::lastResort : Group::other;
        // Checked before the transport, so that an aggregate which reports USB is not taken for a
        // wired microphone.
        if (device.isAggregateClass)
            return withOutputs;
        switch (device.transportType) {
        case kTransportUSB:
        case kTransportFireWire:
        case kTransportPCI:
        case kTransportThunderbolt:
            return Group::wired;
        case kTransportBuiltIn:
            return Group::builtIn;
        case kTransportBluetooth:
        case kTransportBluetoothLE:
            return Group::bluetooth;
        case kTransportAirPlay:
        case kTransportRemoteScreen:
        case kTransportRemoteStream:
            return Group::lastResort;
        case kTransportAggregate:
        case kTransportAutoAggregate:
        case kTransportVirtual:
            return withOutputs;
        default:
            return Group::other;
        }
    }
};

template <typename Id>
std::optional<Id> AutomaticMicrophoneRoutingPolicy::chooseDevice(const std::vector<DeviceTraits<Id>>& traits,
                                                                  const std::optional<Id>& currentDefault,
                                                                  bool preferBuiltIn) {
    std::vector<Id> groups[5];
    for (const DeviceTraits<Id>& device : traits) {
        // A default dropped here, or absent from the traits, is in no group and so gets replaced.
        if (device.inputChannelCount < 1)
            continue;
        groups[static_cast<int>(groupOf(device))].push_back(device.id);
    }
    const auto members = [&](Group group) -> const std::vector<Id>& { return groups[static_cast<int>(group)]; };
    const auto contains = [&](Group group) {
        if (!currentDefault)
            return false;
        for (const Id& id : members(group)) {
            if (id == *currentDefault)
                return true;
        }
        return false;
    };

    // The answer here is a built-in input or nothing; falling back to other groups is left to the
    // caller.
    if (preferBuiltIn) {
        if (members(Group::builtIn).empty())
            return std::nullopt;
        if (contains(Group::builtIn))
            return currentDefault;
        return members(Group::builtIn).front();
    }

    if (contains(Group::wired) || contains(Group::bluetooth) || contains(Group::builtIn) || contains(Group::other))
        return currentDefault;
    for (Group group : {Group::wired, Group::builtIn, Group::bluetooth, Group::other}) {
        if (!members(group).empty())
            return members(group).front();
    }
    // Only last-resort devices remain at this point, so the default among them is kept before the
    // first one listed.
    if (contains(Group::lastResort))
        return currentDefault;
    if (!members(Group::lastResort).empty())
        return members(Group::lastResort).front();
    return std::nullopt;
}
