/*
 * Keeps a table of the sound server's sources, sinks and record streams, hands out copies of it,
 * posts an event when a device listing or a default changes, and mutes sinks on request. Once a
 * context is ready, Impl subscribes to changes and reads four initial lists; when the last of them
 * is finished the table becomes visible and "connected" is posted. After that a subscription event
 * leads to a lookup or a removal, which rewrites one entry. A lost connection empties the table
 * and sets a timer for the next attempt. Two locks are in play: the mainloop's for the context and
 * its operations, and `mutex` for the table; callbacks take `mutex` while the mainloop is locked,
 * so never wait for the mainloop lock while holding `mutex`.
 */
#include "platform/pulse/PulseAudioDevices.h"
#include "platform/pulse/PulseRecordConnection.h"

#include "core/Log.h"
#include "platform/pulse/PulseDeviceFacts.h"

#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>

#include <QByteArray>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr auto kPulseAudioDevicesTag = u"PulseAudio";

// No exception may unwind through the client library's C frames.
template <typename F>
void guarded(const char* where, F&& body) noexcept {
    // Being noexcept, this ends the program if the logging in a handler throws as well; only the
    // body is covered. Callers that must do something after a failure, such as waking a waiter, do
    // it outside the guarded body.
    try {
        body();
    } catch (const std::exception& error) {
        logLine(kPulseAudioDevicesTag, u"callback failed where=%1 error=%2"_s.arg(QString::fromUtf8(where), QString::fromUtf8(error.what())));
    } catch (...) {
        logLine(kPulseAudioDevicesTag, u"callback failed where=%1"_s.arg(QString::fromUtf8(where)));
    }
}

QHash<QString, QString> propertiesOf(pa_proplist* list) {
    QHash<QString, QString> properties;
    if (!list)
        return properties;
    void* state = nullptr;
    while (const char* key = pa_proplist_iterate(list, &state)) {
        // The library gives null for a value that is not valid text, so binary properties are left
        // out of the result.
        if (const char* value = pa_proplist_gets(list, key))
            properties.insert(QString::fromUtf8(key), QString::fromUtf8(value));
    }
    return properties;
}


// Sources and sinks report their states with the same values.
AudioDeviceState pulseDeviceState(int state) {
    // States such as "being set up" or "unlinked" have no counterpart here and become unknown. The
    // parameter is an int so that both the source and the sink enumeration can be passed.
    switch (state) {
    case PA_SOURCE_RUNNING:
        return AudioDeviceState::running;
    case PA_SOURCE_IDLE:
        return AudioDeviceState::idle;
    case PA_SOURCE_SUSPENDED:
        return AudioDeviceState::suspended;
    default:
        return AudioDeviceState::unknown;
    }
}
// pulseDeviceState compares with the source constants only; the build stops here if the sink
// constants ever had other values.
static_assert(int(PA_SINK_RUNNING) == int(PA_SOURCE_RUNNING) && int(PA_SINK_IDLE) == int(PA_SOURCE_IDLE)
              && int(PA_SINK_SUSPENDED) == int(PA_SOURCE_SUSPENDED));

// What a source or sink info callback hands over, common to both kinds.
struct RawDevice {
    uint32_t index = PA_INVALID_INDEX;
    QString name;
    QString description;
    QHash<QString, QString> properties;
    bool hardware = false;
    // Stays PA_INVALID_INDEX for a sink and for a source that is no monitor; describe() tells
    // monitors by this alone.
    uint32_t monitorOfSink = PA_INVALID_INDEX;
    pa_sample_spec spec {};
    pa_cvolume volume {};
    bool muted = false;
    bool portUnplugged = false;
    AudioDeviceState state = AudioDeviceState::unknown;
};

// A device without ports, or with a port whose availability the server does not know, counts as
// plugged in. Only a definite "no" marks it unplugged.
template <typename PortInfo>
bool isUnplugged(const PortInfo* port) {
    return port && port->available == PA_PORT_AVAILABLE_NO;
}

// Sources and sinks share these fields under the same names.
template <typename Info>
RawDevice rawDevice(const Info& info, bool hardware) {
    // Everything is copied into values owned here, because the library's info structure and its
    // strings are valid only while the callback runs.
    RawDevice raw;
    raw.index = info.index;
    raw.name = QString::fromUtf8(info.name);
    raw.description = QString::fromUtf8(info.description ? info.description : "");
    raw.properties = propertiesOf(info.proplist);
    raw.hardware = hardware;
    raw.spec = info.sample_spec;
    raw.volume = info.volume;
    raw.muted = info.mute != 0;
    raw.portUnplugged = isUnplugged(info.active_port);
    raw.state = pulseDeviceState(info.state);
    return raw;
}

RawDevice rawSource(const pa_source_info& info) {
    RawDevice raw = rawDevice(info, (info.flags & PA_SOURCE_HARDWARE) != 0);
    raw.monitorOfSink = info.monitor_of_sink;
    return raw;
}

