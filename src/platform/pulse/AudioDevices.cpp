/*
 * Looks up devices in a snapshot and carries device events from any thread to the listeners on the
 * owner's thread. postEvent queues a call on the receiver object, and deliver then calls the
 * listeners in token order. The listener map has no lock, so adding and removing must happen on
 * the owner's thread too.
 */
#include "platform/pulse/AudioDevices.h"

#include "core/Log.h"

#include <QObject>

#include <exception>

using namespace Qt::Literals::StringLiterals;

namespace {

// The result points into the given list, so it is valid only while that list lives unchanged.
const AudioDeviceInfo* findById(const std::vector<AudioDeviceInfo>& devices, AudioDeviceId id) {
    // Keeps 0 from matching an entry whose id was left at its default.
    if (id == 0)
        return nullptr;
    for (const AudioDeviceInfo& device : devices) {
        if (device.id == id)
            return &device;
    }
    return nullptr;
}

} // namespace

const AudioDeviceInfo* AudioDeviceSnapshot::source(AudioDeviceId id) const { return findById(sources, id); }

const AudioDeviceInfo* AudioDeviceSnapshot::sink(AudioDeviceId id) const { return findById(sinks, id); }

std::vector<AudioDeviceInfo> AudioDeviceSnapshot::inputSources() const {
    std::vector<AudioDeviceInfo> inputs;
    for (const AudioDeviceInfo& device : sources) {
        if (!device.isMonitor)
            inputs.push_back(device);
    }
    return inputs;
}

AudioDeviceId AudioDeviceSnapshot::defaultInputId() const {
    const AudioDeviceInfo* device = source(defaultSourceId);
    // A default id that is not listed gives 0, just as a monitor does.
    return device && !device->isMonitor ? device->id : 0;
}

AudioDevices::AudioDevices() : m_receiver(std::make_unique<QObject>()) {}

AudioDevices::~AudioDevices() = default;

int AudioDevices::addListener(Listener listener) {
    const int token = m_nextToken++;
    m_listeners.emplace(token, std::move(listener));
    return token;
}

void AudioDevices::removeListener(int token) { m_listeners.erase(token); }

void AudioDevices::postEvent(const AudioDeviceEvent& event) {
    // The receiver lives on the owner's thread and dies with this object, so
    // a call still queued when the object goes is dropped by Qt.
    QMetaObject::invokeMethod(m_receiver.get(), [this, event] { deliver(event); }, Qt::QueuedConnection);
}

void AudioDevices::deliver(const AudioDeviceEvent& event) {
    // A listener may remove itself or another one while it runs.
    std::vector<int> tokens;
    // Tokens are collected and looked up again one by one, so a listener removed earlier in the
    // round is skipped and one added during it waits for the next event.
    tokens.reserve(m_listeners.size());
    for (const auto& entry : m_listeners)
        tokens.push_back(entry.first);
    for (int token : tokens) {
        const auto found = m_listeners.find(token);
        if (found == m_listeners.end())
            continue;
        // The copy keeps the function alive while it runs, even if it erases its own map entry.
        const Listener listener = found->second;
        // Caught per listener, so one failure neither stops the rest nor escapes into Qt's event
        // loop.
        try {
            listener(event);
        } catch (const std::exception& error) {
            logLine(u"AudioDevices", u"listener failed: %1"_s.arg(QString::fromUtf8(error.what())));
        } catch (...) {
            logLine(u"AudioDevices", u"listener failed");
        }
    }
}
