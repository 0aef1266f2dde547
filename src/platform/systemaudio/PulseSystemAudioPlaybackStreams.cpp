// The system-audio stream's recording of each other application's playback
// stream: following the server's list of them, their mix, and the fallback to
// the monitor's mix where the server records no single stream.

#include "platform/systemaudio/PulseSystemAudioStream.h"

#include "core/Log.h"
#include "platform/pulse/PulseAudioDevices.h"

#include <pulse/pulseaudio.h>

#include <algorithm>

#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace pulsesystemaudio {
namespace {

// Playback streams are listed again at each of the server's reports of them,
// and at least this often, should a report be missed.
constexpr double kStreamListSeconds = 1.0;
// How long the stream's frames wait for the other applications' streams to
// deliver theirs: the server renders both in the same pass, so they arrive
// within milliseconds of each other; a stream that has sent nothing for this
// long is paused, and its time is silence.
constexpr double kStreamWaitSeconds = 0.5;

} // namespace

PulseSystemAudioStream::PlaybackInput* PulseSystemAudioStream::inputOf(std::uint32_t connection) {
    for (PlaybackInput& input : m_inputs) {
        if (input.monitor->id == connection)
            return &input;
    }
    return nullptr;
}

// One slice of an application's stream (in the scratch buffer), put on
// the monotonic clock by its own stamps and added to the mix.
void PulseSystemAudioStream::mixIn(PlaybackInput& input, const SystemAudioSliceRing::Slice& slice) {
    input.delivered = true;
    input.lastArrival = slice.arrival;
    input.steering->push(m_scratch.data(), slice.frames, slice.firstFrameTime,
                         [&](const SystemAudioClockSteering::Run& run) { m_mix->add(run.firstFrame, run.samples); });
}

// Whether every stream that is delivering has given its frames up to
// `frame`; a new one is waited for a little, a paused one not at all.
bool PulseSystemAudioStream::streamsHaveReached(std::int64_t frame, double now) const {
    for (const PlaybackInput& input : m_inputs) {
        if (input.monitor->ended.load(std::memory_order_acquire))
            continue;
        if (!input.delivered) {
            if (now - input.monitor->openedAt < kStreamWaitSeconds)
                return false;
            continue;
        }
        if (now - input.lastArrival > kStreamWaitSeconds)
            continue;
        if (input.steering->nextFrame() < frame)
            return false;
    }
    return true;
}

// Gives out the held frames whose streams have all come, or that have
// waited long enough (all of them: `everything`).
void PulseSystemAudioStream::releaseHeld(double now, bool everything) {
    while (!m_held.empty()) {
        const HeldRun run = m_held.front();
        if (!everything && now - run.heldAt < kStreamWaitSeconds
            && !streamsHaveReached(run.firstFrame + run.frames, now))
            return;
        m_held.pop_front();
        const std::size_t values = std::size_t(run.frames) * kChannels;
        if (m_mixScratch.size() < values)
            m_mixScratch.resize(values);
        m_mix->take(run.firstFrame, run.frames, m_mixScratch.data());
        post({run.firstFrame, run.frames, std::span<const float>(m_mixScratch.data(), values)}, run.arrival);
    }
}

// Is this playback stream the program's own? Its client is this
// connection (the cue players), or its process is this one (a media
// player's own connection) or one of the excluded applications. The
// process id is what the client says, and the same number can be another
// machine's or another process space's: this process's own also runs
// this program on this host.
bool PulseSystemAudioStream::isOwn(const PlaybackStream& stream, std::uint32_t ownClient) const {
    if (stream.client != PA_INVALID_INDEX && stream.client == ownClient)
        return true;
    if (stream.processID <= 0 || (!stream.host.isEmpty() && stream.host != m_hostName))
        return false;
    if (stream.processID == qint64(::getpid()) && (stream.binary.isEmpty() || stream.binary == m_binaryName))
        return true;
    return std::any_of(m_setup.excludedApplications.begin(), m_setup.excludedApplications.end(),
                       [&](const SystemAudioApplication& application) {
                           return application.processID == stream.processID;
                       });
}