RawDevice rawSink(const pa_sink_info& info) { return rawDevice(info, (info.flags & PA_SINK_HARDWARE) != 0); }

// `index` is the server's number, by which events and lookups name a device, while `info.id` is
// the identifier handed to callers. Both are needed to go from one to the other, as setSinkMute
// does.
struct Entry {
    uint32_t index = PA_INVALID_INDEX;
    uint32_t monitorOfSink = PA_INVALID_INDEX;
    AudioDeviceInfo info;
};

// A record stream as listed; its source is kept by the server's index and
// turned into an identifier when a snapshot is taken, so a stream listed
// before its source still finds it.
struct RecordStreamEntry {
    uint32_t index = PA_INVALID_INDEX;
    uint32_t sourceIndex = PA_INVALID_INDEX;
    AudioSourceOutputInfo info;
};

// A process id as a client writes it into its properties: decimal digits of
// a positive 32-bit number, nothing else.
std::optional<qint32> pulseProcessIDProperty(const char* text) {
    if (!text)
        return std::nullopt;
    const QByteArray digits(text);
    // The digits are checked first because toInt would also take a sign or surrounding blanks.
    // "1234" gives 1234; "+12", " 12" and "" stop here; "0" and "2147483648" pass this test but
    // fail the next, the latter because it exceeds a 32-bit int.
    if (digits.isEmpty() || !std::all_of(digits.cbegin(), digits.cend(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    bool ok = false;
    const int pid = digits.toInt(&ok);
    if (!ok || pid <= 0)
        return std::nullopt;
    return pid;
}

RecordStreamEntry recordStreamEntry(const pa_source_output_info& info) {
    RecordStreamEntry entry;
    entry.index = info.index;
    entry.sourceIndex = info.source;
    entry.info.corked = info.corked != 0;
    if (info.proplist) {
        // The lookup gives null when the client did not set the property, which the parser turns
        // into no process id.
        entry.info.processID = pulseProcessIDProperty(pa_proplist_gets(info.proplist, PA_PROP_APPLICATION_PROCESS_ID));
        if (const char* binary = pa_proplist_gets(info.proplist, PA_PROP_APPLICATION_PROCESS_BINARY))
            entry.info.processBinary = QString::fromUtf8(binary);
    }
    return entry;
}

// Everything but mute, volume and state: a change there is worth an event.
bool sameListing(const AudioDeviceInfo& a, const AudioDeviceInfo& b) {
    // Works on copies with the ignored fields set to equal values, so a field added to
    // AudioDeviceInfo later takes part in the comparison by itself.
    AudioDeviceInfo left = a;
    AudioDeviceInfo right = b;
    left.muted = right.muted = false;
    left.volume = right.volume = std::nullopt;
    left.state = right.state = AudioDeviceState::unknown;
    return left == right;
}

} // namespace

struct PulseAudioDevices::Impl {
    explicit Impl(PulseAudioDevices& owner) : owner(owner) {}

    PulseAudioDevices& owner;
    pa_threaded_mainloop* loop = nullptr;
    // The current connection; null between a loss and the next attempt.
    // Changed only on the client-library thread (or before it runs) with the
    // mainloop locked.
    pa_context* context = nullptr;
    // Empty means that connect() passes null and the client library picks the server itself.
    QByteArray serverAddress;
    PulseReconnectDelays reconnectDelays;
    // Set while an attempt is waiting for its time, null otherwise; scheduleReconnect relies on
    // this to keep at most one pending.
    pa_time_event* retryEvent = nullptr;
    // The last wait used; zero means that the next one starts again at reconnectDelays.first.
    std::chrono::milliseconds retryDelay {0};

    // The table; guarded by `mutex`, written only on the client-library thread.
    mutable std::mutex mutex;
    // True only from the end of the initial reading to the next loss. While it is false,
    // snapshot() and hasMuteControl() ignore the table, so a half-read one is not seen.
    bool reachable = false;
    int errorCode = 0;
    std::vector<Entry> sources;
    std::vector<Entry> sinks;
    std::vector<RecordStreamEntry> sourceOutputs;
    // The defaults arrive as names. They are kept so that the identifiers below can be worked out
    // again whenever a list changes.
    QString defaultSourceName;
    QString defaultSinkName;
    AudioDeviceId defaultSourceId = 0;
    AudioDeviceId defaultSinkId = 0;
    // Identifiers are handed out once per direction and uid and never reused,
    // so a device that comes back keeps its identifier.
    std::map<std::pair<AudioDeviceDirection, QString>, AudioDeviceId> ids;
    // Starts at 1 because 0 stands for "no device" in the defaults and in monitorOfSinkId.
    AudioDeviceId nextId = 1;

    // Client-library thread only.
    bool wasReady = false;
    // Written on the client-library thread but read through playbackStreamChanges() without a
    // lock, hence atomic. A reader compares two values to learn whether something may have
    // changed; the number itself is no count of streams.
    std::atomic<std::uint64_t> playbackStreamChanges {0};
    // Keeps repeated attempts during one outage from logging the same failure each time; cleared
    // when a full view has been read.
    bool failureReported = false;
    // Initial answers still awaited. Above zero it holds back the events in post(); at zero
    // initialStepDone ignores further calls.
    int initialStepsLeft = 0;

    std::vector<Entry>& entries(AudioDeviceDirection direction) {
        return direction == AudioDeviceDirection::input ? sources : sinks;
    }

    AudioDeviceId idFor(AudioDeviceDirection direction, const QString& uid) {
        // The direction is part of the key, so a source and a sink with the same uid get different
        // identifiers.
        const auto key = std::make_pair(direction, uid);
        const auto found = ids.find(key);
        if (found != ids.end())
            return found->second;
        const AudioDeviceId id = nextId++;
        ids.emplace(key, id);
        return id;
    }

    AudioDeviceId sinkIdForIndex(uint32_t index) const {
        for (const Entry& entry : sinks) {
            if (entry.index == index)
                return entry.info.id;
        }
        // 0 while the sink is not listed yet; upsert() fills in the identifier on its monitors
        // when the sink arrives.
        return 0;
    }

    // Looks the master up among the sources by server name, and answers false for a master that is
    // not listed at that moment.
    bool carriesOutput(const QString& masterName) const {
        if (masterName.isEmpty())
            return false;
        for (const Entry& entry : sources) {
            if (entry.info.serverName == masterName)
                return entry.info.isMonitor || entry.info.hasOutputStreams;
        }
        return false;
    }

    // Caller holds `mutex`, since this reads both lists and may hand out a new identifier.
    AudioDeviceInfo describe(AudioDeviceDirection direction, const RawDevice& raw) {
        PulseDeviceFacts facts;
        facts.serverName = raw.name;
        facts.properties = raw.properties;
        facts.hardware = raw.hardware;
        facts.isSink = direction == AudioDeviceDirection::output;
        facts.isMonitor = raw.monitorOfSink != PA_INVALID_INDEX;
        facts.masterCarriesOutput = carriesOutput(raw.properties.value(u"device.master_device"_s));
        const PulseDeviceFacts::Class kind = facts.classify();

        QString uid = facts.uid();
        // Two devices of one direction must not share a uid, or idFor would give them one
        // identifier. If another entry already has uid "A", a device with server name "b" becomes
        // "A#b". The comparison skips the entry with the same index, so a device does not collide
        // with its own earlier listing.
        for (const Entry& other : entries(direction)) {
            if (other.index != raw.index && other.info.uid == uid) {
                uid += u"#"_s + raw.name;
                break;
            }
        }

        AudioDeviceInfo info;
        info.id = idFor(direction, uid);
        info.uid = uid;
        info.name = raw.description.isEmpty() ? raw.name : raw.description;
        info.serverName = raw.name;
        info.transportType = kind.transportType;
        info.isAggregateClass = kind.isAggregateClass;
        info.hasOutputStreams = kind.hasOutputStreams;
        info.isMonitor = facts.isMonitor;
        info.monitorOfSinkId = facts.isMonitor ? sinkIdForIndex(raw.monitorOfSink) : 0;
        info.channelCount = raw.spec.channels;
        info.sampleRate = raw.spec.rate;
        info.muted = raw.muted;
        // The loudest channel stands for the device, as a fraction of normal volume: channels at
        // 32768 and 16384 against a PA_VOLUME_NORM of 65536 give 0.5. Amplification gives values
        // above 1. Without channels the volume stays unset.
        if (raw.volume.channels > 0)
            info.volume = double(pa_cvolume_max(&raw.volume)) / double(PA_VOLUME_NORM);
        info.isConnected = !raw.portUnplugged;
        info.state = raw.state;
        return info;
    }

    // Caller holds `mutex`; appends the events the change causes.
    void updateDefaults(std::vector<AudioDeviceEvent>& events) {
        // An empty or unlisted name gives 0. A default named by the server before its device is
        // listed therefore starts as 0, and the event follows when upsert() adds the device and
        // calls this again. In the same way, removing the default device posts a change to 0.
        const auto idByName = [](const std::vector<Entry>& list, const QString& name) -> AudioDeviceId {
            for (const Entry& entry : list) {
                if (entry.info.serverName == name)
                    return entry.info.id;
            }
            return 0;
        };
        const AudioDeviceId source = idByName(sources, defaultSourceName);
        const AudioDeviceId sink = idByName(sinks, defaultSinkName);
        if (source != defaultSourceId) {
            defaultSourceId = source;
            events.push_back({AudioDeviceEventKind::defaultChanged, AudioDeviceDirection::input, source});
        }
        if (sink != defaultSinkId) {
            defaultSinkId = sink;
            events.push_back({AudioDeviceEventKind::defaultChanged, AudioDeviceDirection::output, sink});
        }
    }

    // Called with `mutex` held: whoever sees the change in a snapshot finds
    // its event already queued.
    void post(const std::vector<AudioDeviceEvent>& events) {
        // Until the first complete view is there, its "connected" event
        // stands for every change made while it was being read.
        if (initialStepsLeft > 0)
            return;
        for (const AudioDeviceEvent& event : events)
            owner.postEvent(event);
    }

    void upsert(AudioDeviceDirection direction, const RawDevice& raw) {
        std::vector<AudioDeviceEvent> events;
        {
            std::lock_guard lock(mutex);
            AudioDeviceInfo info = describe(direction, raw);
            std::vector<Entry>& list = entries(direction);
            // The match is by the server's index, not by identifier. If the same index now
            // describes another identifier, listeners see the old device removed and the new one
            // added, in that order.
            auto existing = std::find_if(list.begin(), list.end(), [&](const Entry& e) { return e.index == raw.index; });
            if (existing == list.end()) {
                list.push_back({raw.index, raw.monitorOfSink, info});
                events.push_back({AudioDeviceEventKind::added, direction, info.id});
            } else if (existing->info.id != info.id) {
                events.push_back({AudioDeviceEventKind::removed, direction, existing->info.id});
                events.push_back({AudioDeviceEventKind::added, direction, info.id});
                *existing = {raw.index, raw.monitorOfSink, info};
            } else {
                // Compared before the entry is overwritten. Mute, volume and state are still
                // stored below when nothing else differs, so a snapshot shows them although no
                // event is posted.
                const bool listingChanged = !sameListing(existing->info, info);
                *existing = {raw.index, raw.monitorOfSink, info};
                if (listingChanged)
                    events.push_back({AudioDeviceEventKind::propertiesChanged, direction, info.id});
            }
            if (direction == AudioDeviceDirection::output) {
                // A sink's monitor may have been listed before the sink itself.
                for (Entry& source : sources) {
                    if (source.monitorOfSink == raw.index)
                        source.info.monitorOfSinkId = info.id;
                }
            }
            // Runs after the list has its new content, because the defaults are looked up in it;
            // the device's own event thus comes before a defaultChanged that refers to it.
            updateDefaults(events);
            post(events);
        }
    }

    void remove(AudioDeviceDirection direction, uint32_t index) {
        std::vector<AudioDeviceEvent> events;
        {
            std::lock_guard lock(mutex);
            std::vector<Entry>& list = entries(direction);
            auto existing = std::find_if(list.begin(), list.end(), [&](const Entry& e) { return e.index == index; });
            // A removal can name a device that never made it into the table, for instance one that
            // was gone before its lookup was answered. It then causes no event.
            if (existing == list.end())
                return;
            events.push_back({AudioDeviceEventKind::removed, direction, existing->info.id});
            list.erase(existing);
            if (direction == AudioDeviceDirection::output) {
                for (Entry& source : sources) {
                    // Only the identifier is reset. The source keeps the sink's index until it is
                    // listed again or removed itself.
                    if (source.monitorOfSink == index)
                        source.info.monitorOfSinkId = 0;
                }
            }
            updateDefaults(events);
            post(events);
        }
    }

    void upsertOutput(const RecordStreamEntry& entry) {
        std::lock_guard lock(mutex);
        auto existing = std::find_if(sourceOutputs.begin(), sourceOutputs.end(),
                                     [&](const RecordStreamEntry& e) { return e.index == entry.index; });
        if (existing == sourceOutputs.end())
            sourceOutputs.push_back(entry);
        else
            *existing = entry;
    }

    void removeOutput(uint32_t index) {
        std::lock_guard lock(mutex);
        std::erase_if(sourceOutputs, [&](const RecordStreamEntry& e) { return e.index == index; });
    }

    void applyServerInfo(const pa_server_info& info) {
        std::vector<AudioDeviceEvent> events;
        {
            std::lock_guard lock(mutex);
            // The server may have no default, in which case the name is null and is stored as
            // empty.
            defaultSourceName = QString::fromUtf8(info.default_source_name ? info.default_source_name : "");
            defaultSinkName = QString::fromUtf8(info.default_sink_name ? info.default_sink_name : "");
            updateDefaults(events);
            post(events);
        }
    }

    // Mainloop locked. A failure comes back through `lost`.
    void connect() {
        pa_context* created = pa_context_new(pa_threaded_mainloop_get_api(loop), "Murmurscribe");
        if (!created) {
            logLine(kPulseAudioDevicesTag, u"cannot create the client context");
            scheduleReconnect(nullptr);
            return;
        }
        context = created;
        pa_context_set_state_callback(created, &Impl::onContextState, this);
        // A refusal can reach the state callback before the call returns,
        // which lets go of the context: hold it until its error is read.
        pa_context_ref(created);
        // PA_CONTEXT_NOAUTOSPAWN keeps the library from starting a sound server of its own; this
        // class only waits for one to appear. A zero result merely means that connecting has
        // begun, and the outcome arrives in onContextState.
        const bool refused = pa_context_connect(created, serverAddress.isEmpty() ? nullptr : serverAddress.constData(),
                                                PA_CONTEXT_NOAUTOSPAWN, nullptr)
                             < 0;
        // If the state callback has already handled the refusal, releaseContext has set `context`
        // to null and this test fails, so one failure is not passed to lost() twice.
        if (refused && context == created)
            lost(pa_context_errno(created));
        pa_context_unref(created);
    }

    // The server can come back (a restarted PipeWire, a sound server that
    // starts after us), so a lost connection is tried again, less often the
    // longer it stays away. The wait is on the monotonic clock when a context
    // is at hand to set it.
    void scheduleReconnect(pa_context* basis) {
        if (retryEvent)
            return;
        // Doubles from the first wait up to the longest. With 500 ms and 3000 ms as the limits the
        // waits would be 500, 1000, 2000, 3000 and then 3000 again, until initialStepDone sets the
        // delay back to zero.
        retryDelay = retryDelay.count() == 0 ? reconnectDelays.first
                                             : std::min(retryDelay * 2, reconnectDelays.longest);
        const pa_usec_t delay = pa_usec_t(retryDelay.count()) * PA_USEC_PER_MSEC;
        if (basis) {
            retryEvent = pa_context_rttime_new(basis, pa_rtclock_now() + delay, &Impl::onReconnectTime, this);
            return;
        }
        // Without a context only the mainloop's own timer is left, and that one takes a wall-clock
        // time.
        timeval when {};
        pa_gettimeofday(&when);
        pa_timeval_add(&when, delay);
        pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop);
        retryEvent = api->time_new(api, &when, &Impl::onReconnectTime, this);
    }

    static void onReconnectTime(pa_mainloop_api* api, pa_time_event* event, const timeval*, void* userdata) {
        auto* self = static_cast<Impl*>(userdata);
        // The event is freed and cleared before connecting, because connect() can fail at once and
        // come back to scheduleReconnect, which does nothing while `retryEvent` is set. That would
        // leave no further attempt pending.
        api->time_free(event);
        self->retryEvent = nullptr;
        guarded("reconnect", [&] { self->connect(); });
    }

    // Mainloop locked; may run inside the context's own state callback, which
    // holds a reference of its own until it returns. Streams on the context
    // hold theirs.
    void releaseContext(bool disconnect) {
        if (!context)
            return;
        // The callbacks go first: disconnecting changes the context's state, and the state
        // callback would take that for a loss and schedule a new attempt, even during destruction.
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_set_subscribe_callback(context, nullptr, nullptr);
        if (disconnect)
            pa_context_disconnect(context);
        // `context` is null before the reference is dropped, so a later call finds nothing to
        // release.
        pa_context_unref(std::exchange(context, nullptr));
    }

    void initialStepDone() {
        // Counts the four initial answers in whatever order they finish; only the one that brings
        // the counter from 1 to 0 goes on. Once lost() has set it to 0, a late call returns here
        // without announcing a connection.
        if (initialStepsLeft <= 0 || --initialStepsLeft > 0)
            return;
        retryDelay = std::chrono::milliseconds(0);
        failureReported = false;
        logLine(kPulseAudioDevicesTag, u"connected sources=%1 sinks=%2"_s.arg(sources.size()).arg(sinks.size()));
        // The flag and the event change under one lock, so whoever sees a reachable snapshot finds
        // "connected" already queued.
        std::lock_guard lock(mutex);
        reachable = true;
        errorCode = 0;
        owner.postEvent({AudioDeviceEventKind::connected, AudioDeviceDirection::input, 0});
    }

    // Runs on every failed attempt as well as on a real loss. Identifiers in `ids` survive it, so
    // devices keep theirs across a reconnect, while indexes, names and lists belong to the old
    // connection and are dropped. No "removed" events are posted for single devices; serverGone
    // stands for them all, and only if the context had become ready.
    void lost(int code) {
        initialStepsLeft = 0;
        // Logged before the table changes, so whoever sees the change can
        // find the line.
        if (wasReady)
            logLine(kPulseAudioDevicesTag, u"sound server gone error=%1"_s.arg(pulseErrorText(code)));
        else if (!failureReported)
            logLine(kPulseAudioDevicesTag, u"sound server not reachable error=%1"_s.arg(pulseErrorText(code)));
        failureReported = true;
        {
            std::lock_guard lock(mutex);
            reachable = false;
            errorCode = code;
            sources.clear();
            sinks.clear();
            sourceOutputs.clear();
            defaultSourceName.clear();
            defaultSinkName.clear();
            defaultSourceId = 0;
            defaultSinkId = 0;
            if (wasReady)
                owner.postEvent({AudioDeviceEventKind::serverGone, AudioDeviceDirection::input, 0});
        }
        wasReady = false;
        // The retry's timer is set through the failed context before it goes.
        scheduleReconnect(context);
        releaseContext(false);
    }

    // Callbacks of the client library, on its thread.

    static void onContextState(pa_context* context, void* userdata) {
        auto* self = static_cast<Impl*>(userdata);
        guarded("context_state", [&] {
            switch (pa_context_get_state(context)) {
            case PA_CONTEXT_READY:
                self->onReady(context);
                break;
            case PA_CONTEXT_FAILED:
            case PA_CONTEXT_TERMINATED:
                self->lost(pa_context_errno(context));
                break;
            default:
                break;
            }
            // Wakes threads that wait on this mainloop for the context to change its state.
            pa_threaded_mainloop_signal(self->loop, 0);
        });
    }

    void onReady(pa_context* c) {
        wasReady = true;
        // One step each for the sinks, the sources, the source outputs and the server info
        // requested below. A request added to the initial reading needs its own initialStepDone
        // call and a higher number here.
        initialStepsLeft = 4;
        pa_context_set_subscribe_callback(c, &Impl::onSubscription, this);
        const auto mask = pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SINK
                                                 | PA_SUBSCRIPTION_MASK_SOURCE_OUTPUT | PA_SUBSCRIPTION_MASK_SINK_INPUT
                                                 | PA_SUBSCRIPTION_MASK_SERVER);
        // Playback streams may have come and gone while there was no connection, so a new
        // connection counts as a change.
        playbackStreamChanges.fetch_add(1, std::memory_order_release);
        // Subscribing comes before the lists are requested, so a change made while they are being
        // read still brings an event and a fresh lookup.
        unref(pa_context_subscribe(c, mask, nullptr, nullptr));
        // Sinks are asked for before sources so that a monitor usually finds its sink's identifier
        // at once; upsert() covers the other order.
        unref(pa_context_get_sink_info_list(c, &Impl::onSinkList, this));
        unref(pa_context_get_source_info_list(c, &Impl::onSourceList, this));
        unref(pa_context_get_source_output_info_list(c, &Impl::onSourceOutputList, this));
        unref(pa_context_get_server_info(c, &Impl::onInitialServerInfo, this));
    }

    static void unref(pa_operation* operation) {
        // Gives up only this side's reference; the request goes on and its callback still runs. A
        // null operation means the request could not be made.
        if (operation)
            pa_operation_unref(operation);
    }

    static void onSubscription(pa_context* c, pa_subscription_event_type_t type, uint32_t index, void* userdata) {
        auto* self = static_cast<Impl*>(userdata);
        guarded("subscription", [&] {
            // The event type packs two values into one number: which kind of object changed and
            // what happened to it. The event carries no more than that and an index, so anything
            // but a removal needs a lookup to learn the new state.
            const int facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
            const int what = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
            if (facility == PA_SUBSCRIPTION_EVENT_SERVER) {
                unref(pa_context_get_server_info(c, &Impl::onServerInfo, self));
                return;
            }
            if (facility == PA_SUBSCRIPTION_EVENT_SINK_INPUT) {
                // Playback streams are not listed in the table; only the fact that one came, went
                // or changed is recorded.
                self->playbackStreamChanges.fetch_add(1, std::memory_order_release);
                return;
            }
            if (facility == PA_SUBSCRIPTION_EVENT_SOURCE_OUTPUT) {
                if (what == PA_SUBSCRIPTION_EVENT_REMOVE)
                    self->removeOutput(index);
                else
                    unref(pa_context_get_source_output_info(c, index, &Impl::onSourceOutput, self));
                return;
            }
            const AudioDeviceDirection direction = facility == PA_SUBSCRIPTION_EVENT_SOURCE ? AudioDeviceDirection::input
                                                                                           : AudioDeviceDirection::output;
            // The direction above falls back to output for anything that is no source, so other
            // facilities must be turned away before it is used.
            if (facility != PA_SUBSCRIPTION_EVENT_SOURCE && facility != PA_SUBSCRIPTION_EVENT_SINK)
                return;
            if (what == PA_SUBSCRIPTION_EVENT_REMOVE)
                self->remove(direction, index);
            else if (direction == AudioDeviceDirection::input)
                unref(pa_context_get_source_info_by_index(c, index, &Impl::onSource, self));
            else
                unref(pa_context_get_sink_info_by_index(c, index, &Impl::onSink, self));
        });
    }

    // A device looked up after an event may already be gone (eol < 0); the
    // removal event that follows settles it.
    static void onSource(pa_context*, const pa_source_info* info, int eol, void* userdata) {
        guarded("source_info", [&] {
            // For each item `eol` is 0; the closing call has a positive value and a failed lookup
            // a negative one, both without an item.
            if (eol == 0 && info)
                static_cast<Impl*>(userdata)->upsert(AudioDeviceDirection::input, rawSource(*info));
        });
    }

    static void onSink(pa_context*, const pa_sink_info* info, int eol, void* userdata) {
        guarded("sink_info", [&] {
            if (eol == 0 && info)
                static_cast<Impl*>(userdata)->upsert(AudioDeviceDirection::output, rawSink(*info));
        });
    }

    // Like a device, an output looked up after an event may be gone already.
    static void onSourceOutput(pa_context*, const pa_source_output_info* info, int eol, void* userdata) {
        guarded("source_output_info", [&] {
            if (eol == 0 && info)
                static_cast<Impl*>(userdata)->upsertOutput(recordStreamEntry(*info));
        });
    }

    static void onSourceOutputList(pa_context* c, const pa_source_output_info* info, int eol, void* userdata) {
        onSourceOutput(c, info, eol, userdata);
        // A list that fails ends with a negative `eol` and counts as a finished step too, so one
        // refused list does not keep the whole view from becoming reachable.
        if (eol != 0)
            guarded("source_output_list", [&] { static_cast<Impl*>(userdata)->initialStepDone(); });
    }

    static void onSourceList(pa_context* c, const pa_source_info* info, int eol, void* userdata) {
        onSource(c, info, eol, userdata);
        if (eol != 0)
            guarded("source_list", [&] { static_cast<Impl*>(userdata)->initialStepDone(); });
    }

    static void onSinkList(pa_context* c, const pa_sink_info* info, int eol, void* userdata) {
        onSink(c, info, eol, userdata);
        if (eol != 0)
            guarded("sink_list", [&] { static_cast<Impl*>(userdata)->initialStepDone(); });
    }

    static void onServerInfo(pa_context*, const pa_server_info* info, void* userdata) {
        guarded("server_info", [&] {
            if (info)
                static_cast<Impl*>(userdata)->applyServerInfo(*info);
        });
    }

    static void onInitialServerInfo(pa_context* c, const pa_server_info* info, void* userdata) {
        // The names are applied while the counter is still above zero. Counting first could make
        // the view reachable with defaults still unset and then post defaultChanged events right
        // after "connected".
        onServerInfo(c, info, userdata);
        guarded("initial_server_info", [&] { static_cast<Impl*>(userdata)->initialStepDone(); });
    }
};

