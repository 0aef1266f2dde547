// The system-audio source's questions to the sound server: each is started
// under the client library's lock and waited for without it, with a deadline.

#include "platform/systemaudio/PulseSystemAudioQueries.h"

#include "platform/apps/ApplicationIdentifiers.h"
#include "platform/pulse/PulseAudioDevices.h"

#include <pulse/pulseaudio.h>
#include <pulse/util.h>

#include <QFile>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace pulsesystemaudio {

// Puts questions to the sound server and blocks the calling thread until the answers are in, have
// failed or are late. Each list function hands ask() a callable that starts one or two libpulse
// operations; their callbacks fill the listing on the mainloop's thread and report through
// finishOne, which wakes the asker. The answer's mutex guards what both threads touch, the
// mainloop lock the libpulse calls. ask() detaches and cancels what is left before it returns, so
// a listing can live on the caller's stack, as in listContent, which asks two questions in turn.
static_assert(kNoServerIndex == PA_INVALID_INDEX, "the header's index for none is the server's");

namespace {

// Counts one operation as answered and wakes the asker, which checks for itself whether enough has
// come. A later success never clears a failure: of two operations, one that fails ends the wait
// while remaining is still 1.
void finishOne(Answer& answer, bool failed) {
    std::lock_guard guard(answer.lock);
    answer.remaining = std::max(0, answer.remaining - 1);
    answer.failed = answer.failed || failed;
    answer.changed.notify_all();
}

// An operation that the server drops (the connection went) never calls its
// callback: its state says so.
void onOperationState(pa_operation* operation, void* userdata) {
    // A finished operation changes state too, but its own callback has already reported it.
    // remaining is left alone here, since failed by itself ends the wait.
    if (pa_operation_get_state(operation) == PA_OPERATION_CANCELLED) {
        auto* answer = static_cast<Answer*>(userdata);
        std::lock_guard guard(answer->lock);
        answer->failed = true;
        answer->changed.notify_all();
    }
}

// Starts the operations with the mainloop locked, then waits for them
// without it, at most `timeout`; whatever has not answered by then is
// cancelled, so no callback runs after the return.
template <typename Start>
AskOutcome ask(PulseAudioDevices& devices, Answer& answer, std::chrono::milliseconds timeout, Start start) {
    pa_threaded_mainloop* loop = devices.mainloop();
    if (!loop)
        return AskOutcome::connectionLost;
    pa_threaded_mainloop_lock(loop);
    pa_context* context = devices.context();
    if (!context || pa_context_get_state(context) != PA_CONTEXT_READY) {
        pa_threaded_mainloop_unlock(loop);
        return AskOutcome::connectionLost;
    }
    std::vector<pa_operation*> operations = start(context, &answer);
    bool started = true;
    for (pa_operation* operation : operations) {
        if (operation)
            pa_operation_set_state_callback(operation, &onOperationState, &answer);
        else
            started = false;
    }
    // Read before the unlock, as a later failure on the same context overwrites the error number.
    const int startError = started ? 0 : pa_context_errno(context);
    {
        std::lock_guard guard(answer.lock);
        // Set while the mainloop is still locked, so no callback can run before the count stands.
        // Otherwise an early answer would leave 0 at 0, the count would then become 1, and the
        // wait would run to its timeout.
        answer.remaining = int(std::count_if(operations.begin(), operations.end(), [](pa_operation* o) { return o; }));
    }
    pa_threaded_mainloop_unlock(loop);

    bool done = false;
    if (started) {
        std::unique_lock guard(answer.lock);
        // The condition is tested before the first sleep, so an answer that came since the unlock
        // is not missed. done is true after a failure as well; the last line tells the two apart.
        done = answer.changed.wait_for(guard, timeout, [&] { return answer.remaining == 0 || answer.failed; });
    }

    // Taking the lock waits for a callback in progress to return, so an operation that has just
    // answered is seen as finished, not as running.
    pa_threaded_mainloop_lock(loop);
    for (pa_operation* operation : operations) {
        if (!operation)
            continue;
        // Detached first, or the cancel below would call onOperationState and mark the answer
        // failed.
        pa_operation_set_state_callback(operation, nullptr, nullptr);
        if (pa_operation_get_state(operation) == PA_OPERATION_RUNNING)
            pa_operation_cancel(operation);
        pa_operation_unref(operation);
    }
    pa_context* now = devices.context();
    // The pointers are compared before the state is asked, as a reconnection may have put another
    // context in place. A connection lost during the wait outranks the rest: even a complete
    // answer is then reported as connectionLost.
    const bool connected = now == context && pa_context_get_state(context) == PA_CONTEXT_READY;
    pa_threaded_mainloop_unlock(loop);

    if (!connected)
        return AskOutcome::connectionLost;
    // Only a refusal at the start is told apart as accessDenied; an error that reaches a callback
    // ends as failed.
    if (!started)
        return startError == PA_ERR_ACCESS ? AskOutcome::accessDenied : AskOutcome::failed;
    if (!done)
        return AskOutcome::timedOut;
    std::lock_guard guard(answer.lock);
    return answer.failed ? AskOutcome::failed : AskOutcome::answered;
}

struct PlaybackClient {
    qint64 processID = 0;
    QString binary;
};

struct ClientListing : Answer {
    std::vector<PlaybackClient> clients;
};

// Yields one entry for each playback stream, so a process playing two streams appears twice;
// listContent merges them.
AskOutcome listPlaybackClients(PulseAudioDevices& devices, std::chrono::milliseconds timeout,
                               ClientListing& listing) {
    return ask(devices, listing, timeout, [](pa_context* context, Answer* answer) {
        const auto onInput = [](pa_context*, const pa_sink_input_info* info, int eol, void* userdata) {
            auto* listing = static_cast<ClientListing*>(userdata);
            // libpulse calls this once for each entry with eol 0, then once more without an entry:
            // above 0 at the list's end, below 0 on an error. Only that last call counts towards
            // remaining.
            if (eol != 0) {
                finishOne(*listing, eol < 0);
                return;
            }
            const char* pid = info->proplist ? pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_ID) : nullptr;
            const char* binary =
                info->proplist ? pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_BINARY) : nullptr;
            bool ok = false;
            const qint64 processID = pid ? QByteArray(pid).toLongLong(&ok) : 0;
            // A stream with no process id, or one that is not a positive number, names no
            // application that could be offered.
            if (!ok || processID <= 0)
                return;
            std::lock_guard guard(listing->lock);
            listing->clients.push_back({processID, QString::fromUtf8(binary ? binary : "")});
        };
        return std::vector<pa_operation*> {pa_context_get_sink_input_info_list(context, onInput, answer)};
    });
}

} // namespace