// Records every other application's stream on the current output, from
// the server's list, asked again whenever it reports a stream's coming
// or going; streams gone or moved away are let go.
void PulseSystemAudioStream::followPlaybackStreams(double now) {
    // Only from the server's set-up on is the stream recorded: what it
    // played before that is not heard.
    for (PlaybackInput& input : m_inputs) {
        if (input.announced || !input.monitor->ready.load(std::memory_order_acquire))
            continue;
        input.announced = true;
        logLine(kTag, u"system stream records playback stream %1"_s.arg(input.sinkInput));
    }
    std::vector<MonitorConnection*> ended;
    bool refused = false;
    for (const PlaybackInput& input : m_inputs) {
        if (!input.monitor->ended.load(std::memory_order_acquire))
            continue;
        ended.push_back(input.monitor);
        // Set up and then ended: the stream went. Ended before it was
        // set up, for another reason than the stream being gone: the
        // server does not record a single stream.
        const int status = input.monitor->endStatus();
        refused = refused
                  || (!input.monitor->ready.load(std::memory_order_acquire) && status != PA_ERR_NOENTITY
                      && status != PA_ERR_KILLED && status != PA_ERR_CONNECTIONTERMINATED);
    }
    for (MonitorConnection* monitor : ended) {
        logLine(kTag, u"system stream let go of playback stream %1"_s.arg(inputIndex(monitor)));
        close(monitor);
    }
    if (refused) {
        fallBackToMonitorMix(now);
        return;
    }
    if (!m_active)
        return;
    const std::uint64_t changes = m_devices.playbackStreamChanges();
    if (changes == m_seenStreamChanges && m_inputsSink == m_active->sink && now - m_lastStreamList < kStreamListSeconds)
        return;
    m_seenStreamChanges = changes;
    m_lastStreamList = now;
    PlaybackStreamListing listing;
    if (listPlaybackStreams(m_devices, m_answerTimeout, listing) != AskOutcome::answered)
        return;
    if (m_inputsSink != m_active->sink) {
        // The stream follows another output: its streams are that one's.
        while (!m_inputs.empty())
            close(m_inputs.back().monitor);
        m_inputsSink = m_active->sink;
    }
    const auto sink = std::find_if(listing.sinks.begin(), listing.sinks.end(),
                                   [&](const SinkEntry& entry) { return entry.name == m_active->sink; });
    const std::uint32_t sinkIndex = sink != listing.sinks.end() ? sink->index : PA_INVALID_INDEX;
    std::vector<std::uint32_t> wanted;
    for (const PlaybackStream& stream : listing.streams) {
        if (stream.sink == sinkIndex && sinkIndex != PA_INVALID_INDEX && !isOwn(stream, listing.ownClient))
            wanted.push_back(stream.index);
    }
    std::vector<MonitorConnection*> gone;
    for (const PlaybackInput& input : m_inputs) {
        if (std::find(wanted.begin(), wanted.end(), input.sinkInput) == wanted.end())
            gone.push_back(input.monitor);
    }
    for (MonitorConnection* monitor : gone) {
        logLine(kTag, u"system stream let go of playback stream %1"_s.arg(inputIndex(monitor)));
        close(monitor);
    }
    for (const std::uint32_t index : wanted) {
        const bool recorded = std::any_of(m_inputs.begin(), m_inputs.end(),
                                          [&](const PlaybackInput& input) { return input.sinkInput == index; });
        if (recorded || std::find(m_refusedInputs.begin(), m_refusedInputs.end(), index) != m_refusedInputs.end())
            continue;
        PlaybackInput input;
        input.sinkInput = index;
        try {
            input.steering = std::make_unique<SystemAudioClockSteering>(kRate, kChannels);
            input.monitor = open(m_active->sink, m_active->source, index);
        } catch (const PerStreamRefused&) {
            fallBackToMonitorMix(now);
            return;
        } catch (const SystemAudioStreamError& error) {
            // Gone meanwhile, most likely; not asked for again.
            logLine(kTag, u"system stream could not record playback stream %1 error=%2"_s.arg(index).arg(
                              error.detail()));
            m_refusedInputs.push_back(index);
            continue;
        } catch (const SystemAudioClockSteeringError& error) {
            throw SystemAudioStreamError(SystemAudioStreamError::otherFailure, error.logDetail());
        }
        m_inputs.push_back(std::move(input));
    }
}

std::uint32_t PulseSystemAudioStream::inputIndex(const MonitorConnection* monitor) const {
    for (const PlaybackInput& input : m_inputs) {
        if (input.monitor == monitor)
            return input.sinkInput;
    }
    return PA_INVALID_INDEX;
}

// The server takes the monitor's mix but no single stream's: from now
// on the stream is the monitor's, with the program's cues silenced.
void PulseSystemAudioStream::fallBackToMonitorMix(double now) {
    logLine(kTag, u"system stream: the sound server records no single playback stream, the output's whole "
                  u"mix is recorded"_s);
    releaseHeld(now, true);
    while (!m_inputs.empty())
        close(m_inputs.back().monitor);
    m_perStream = false;
    if (m_ownCues && m_setup.excludesCurrentProcessAudio)
        m_silencer = std::make_unique<OwnCueSilencer>(*m_ownCues, kRate, kChannels);
}

} // namespace pulsesystemaudio
