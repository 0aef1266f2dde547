#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QObject;

// Identifier of a sound device for the life of the process. 0 means "no
// device" everywhere, so identifiers start at 1 (a sound server's own index
// may be 0). Sources and sinks share one identifier space.
using AudioDeviceId = quint32;

constexpr quint32 fourCharCode(const char (&code)[5]) {
    return (quint32(static_cast<unsigned char>(code[0])) << 24) | (quint32(static_cast<unsigned char>(code[1])) << 16)
           | (quint32(static_cast<unsigned char>(code[2])) << 8) | quint32(static_cast<unsigned char>(code[3]));
}

// Transport types as four-character codes; the routing rules and their log
// lines are written in these codes. 0 means unknown.
constexpr quint32 kTransportBuiltIn = fourCharCode("bltn");
constexpr quint32 kTransportUSB = fourCharCode("usb ");
constexpr quint32 kTransportBluetooth = fourCharCode("blue");
constexpr quint32 kTransportBluetoothLE = fourCharCode("blea");
constexpr quint32 kTransportVirtual = fourCharCode("virt");
constexpr quint32 kTransportAggregate = fourCharCode("grup");
constexpr quint32 kTransportAutoAggregate = fourCharCode("fgrp");
constexpr quint32 kTransportAirPlay = fourCharCode("airp");
constexpr quint32 kTransportPCI = fourCharCode("pci ");
constexpr quint32 kTransportFireWire = fourCharCode("1394");
constexpr quint32 kTransportThunderbolt = fourCharCode("thun");
constexpr quint32 kTransportRemoteScreen = fourCharCode("rscr");
constexpr quint32 kTransportRemoteStream = fourCharCode("rstr");

// What a device is doing, as the sound server reports it.
enum class AudioDeviceState {
    // Not reported, or a state this layer does not know.
    unknown,
    // A stream records from it (a source) or plays to it (a sink).
    running,
    // Open, but no stream uses it.
    idle,
    suspended,
};

// One source (input) or sink (output) as the sound server describes it.
struct AudioDeviceInfo {
    AudioDeviceId id = 0;
    // Stays the same while the device is present, across server restarts of
    // the same device and across a Bluetooth profile switch.
    QString uid;
    // The description people see.
    QString name;
    // The sound server's own name of the device.
    QString serverName;
    quint32 transportType = 0;
    bool isAggregateClass = false;
    // For a source: it carries what an output plays (a remap or loopback of a
    // sink's monitor). Always true for a sink.
    bool hasOutputStreams = false;
    // A monitor source of a sink; never a microphone.
    bool isMonitor = false;
    AudioDeviceId monitorOfSinkId = 0;
    int channelCount = 0;
    double sampleRate = 0;
    bool muted = false;
    // Linear, 1.0 is the nominal full volume; the loudest channel counts.
    std::optional<double> volume;
    // False while the device's active port reports that nothing is plugged in.
    bool isConnected = true;
    // Changes with every stream that starts or stops, so a change is no
    // event; it is read from the snapshot.
    AudioDeviceState state = AudioDeviceState::unknown;

    bool operator==(const AudioDeviceInfo&) const = default;
};

// A stream that records from a source (a source-output), with what its
// client tells of itself. The client chooses these properties, so they name
// the process only as far as the client is honest.
struct AudioSourceOutputInfo {
    // The source it records from; 0 while that source is not listed.
    AudioDeviceId sourceId = 0;
    // Paused by its client: the source delivers nothing to it.
    bool corked = false;
    // "application.process.id"; none when missing or not a process id.
    std::optional<qint32> processID;
    // "application.process.binary", the file name of the client's
    // executable; empty when missing.
    QString processBinary;

    bool operator==(const AudioSourceOutputInfo&) const = default;
};

// Everything known about the server at one moment.
struct AudioDeviceSnapshot {
    // False before the first connection completed and after the server went
    // away; every list is empty then.
    bool reachable = false;
    // The sound server's error number while it is not reachable.
    int errorCode = 0;
    // Sources (monitors included) and sinks, in the order they appeared.
    std::vector<AudioDeviceInfo> sources;
    std::vector<AudioDeviceInfo> sinks;
    // The server's defaults; 0 when it has none.
    AudioDeviceId defaultSourceId = 0;
    AudioDeviceId defaultSinkId = 0;
    // The record streams of every client, this program's own included, in
    // the order they appeared. They are no events either.
    std::vector<AudioSourceOutputInfo> sourceOutputs;

    const AudioDeviceInfo* source(AudioDeviceId id) const;
    const AudioDeviceInfo* sink(AudioDeviceId id) const;
    // Sources that can be microphones: every source but the monitors.
    std::vector<AudioDeviceInfo> inputSources() const;
    // The default source unless it is a monitor (then 0).
    AudioDeviceId defaultInputId() const;
};

enum class AudioDeviceDirection { input, output };

enum class AudioDeviceEventKind {
    // The first complete view of a server is there.
    connected,
    added,
    removed,
    // The default source (input) or sink (output) is another device.
    defaultChanged,
    // Name, kind, format or plug state of a device changed (mute, volume and
    // running state changes are not events; they are read from the snapshot).
    propertiesChanged,
    serverGone,
};

struct AudioDeviceEvent {
    AudioDeviceEventKind kind = AudioDeviceEventKind::connected;
    AudioDeviceDirection direction = AudioDeviceDirection::input;
    AudioDeviceId deviceId = 0;

    bool operator==(const AudioDeviceEvent&) const = default;
};

// The sound devices of the machine. The snapshot may be read from any
// thread. Listeners run on the thread that created the object (the GUI
// thread), through queued calls, after the snapshot already shows the change.
class AudioDevices {
public:
    using Listener = std::function<void(const AudioDeviceEvent&)>;

    AudioDevices();
    virtual ~AudioDevices();
    AudioDevices(const AudioDevices&) = delete;
    AudioDevices& operator=(const AudioDevices&) = delete;

    virtual AudioDeviceSnapshot snapshot() const = 0;

    int addListener(Listener listener);
    void removeListener(int token);

protected:
    // Any thread: hands the event to the listeners on the owner's thread.
    void postEvent(const AudioDeviceEvent& event);

private:
    void deliver(const AudioDeviceEvent& event);

    std::unique_ptr<QObject> m_receiver;
    std::map<int, Listener> m_listeners;
    int m_nextToken = 1;
};
