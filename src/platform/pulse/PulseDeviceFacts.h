#pragma once

#include <QHash>
#include <QString>
#include <QtGlobal>

// What the sound server says about one source or sink, as plain values, and
// how the program classifies it. Kept apart from the client library so the
// table can be tested without a server.
struct PulseDeviceFacts {
    QString serverName;
    QHash<QString, QString> properties;
    bool hardware = false;
    bool isSink = false;
    bool isMonitor = false;
    // The source's "device.master_device" chain reaches a monitor source: it
    // carries what an output plays.
    bool masterCarriesOutput = false;

    struct Class {
        quint32 transportType = 0;
        bool hasOutputStreams = false;
        bool isAggregateClass = false;
        bool operator==(const Class&) const = default;
    };

    // Transport type from "device.bus", "device.api" and "device.form_factor",
    // the hardware flag and the remote-stream properties.
    Class classify() const;
    // The server name, except for Bluetooth devices: their names change with
    // the profile (a headset's input exists only in its headset profile), so
    // they are known by address and direction.
    QString uid() const;
};
