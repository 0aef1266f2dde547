#pragma once

#include "platform/pulse/AudioDevices.h"
#include "platform/pulse/OutputMuteControl.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <utility>

// Sound devices that tests script. Every change is reported as the sound
// server layer reports it: the snapshot first, then the event as a queued
// call on the thread that created the fake. Identifiers follow the same rule
// as there: one per direction and uid, never reused. Sinks can be muted as
// the sound server layer mutes them, with scripted refusals; every mute
// request is recorded as "mute(<id>,<true|false>)".
class FakeAudioDevices final : public AudioDevices, public OutputMuteControl {
public:
    FakeAudioDevices() { m_snapshot.reachable = true; }

    AudioDeviceSnapshot snapshot() const override {
        std::lock_guard lock(m_mutex);
        ++m_snapshotReads;
        return m_snapshot;
    }

    // A plausible input device; tests change the fields they care about.
    static AudioDeviceInfo input(const QString& uid, const QString& name, quint32 transport) {
        AudioDeviceInfo info;
        info.uid = uid;
        info.name = name;
        info.serverName = uid;
        info.transportType = transport;
        info.channelCount = 1;
        info.sampleRate = 48000;
        info.volume = 1.0;
        return info;
    }

    AudioDeviceId addSource(AudioDeviceInfo info) { return add(AudioDeviceDirection::input, std::move(info)); }
    AudioDeviceId addSink(AudioDeviceInfo info) {
        info.hasOutputStreams = true;
        return add(AudioDeviceDirection::output, std::move(info));
    }

    void removeDevice(AudioDeviceId id) {
        AudioDeviceDirection direction = AudioDeviceDirection::input;
        bool wasDefault = false;
        {
            std::lock_guard lock(m_mutex);
            direction = eraseLocked(id);
            wasDefault = id == m_snapshot.defaultSourceId;
        }
        postEvent({AudioDeviceEventKind::removed, direction, id});
        if (wasDefault)
            setDefaultSource(0);
    }

    void setDefaultSink(AudioDeviceId id) { setDefault(AudioDeviceDirection::output, id); }
    void setDefaultSource(AudioDeviceId id) { setDefault(AudioDeviceDirection::input, id); }

    // Mute and volume are read, not reported.
    void setMuted(AudioDeviceId id, bool muted, std::optional<double> volume = 1.0) {
        std::lock_guard lock(m_mutex);
        for (auto* list : {&m_snapshot.sources, &m_snapshot.sinks}) {
            for (AudioDeviceInfo& device : *list) {
                if (device.id == id) {
                    device.muted = muted;
                    device.volume = volume;
                }
            }
        }
    }

    // A sink's format changes, as when a Bluetooth headset switches profile.
    void changeSink(const AudioDeviceInfo& info) { change(AudioDeviceDirection::output, info); }

    // The next `times` mute requests for the sink fail with `status`.
    void refuseMutes(AudioDeviceId sink, int times, int status = 9) {
        std::lock_guard lock(m_mutex);
        for (int i = 0; i < times; ++i)
            m_refusals[sink].push_back(status);
    }
    void withoutMuteControl(AudioDeviceId sink) {
        std::lock_guard lock(m_mutex);
        m_withoutMute.insert(sink);
    }
    QStringList muteRequests() const {
        std::lock_guard lock(m_mutex);
        return m_muteRequests;
    }

    bool hasMuteControl(AudioDeviceId sink) const override {
        std::lock_guard lock(m_mutex);
        return m_snapshot.sink(sink) && !m_withoutMute.contains(sink);
    }

    int setSinkMute(AudioDeviceId sink, bool muted) override {
        if (beforeMute)
            beforeMute(sink, muted);
        std::lock_guard lock(m_mutex);
        m_muteRequests.append(QStringLiteral("mute(%1,%2)").arg(sink).arg(muted ? u"true" : u"false"));
        if (auto refusal = m_refusals.find(sink); refusal != m_refusals.end() && !refusal->second.empty()) {
            const int status = refusal->second.front();
            refusal->second.pop_front();
            return status;
        }
        for (AudioDeviceInfo& device : m_snapshot.sinks) {
            if (device.id == sink && !m_withoutMute.contains(sink)) {
                device.muted = muted;
                return 0;
            }
        }
        return 5;
    }

    void changeSource(const AudioDeviceInfo& info) { change(AudioDeviceDirection::input, info); }

    // The server is out of reach (the lists stay as they are) or back, as
    // when the connection at start-up completes after its first reader.
    void setReachable(bool reachable) {
        {
            std::lock_guard lock(m_mutex);
            m_snapshot.reachable = reachable;
        }
        if (reachable)
            postEvent({AudioDeviceEventKind::connected, AudioDeviceDirection::input, 0});
    }

    // Runs before each mute request takes effect, with what it asks.
    std::function<void(AudioDeviceId sink, bool muted)> beforeMute;

    void serverGone(int errorCode) {
        {
            std::lock_guard lock(m_mutex);
            m_snapshot = {};
            m_snapshot.errorCode = errorCode;
        }
        postEvent({AudioDeviceEventKind::serverGone, AudioDeviceDirection::input, 0});
    }

    int snapshotReads() const {
        std::lock_guard lock(m_mutex);
        return m_snapshotReads;
    }

private:
    void setDefault(AudioDeviceDirection direction, AudioDeviceId id) {
        {
            std::lock_guard lock(m_mutex);
            AudioDeviceId& current =
                direction == AudioDeviceDirection::input ? m_snapshot.defaultSourceId : m_snapshot.defaultSinkId;
            if (current == id)
                return;
            current = id;
        }
        postEvent({AudioDeviceEventKind::defaultChanged, direction, id});
    }

    void change(AudioDeviceDirection direction, const AudioDeviceInfo& info) {
        {
            std::lock_guard lock(m_mutex);
            for (AudioDeviceInfo& device :
                 direction == AudioDeviceDirection::input ? m_snapshot.sources : m_snapshot.sinks) {
                if (device.id == info.id)
                    device = info;
            }
        }
        postEvent({AudioDeviceEventKind::propertiesChanged, direction, info.id});
    }

    AudioDeviceId add(AudioDeviceDirection direction, AudioDeviceInfo info) {
        {
            std::lock_guard lock(m_mutex);
            const auto key = std::make_pair(direction, info.uid);
            if (!m_ids.contains(key))
                m_ids.emplace(key, m_nextId++);
            info.id = m_ids.at(key);
            (direction == AudioDeviceDirection::input ? m_snapshot.sources : m_snapshot.sinks).push_back(info);
        }
        postEvent({AudioDeviceEventKind::added, direction, info.id});
        return info.id;
    }

    AudioDeviceDirection eraseLocked(AudioDeviceId id) {
        if (std::erase_if(m_snapshot.sources, [&](const AudioDeviceInfo& d) { return d.id == id; }) > 0)
            return AudioDeviceDirection::input;
        std::erase_if(m_snapshot.sinks, [&](const AudioDeviceInfo& d) { return d.id == id; });
        return AudioDeviceDirection::output;
    }

    mutable std::mutex m_mutex;
    AudioDeviceSnapshot m_snapshot;
    std::map<std::pair<AudioDeviceDirection, QString>, AudioDeviceId> m_ids;
    AudioDeviceId m_nextId = 1;
    mutable int m_snapshotReads = 0;
    std::map<AudioDeviceId, std::deque<int>> m_refusals;
    std::set<AudioDeviceId> m_withoutMute;
    QStringList m_muteRequests;
};