// Two operations make remaining 2, however many outputs there are: with three sinks onSink runs
// four times, and only the fourth run and onServer's single one count down.
AskOutcome listSinks(PulseAudioDevices& devices, std::chrono::milliseconds timeout, SinkListing& listing) {
    return ask(devices, listing, timeout, [](pa_context* context, Answer* answer) {
        const auto onSink = [](pa_context*, const pa_sink_info* info, int eol, void* userdata) {
            auto* listing = static_cast<SinkListing*>(userdata);
            if (eol != 0) {
                finishOne(*listing, eol < 0);
                return;
            }
            std::lock_guard guard(listing->lock);
            listing->sinks.push_back({QString::fromUtf8(info->name),
                                      QString::fromUtf8(info->monitor_source_name ? info->monitor_source_name : ""),
                                      info->index});
        };
        const auto onServer = [](pa_context*, const pa_server_info* info, void* userdata) {
            auto* listing = static_cast<SinkListing*>(userdata);
            {
                // The inner scope gives the mutex back before finishOne takes it again; it is not
                // recursive.
                std::lock_guard guard(listing->lock);
                if (info && info->default_sink_name)
                    listing->defaultSink = QString::fromUtf8(info->default_sink_name);
            }
            finishOne(*listing, info == nullptr);
        };
        return std::vector<pa_operation*> {pa_context_get_sink_info_list(context, onSink, answer),
                                           pa_context_get_server_info(context, onServer, answer)};
    });
}

