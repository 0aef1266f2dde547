/*
 * Lets one test body drive a real sound server or a scripted fake through the same calls. The base
 * class holds the public operations: each hands the change to a virtual hook of the subclass, then
 * polls the snapshot until the change shows and delivers the queued events. Devices are addressed
 * by name, and the ids learned when they were added are kept in the base class for the later
 * calls. A change that does not show in time ends in an exception.
 */
#pragma once

#include "fakes/platform/FakeAudioDevices.h"
#include "platform/pulse/PulseAudioDevices.h"
#include "support/PrivatePulseAudio.h"
#include "support/SpinUntil.h"

#include <QMap>
#include <QString>

#include <QCoreApplication>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

// A sound server whose devices a test adds and removes: a real PulseAudio
// daemon of the test's own, or the fake layer scripted to report what that
// daemon reports. Each change returns once its events reached the listeners.
class DeviceBench {
public:
    enum class Kind { nullSource, sineSource, loopbackOfNullSink };

    virtual ~DeviceBench() = default;
    virtual AudioDevices& devices() = 0;

    // The name must not be in use yet: a source already listed under it would end the wait at once
    // with its own id. For a loopback the id is that of the remapped source, not of the sink's
    // monitor.
    AudioDeviceId add(Kind kind, const QString& name) {
        addDevice(kind, name);
        AudioDeviceId id = 0;
        settle([&] {
            id = sourceNamed(devices().snapshot(), name);
            return id != 0;
        });
        m_ids.insert(name, id);
        return id;
    }
    // The id stays in m_ids, so idOf still answers for a removed device and a test can compare
    // against it afterwards.
    void remove(const QString& name) {
        removeDevice(name);
        // A loopback goes with its sink and the sink's monitor.
        const QString sink = name + QStringLiteral("_sink");
        // Removing "loop" waits until "loop", "loop_sink" and "loop_sink.monitor" are gone from
        // both lists. The prefix match also covers other devices whose names begin with
        // "loop_sink", and such a device would keep the wait from ending.
        settle([&] {
            const AudioDeviceSnapshot snapshot = devices().snapshot();
            for (const auto* list : {&snapshot.sources, &snapshot.sinks}) {
                for (const AudioDeviceInfo& device : *list) {
                    if (device.serverName == name || device.serverName.startsWith(sink))
                        return false;
                }
            }
            return true;
        });
    }
    void setDefault(const QString& name) {
        // Looked up before the change, so an unknown name throws without having touched the
        // server.
        const AudioDeviceId id = idOf(name);
        setDefaultDevice(name);
        settle([&] { return devices().snapshot().defaultSourceId == id; });
    }
    void setMuted(const QString& name, bool muted) {
        const AudioDeviceId id = idOf(name);
        setMutedDevice(name, muted);
        settle([&] {
            const AudioDeviceSnapshot snapshot = devices().snapshot();
            const AudioDeviceInfo* device = snapshot.source(id);
            // A source that is not listed counts as not done yet, so the wait goes on instead of
            // reading through a null pointer.
            return device && device->muted == muted;
        });
    }
    AudioDeviceId idOf(const QString& name) const {
        // Without this check QMap::value would return 0 for an unknown name, the value that
        // sourceNamed uses for "not found".
        if (!m_ids.contains(name))
            throw std::runtime_error("unknown device " + name.toStdString());
        return m_ids.value(name);
    }

protected:
    // The hooks only bring the change about; waiting for it to show is left to the public methods
    // that call them.
    virtual void addDevice(Kind kind, const QString& name) = 0;
    virtual void removeDevice(const QString& name) = 0;
    virtual void setDefaultDevice(const QString& name) = 0;
    virtual void setMutedDevice(const QString& name, bool muted) = 0;

private:
    static AudioDeviceId sourceNamed(const AudioDeviceSnapshot& snapshot, const QString& name) {
        for (const AudioDeviceInfo& device : snapshot.sources) {
            if (device.serverName == name)
                return device.id;
        }
        return 0;
    }

    // The layers queue a change's events before a snapshot can show it, so
    // once the snapshot does, delivering the queued calls hands every event
    // of the change to the listeners.
    void settle(const std::function<bool()>& done) {
        // Throwing stops the test here, before later steps run against a state that was never
        // reached.
        if (!spinUntil(done))
            throw std::runtime_error("the sound server did not show the change in time");
        QCoreApplication::sendPostedEvents();
    }

    QMap<QString, AudioDeviceId> m_ids;
};

