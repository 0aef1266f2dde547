/*
 * Turns stamped slices of microphone sound into buffers of one fixed size. A slice goes through
 * the clock steering, whose runs are appended to a hold, and the hold is cut from the front while
 * it has a whole buffer. Frame numbers from the steering place each buffer in time, so the hold
 * and its first frame number must move together. Errors of the steering leave here as stream
 * errors.
 */
#include "platform/meetingmic/MeetingMicrophoneDelivery.h"

#include "platform/systemaudio/SystemAudioClockSteering.h"

#include <pulse/def.h>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// Gives 0 for a rate that is not whole, which the constructor refuses: 44100.0 gives 44100, while
// 44100.5 rounds to 44101, is 0.5 away and gives 0.
int wholeRate(double rate) {
    const long rounded = std::lround(rate);
    return std::isfinite(rate) && rounded > 0 && rounded <= 1'000'000 && std::abs(rate - double(rounded)) < 1e-6
               ? int(rounded)
               : 0;
}

void requirePositiveBufferFrames(std::int64_t frames) {
    if (frames <= 0)
        throw MeetingMicrophoneStreamError(PA_ERR_INVALID, u"buffer of %1 frames"_s.arg(frames));
}

} // namespace

MeetingMicrophoneDelivery::MeetingMicrophoneDelivery(MeetingMicrophoneStreamFormat format, std::int64_t bufferFrames)
    : m_format(format), m_rate(wholeRate(format.sampleRate)), m_bufferFrames(bufferFrames) {
    if (m_rate == 0 || format.channels <= 0)
        throw MeetingMicrophoneStreamError(
            PA_ERR_INVALID, u"unusable format %1 Hz %2 channels"_s.arg(format.sampleRate).arg(format.channels));
    requirePositiveBufferFrames(bufferFrames);
    try {
        m_steering = std::make_unique<SystemAudioClockSteering>(m_rate, format.channels);
    } catch (const SystemAudioClockSteeringError& error) {
        throw MeetingMicrophoneStreamError(PA_ERR_INTERNAL, error.logDetail());
    }
    m_held.reserve(std::size_t(bufferFrames) * 2 * std::size_t(format.channels));
}

MeetingMicrophoneDelivery::~MeetingMicrophoneDelivery() = default;

void MeetingMicrophoneDelivery::setBufferFrames(std::int64_t frames) {
    requirePositiveBufferFrames(frames);
    m_bufferFrames = frames;
}

bool MeetingMicrophoneDelivery::hasStarted() const noexcept { return m_steering->hasStarted(); }

void MeetingMicrophoneDelivery::push(const float* samples, std::int64_t frames, double firstFrameTime,
                                     const BufferSink& sink) {
    // Read before the push, so that the push that starts the steering can be told from later ones.
    const bool started = m_steering->hasStarted();
    try {
        // The steering's runs join without a hole, so the held frames are
        // always one stretch of the monotonic frame count.
        m_steering->push(samples, frames, firstFrameTime, [&](const SystemAudioClockSteering::Run& run) {
            // Only an empty hold takes a new start; otherwise the run continues what is held.
            if (m_held.empty())
                m_heldFrom = run.firstFrame;
            m_held.insert(m_held.end(), run.samples.begin(), run.samples.end());
        });
    } catch (const SystemAudioClockSteeringError& error) {
        throw MeetingMicrophoneStreamError(PA_ERR_INTERNAL, error.logDetail());
    }
    // Fixes the zero of sampleTime once. If the start gave no frames yet, the next one to come is
    // the first.
    if (!started && m_steering->hasStarted())
        m_firstFrame = m_held.empty() ? m_steering->nextFrame() : m_heldFrom;

    const std::size_t channels = std::size_t(m_format.channels);
    std::size_t used = 0;
    // What was handed out leaves the hold even when the sink throws.
    struct Compact {
        std::vector<float>& held;
        std::size_t& used;
        ~Compact() { held.erase(held.begin(), held.begin() + std::ptrdiff_t(used)); }
    } compact {m_held, used};
    // With 4096-frame buffers and 10000 held stereo values, 5000 frames give one buffer and leave
    // 904 frames held.
    while ((m_held.size() - used) / channels >= std::size_t(m_bufferFrames)) {
        const std::size_t values = std::size_t(m_bufferFrames) * channels;
        MeetingMicrophoneTapBuffer buffer;
        buffer.format = m_format;
        buffer.frameCount = m_bufferFrames;
        buffer.samples = std::span<const float>(m_held.data() + used, values);
        buffer.sampleTime = m_heldFrom - m_firstFrame;
        buffer.hostTime = double(m_heldFrom) / m_rate;
        // Counted before the sink runs, so a buffer whose sink throws is not handed out again.
        used += values;
        m_heldFrom += m_bufferFrames;
        m_delivered += m_bufferFrames;
        sink(buffer);
    }
}