AskOutcome listPlaybackStreams(PulseAudioDevices& devices, std::chrono::milliseconds timeout,
                               PlaybackStreamListing& listing) {
    return ask(devices, listing, timeout, [](pa_context* context, Answer* answer) {
        auto* self = static_cast<PlaybackStreamListing*>(answer);
        // Set before either request can be answered, and from the context that is asked, so it
        // belongs to the same connection as the client indexes in the listing.
        self->ownClient = pa_context_get_index(context);
        const auto onSink = [](pa_context*, const pa_sink_info* info, int eol, void* userdata) {
            auto* listing = static_cast<PlaybackStreamListing*>(userdata);
            if (eol != 0) {
                finishOne(*listing, eol < 0);
                return;
            }
            std::lock_guard guard(listing->lock);
            listing->sinks.push_back({QString::fromUtf8(info->name), {}, info->index});
        };
        const auto onInput = [](pa_context*, const pa_sink_input_info* info, int eol, void* userdata) {
            auto* listing = static_cast<PlaybackStreamListing*>(userdata);
            if (eol != 0) {
                finishOne(*listing, eol < 0);
                return;
            }
            const auto property = [&](const char* key) -> const char* {
                return info->proplist ? pa_proplist_gets(info->proplist, key) : nullptr;
            };
            PlaybackStream stream;
            stream.index = info->index;
            stream.sink = info->sink;
            stream.client = info->client;
            bool ok = false;
            const char* pid = property(PA_PROP_APPLICATION_PROCESS_ID);
            stream.processID = pid ? QByteArray(pid).toLongLong(&ok) : 0;
            // Unlike in listPlaybackClients, a stream without a usable process id stays in the
            // list, with 0: it is still sound to be recorded, and isOwn can still know it by its
            // client.
            if (!ok)
                stream.processID = 0;
            stream.host = QByteArray(property(PA_PROP_APPLICATION_PROCESS_HOST));
            stream.binary = QByteArray(property(PA_PROP_APPLICATION_PROCESS_BINARY));
            std::lock_guard guard(listing->lock);
            listing->streams.push_back(std::move(stream));
        };
        return std::vector<pa_operation*> {pa_context_get_sink_info_list(context, onSink, answer),
                                           pa_context_get_sink_input_info_list(context, onInput, answer)};
    });
}

QByteArray ownHostName() {
    char name[256] {};
    return pa_get_host_name(name, sizeof name) ? QByteArray(name) : QByteArray();
}

QByteArray ownBinaryName() {
    char name[4096] {};
    return pa_get_binary_name(name, sizeof name) ? QByteArray(name) : QByteArray();
}

// Everything but the two named outcomes becomes otherFailure, answered included, so the outcome
// must be checked before this is called.
int codeFor(AskOutcome outcome) {
    switch (outcome) {
    case AskOutcome::connectionLost:
        return SystemAudioStreamError::connectionLost;
    case AskOutcome::accessDenied:
        return SystemAudioStreamError::accessDenied;
    default:
        return SystemAudioStreamError::otherFailure;
    }
}

QString textFor(AskOutcome outcome) {
    switch (outcome) {
    case AskOutcome::answered:
        return u"answered"_s;
    case AskOutcome::connectionLost:
        return u"sound server not connected"_s;
    case AskOutcome::accessDenied:
        return u"sound server refused access"_s;
    case AskOutcome::failed:
        return u"sound server could not answer"_s;
    case AskOutcome::timedOut:
        return u"sound server did not answer in time"_s;
    }
    return {};
}

// Blocks for up to one timeout per question, so about 20 s with a timeout of 10 s. A lost
// connection is thrown as otherFailure, and only the first question can end in accessDenied.
SystemAudioShareableContent listContent(PulseAudioDevices& devices, std::chrono::milliseconds timeout) {
    SinkListing sinks;
    const AskOutcome sinkOutcome = listSinks(devices, timeout, sinks);
    if (sinkOutcome != AskOutcome::answered)
        throw SystemAudioStreamError(codeFor(sinkOutcome) == SystemAudioStreamError::accessDenied
                                         ? SystemAudioStreamError::accessDenied
                                         : SystemAudioStreamError::otherFailure,
                                     textFor(sinkOutcome));
    ClientListing clients;
    const AskOutcome clientOutcome = listPlaybackClients(devices, timeout, clients);
    if (clientOutcome != AskOutcome::answered)
        throw SystemAudioStreamError(SystemAudioStreamError::otherFailure, textFor(clientOutcome));

    SystemAudioShareableContent content;
    // The others keep the server's order: sinks a, b, c with b the default give b, a, c.
    for (const SinkEntry& sink : sinks.sinks) {
        if (sink.name == sinks.defaultSink)
            content.displays.prepend(sink.name);
        else
            content.displays.append(sink.name);
    }
    for (const PlaybackClient& client : clients.clients) {
        // The first stream of a process decides its entry; later ones with the same id are
        // dropped.
        const bool known = std::any_of(content.applications.begin(), content.applications.end(),
                                       [&](const SystemAudioApplication& a) { return a.processID == client.processID; });
        if (known)
            continue;
        ApplicationIdentity identity;
        // The executable's full path tells a browser's channels apart; a
        // process of another user hides it, and its binary's name stands in.
        identity.executablePath = QFile::symLinkTarget(u"/proc/%1/exe"_s.arg(client.processID));
        if (identity.executablePath.isEmpty())
            identity.executablePath = client.binary;
        content.applications.append({ApplicationIdentifiers::bundleIdentifier(identity), client.processID});
    }
    return content;
}

} // namespace pulsesystemaudio