PulseAudioDevices::PulseAudioDevices(const QString& server, PulseReconnectDelays reconnectDelays)
    : m_impl(std::make_unique<Impl>(*this)) {
    m_impl->loop = pa_threaded_mainloop_new();
    // The object stays usable without a mainloop: snapshot() reports an unreachable server,
    // hasMuteControl() is false and setSinkMute() returns an error.
    if (!m_impl->loop) {
        logLine(kPulseAudioDevicesTag, u"cannot create the client mainloop");
        return;
    }
    pa_threaded_mainloop_set_name(m_impl->loop, "murmur-pulse");
    m_impl->serverAddress = server.toUtf8();
    m_impl->reconnectDelays = reconnectDelays;
    // The first attempt is prepared before the client thread exists; its callbacks run once the
    // thread has been started.
    pa_threaded_mainloop_lock(m_impl->loop);
    m_impl->connect();
    pa_threaded_mainloop_unlock(m_impl->loop);
    if (pa_threaded_mainloop_start(m_impl->loop) < 0)
        logLine(kPulseAudioDevicesTag, u"cannot start the client thread");
}

PulseAudioDevices::~PulseAudioDevices() {
    if (!m_impl->loop)
        return;
    // The timer and the context's callbacks point to Impl, so both are taken away under the lock,
    // while no callback can run. The lock must be released before the stop, which waits for the
    // client thread to finish, and only then can the mainloop be freed.
    pa_threaded_mainloop_lock(m_impl->loop);
    if (m_impl->retryEvent) {
        pa_mainloop_api* api = pa_threaded_mainloop_get_api(m_impl->loop);
        api->time_free(m_impl->retryEvent);
        m_impl->retryEvent = nullptr;
    }
    m_impl->releaseContext(true);
    pa_threaded_mainloop_unlock(m_impl->loop);
    pa_threaded_mainloop_stop(m_impl->loop);
    pa_threaded_mainloop_free(m_impl->loop);
}

