#pragma once

#include "platform/pulse/AudioDevices.h"

#include <QString>

#include <map>
#include <mutex>
#include <utility>

// Sound devices that tests script. Every change is reported as the sound
// server layer reports it: the snapshot first, then the event as a queued
// call on the thread that created the fake. Identifiers follow the same rule
// as there: one per direction and uid, never reused.
class FakeAudioDevices final : public AudioDevices {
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

    void setDefaultSource(AudioDeviceId id) {
        {
            std::lock_guard lock(m_mutex);
            if (m_snapshot.defaultSourceId == id)
                return;
            m_snapshot.defaultSourceId = id;
        }
        postEvent({AudioDeviceEventKind::defaultChanged, AudioDeviceDirection::input, id});
    }

    // Mute and volume are read, not reported.
    void setMuted(AudioDeviceId id, bool muted, std::optional<double> volume = 1.0) {
        std::lock_guard lock(m_mutex);
        for (AudioDeviceInfo& device : m_snapshot.sources) {
            if (device.id == id) {
                device.muted = muted;
                device.volume = volume;
            }
        }
    }

    void changeSource(const AudioDeviceInfo& info) {
        {
            std::lock_guard lock(m_mutex);
            for (AudioDeviceInfo& device : m_snapshot.sources) {
                if (device.id == info.id)
                    device = info;
            }
        }
        postEvent({AudioDeviceEventKind::propertiesChanged, AudioDeviceDirection::input, info.id});
    }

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
};