class PulseDeviceBench final : public DeviceBench {
public:
    PulseDeviceBench() : m_devices(m_daemon.server()) {
        // Connecting takes a while, so the constructor waits for it; otherwise the first snapshots
        // of a test could come from a client that is not connected.
        if (!spinUntil([&] { return m_devices.snapshot().reachable; }))
            throw std::runtime_error("the client did not connect to the private daemon");
    }
    AudioDevices& devices() override { return m_devices; }
    PrivatePulseAudio& daemon() { return m_daemon; }

protected:
    void addDevice(Kind kind, const QString& name) override {
        switch (kind) {
        case Kind::nullSource:
            m_modules.insert(name, m_daemon.loadModule(QStringLiteral("module-null-source"),
                                                       {QStringLiteral("source_name=") + name}));
            break;
        case Kind::sineSource:
            m_modules.insert(name, m_daemon.loadModule(QStringLiteral("module-sine-source"),
                                                       {QStringLiteral("source_name=") + name}));
            break;
        // The sink is loaded first because the remapped source names the sink's monitor as its
        // master: "loop" reads from "loop_sink.monitor", which exists only once "loop_sink" does.
        case Kind::loopbackOfNullSink: {
            const QString sink = name + QStringLiteral("_sink");
            m_sinkModules.insert(name, m_daemon.loadModule(QStringLiteral("module-null-sink"),
                                                           {QStringLiteral("sink_name=") + sink}));
            m_modules.insert(name, m_daemon.loadModule(QStringLiteral("module-remap-source"),
                                                       {QStringLiteral("source_name=") + name,
                                                        QStringLiteral("master=") + sink + QStringLiteral(".monitor")}));
            break;
        }
        }
    }
    void removeDevice(const QString& name) override {
        // Unloaded in the reverse order of loading, the source before the sink it reads from.
        // Taking the entries out of the maps lets the name be added again.
        m_daemon.unloadModule(m_modules.take(name));
        if (m_sinkModules.contains(name))
            m_daemon.unloadModule(m_sinkModules.take(name));
    }
    void setDefaultDevice(const QString& name) override {
        // The command goes to the daemon and not through m_devices, which therefore has to notice
        // the change by itself.
        m_daemon.pactl({QStringLiteral("set-default-source"), name});
    }
    void setMutedDevice(const QString& name, bool muted) override {
        m_daemon.pactl({QStringLiteral("set-source-mute"), name, muted ? QStringLiteral("1") : QStringLiteral("0")});
    }

private:
    // Must stay declared before m_devices: members are built in this order, and the client needs
    // the daemon's address. Destruction runs the other way, so the client goes before its daemon.
    PrivatePulseAudio m_daemon;
    PulseAudioDevices m_devices;
    QMap<QString, QString> m_modules;
    // Holds an entry only for loopbacks, which is how removeDevice knows that there is a sink to
    // unload as well.
    QMap<QString, QString> m_sinkModules;
};

// Reports what the daemon reports for the same modules: the test sources are
// virtual (not hardware) devices, and a remap of a sink's monitor carries
// what that sink plays. The monitor itself is listed but flagged.
class FakeDeviceBench final : public DeviceBench {
public:
    AudioDevices& devices() override { return m_devices; }
    FakeAudioDevices& fake() { return m_devices; }

protected:
    void addDevice(Kind kind, const QString& name) override {
        AudioDeviceInfo info = FakeAudioDevices::input(name, name + QStringLiteral(" description"), kTransportVirtual);
        if (kind == Kind::loopbackOfNullSink) {
            AudioDeviceInfo sink = FakeAudioDevices::input(name + QStringLiteral("_sink"), name, kTransportVirtual);
            // Added first because the monitor below has to carry the sink's id.
            const AudioDeviceId sinkId = m_devices.addSink(sink);
            AudioDeviceInfo monitor = FakeAudioDevices::input(name + QStringLiteral("_sink.monitor"), name,
                                                              kTransportVirtual);
            monitor.isMonitor = true;
            monitor.monitorOfSinkId = sinkId;
            m_monitors.insert(name, m_devices.addSource(monitor));
            m_sinks.insert(name, sinkId);
            info.hasOutputStreams = true;
        }
        // Comes last, so when the wait in add finds this source, the sink and the monitor of a
        // loopback are already listed.
        m_devices.addSource(info);
    }
    void removeDevice(const QString& name) override {
        m_devices.removeDevice(idOf(name));
        // m_sinks and m_monitors are filled together, so one check covers both. The monitor goes
        // before the sink it refers to.
        if (m_sinks.contains(name)) {
            m_devices.removeDevice(m_monitors.take(name));
            m_devices.removeDevice(m_sinks.take(name));
        }
    }
    void setDefaultDevice(const QString& name) override { m_devices.setDefaultSource(idOf(name)); }
    void setMutedDevice(const QString& name, bool muted) override { m_devices.setMuted(idOf(name), muted); }

private:
    FakeAudioDevices m_devices;
    QMap<QString, AudioDeviceId> m_sinks;
    QMap<QString, AudioDeviceId> m_monitors;
};