AudioDeviceSnapshot PulseAudioDevices::snapshot() const {
    AudioDeviceSnapshot result;
    std::lock_guard lock(m_impl->mutex);
    result.reachable = m_impl->reachable;
    result.errorCode = m_impl->errorCode;
    // An unreachable server gives only the flag and the error code, with empty lists, also while
    // the first view is still being read.
    if (!m_impl->reachable)
        return result;
    for (const Entry& entry : m_impl->sources)
        result.sources.push_back(entry.info);
    for (const Entry& entry : m_impl->sinks)
        result.sinks.push_back(entry.info);
    result.defaultSourceId = m_impl->defaultSourceId;
    result.defaultSinkId = m_impl->defaultSinkId;
    for (const RecordStreamEntry& output : m_impl->sourceOutputs) {
        AudioSourceOutputInfo info = output.info;
        // Turns the server's source index into an identifier as of this moment. When no listed
        // source matches, sourceId keeps its default value.
        for (const Entry& source : m_impl->sources) {
            if (source.index == output.sourceIndex)
                info.sourceId = source.info.id;
        }
        result.sourceOutputs.push_back(std::move(info));
    }
    return result;
}

bool PulseAudioDevices::hasMuteControl(AudioDeviceId sink) const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->reachable && std::any_of(m_impl->sinks.begin(), m_impl->sinks.end(),
                                            [&](const Entry& entry) { return entry.info.id == sink; });
}

