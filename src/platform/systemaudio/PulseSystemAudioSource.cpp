// The system-audio source: what may be shared, and the streams it makes over
// the devices' connection to the sound server.

#include "platform/systemaudio/PulseSystemAudioSource.h"

#include "core/SerialExecutor.h"
#include "platform/pulse/ThreadReaper.h"
#include "platform/systemaudio/PulseSystemAudioQueries.h"
#include "platform/systemaudio/PulseSystemAudioStream.h"

#include <pulse/pulseaudio.h>

using namespace Qt::Literals::StringLiterals;

// Answers what may be shared and makes the streams, all over one borrowed connection to the sound
// server. Content queries go through the executor, while each stream gets the connection, the
// ledger, the reaper and the settings at its making.
PulseSystemAudioSource::PulseSystemAudioSource(PulseAudioDevices& devices, std::chrono::milliseconds answerTimeout)
    : m_devices(devices), m_answerTimeout(answerTimeout),
      m_queries(std::make_unique<SerialExecutor>(u"com.murmurscribe.systemaudio.content"_s)),
      m_reaper(std::make_unique<ThreadReaper>()) {}

// The two members are assigned in the body because a delegating constructor can initialise none
// itself.
PulseSystemAudioSource::PulseSystemAudioSource(PulseAudioDevices& devices, const OwnCueLedger* ownCues,
                                               std::chrono::milliseconds answerTimeout, PerStreamCapture perStream)
    : PulseSystemAudioSource(devices, answerTimeout) {
    m_ownCues = ownCues;
    m_perStream = perStream;
}

// Version 12 gives false, 13 true. PA_INVALID_INDEX is the largest 32-bit value and would pass the
// second test alone.
bool PulseSystemAudioSource::offersPerStreamCapture(std::uint32_t serverProtocolVersion) {
    // A record stream of one sink input came with protocol 13; an unknown
    // version (no connection) offers nothing.
    return serverProtocolVersion != PA_INVALID_INDEX && serverProtocolVersion >= 13;
}

// Defined here, where the executor and the reaper are complete types; the header only declares
// them.
PulseSystemAudioSource::~PulseSystemAudioSource() = default;

// The blocking query runs on the executor, and the task uses this source until it is done.
QCoro::Task<SystemAudioShareableContent> PulseSystemAudioSource::shareableContent() {
    co_return co_await m_queries->run([this] { return pulsesystemaudio::listContent(m_devices, m_answerTimeout); });
}

std::shared_ptr<SystemAudioStream> PulseSystemAudioSource::makeStream(const SystemAudioStreamSetup& setup,
                                                                      SystemAudioStreamDelegate& delegate) {
    return std::make_shared<pulsesystemaudio::PulseSystemAudioStream>(m_devices, m_ownCues, *m_reaper,
                                                                      m_answerTimeout, m_perStream, setup, delegate);
}