namespace {

// One mute request and its answer. The answer is written on the client
// thread with the mainloop locked; the caller waits on the condition
// variable without that lock, so a server that hangs cannot hold it.
struct MuteRequest {
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    int status = 0;
    PulseAudioDevices::Impl* impl = nullptr;
    AudioDeviceId sink = 0;
    bool muted = false;
};

} // namespace

// Must not be called on the client-library thread: it would wait for an answer that this same
// thread has to deliver. It goes from identifier to index, sends the request, waits with no lock
// on the mainloop, then collects the answer or cancels.
int PulseAudioDevices::setSinkMute(AudioDeviceId sink, bool muted) {
    if (!m_impl->loop)
        return PA_ERR_CONNECTIONREFUSED;
    uint32_t index = PA_INVALID_INDEX;
    {
        std::lock_guard lock(m_impl->mutex);
        if (!m_impl->reachable)
            return PA_ERR_CONNECTIONTERMINATED;
        for (const Entry& entry : m_impl->sinks) {
            if (entry.info.id == sink)
                index = entry.index;
        }
    }
    if (index == PA_INVALID_INDEX)
        return PA_ERR_NOENTITY;

    // Lives on this stack frame while the client thread writes to it, so the function must not
    // return before the callback has run or can no longer run.
    MuteRequest request;
    request.impl = m_impl.get();
    request.sink = sink;
    request.muted = muted;
    const auto onAnswer = [](pa_context* context, int success, void* userdata) {
        auto* request = static_cast<MuteRequest*>(userdata);
        // Only the table update is guarded; the lines after it run even if it fails, so the caller
        // is still woken. The table is changed before `done` is set, which lets a snapshot taken
        // after the return show the new mute state.
        guarded("sink_mute", [&] {
            if (success) {
                // The table shows the new state at once; the subscription
                // event that follows re-reads the whole sink anyway.
                std::lock_guard table(request->impl->mutex);
                for (Entry& entry : request->impl->sinks) {
                    if (entry.info.id == request->sink)
                        entry.info.muted = request->muted;
                }
            }
        });
        std::lock_guard lock(request->mutex);
        // A failure must not look like success: if the context has no error code to give, max
        // turns the 0 into 1, while a code such as 5 stays 5.
        request->status = success ? 0 : std::max(1, pa_context_errno(context));
        request->done = true;
        request->answered.notify_all();
    };

    // The context is read and used under one lock, since the client thread may release it at any
    // other time. It is null between a loss and the next attempt.
    pa_threaded_mainloop_lock(m_impl->loop);
    pa_context* context = m_impl->context;
    pa_operation* operation =
        context ? pa_context_set_sink_mute_by_index(context, index, muted ? 1 : 0, onAnswer, &request) : nullptr;
    const int refused = operation ? 0 : context ? std::max(1, pa_context_errno(context)) : PA_ERR_CONNECTIONTERMINATED;
    pa_threaded_mainloop_unlock(m_impl->loop);
    if (!operation)
        return refused;

    {
        std::unique_lock lock(request.mutex);
        // The predicate covers an answer that came before the wait began as well as wakeups
        // without an answer.
        request.answered.wait_for(lock, kAnswerTimeout, [&] { return request.done; });
    }
    // Callbacks run with the mainloop locked: once it is held here, the
    // answer has either arrived or can be cancelled before `request` goes.
    pa_threaded_mainloop_lock(m_impl->loop);
    bool done = false;
    {
        std::lock_guard lock(request.mutex);
        // Read again under both locks, so an answer that arrived after the wait ran out but before
        // the mainloop was locked still counts.
        done = request.done;
    }
    if (!done)
        pa_operation_cancel(operation);
    pa_operation_unref(operation);
    pa_threaded_mainloop_unlock(m_impl->loop);
    if (!done) {
        logLine(kPulseAudioDevicesTag, u"no answer to a sink mute within %1 ms"_s.arg(kAnswerTimeout.count()));
        return PA_ERR_TIMEOUT;
    }
    // Needs no lock: `done` was seen under the request's mutex, and the status was written before
    // it under the same one.
    return request.status;
}

pa_threaded_mainloop* PulseAudioDevices::mainloop() const { return m_impl->loop; }

// Call with the mainloop locked and keep it locked while using the result, because a loss replaces
// the context on the client thread. Null between a loss and the next attempt.
pa_context* PulseAudioDevices::context() const { return m_impl->context; }

std::uint64_t PulseAudioDevices::playbackStreamChanges() const {
    return m_impl->playbackStreamChanges.load(std::memory_order_acquire);
}
