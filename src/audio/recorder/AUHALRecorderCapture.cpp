// The capture path of the microphone recorder: the stream of one input
// device, the 50 ms drains of its ring into the file, and the move to
// another device.

#include "audio/recorder/AUHALRecorder.h"

#include "audio/RecorderError.h"
#include "audio/devices/AudioDeviceQueries.h"
#include "audio/recorder/AUHALLiveSampleConverter.h"
#include "core/Log.h"
#include "core/SerialExecutor.h"
#include "platform/pulse/AudioRecordStreams.h"
#include "platform/pulse/RecorderContext.h"
#include "platform/recording/RecordingFiles.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace Qt::Literals::StringLiterals;

// Opens a stream on a fresh RecorderContext, whose ring a repeating timer empties into the output
// file, the level and silence counters and, if wanted, a live-sample consumer. Setup assigns its
// members only once the stream is open, so a setup that throws leaves the earlier state in place.
// Draining needs the context, the scratch buffer and the file together, and does nothing while one
// is absent. A device switch replaces the stream alone and keeps the context and the file.
void AUHALRecorder::setupAudioUnit(AudioDeviceId device) {
    const std::optional<AudioDeviceInfo> info = inputDeviceInfo(m_devices.snapshot(), device);
    if (!info || !(info->sampleRate > 0))
        throw RecorderError(RecorderError::Kind::couldNotStartRecording, u"device %1 has no usable format"_s.arg(device));
    auto context = std::make_shared<RecorderContext>(RecorderContext::ringCapacityFor(info->sampleRate));
    std::unique_ptr<AudioRecordStream> stream;
    try {
        stream = m_streams.open({device, info->serverName, info->sampleRate}, context);
    } catch (const AudioRecordStreamError& error) {
        throw RecorderError(RecorderError::Kind::couldNotStartRecording, error.logDetail());
    }
    const double bufferFrames = stream->latency().bufferFrames.value_or(4096);
    m_scratchBuffer = std::make_unique<qint16[]>(kScratchCapacity);
    m_audioUnit = std::move(stream);
    ++m_audioUnitGeneration;
    m_isAudioUnitRunning = false;
    m_context = std::move(context);
    m_currentDeviceID = device;
    m_deviceSampleRate = info->sampleRate;
    logLine(u"AUHALRecorder: AudioUnit initialized — device %1, %2 Hz, maxFrames %3"_s.arg(device)
                .arg(static_cast<long long>(std::trunc(info->sampleRate)))
                .arg(static_cast<long long>(2 * bufferFrames)));
}

// May be called with nothing open. The recorder's hold on the ring ends here, so a caller that
// still wants the frames in it drains before calling.
void AUHALRecorder::disposeAudioUnit() {
    if (m_audioUnit) {
        if (m_isAudioUnitRunning)
            m_audioUnit->stop();
        // Disconnected before the context can go: no callback runs after this.
        m_audioUnit.reset();
    }
    m_isAudioUnitRunning = false;
    m_deviceAliveListenerInstalled = false;
    m_deviceAliveListenerDeviceID = 0;
    m_context.reset();
    m_scratchBuffer.reset();
    m_currentDeviceID = 0;
    m_deviceSampleRate.reset();
}

void AUHALRecorder::createOutputFile(const QString& path, double sampleRate) {
    try {
        m_extAudioFile = m_files.create(path, sampleRate);
    } catch (const RecordingFileError& error) {
        throw RecorderError(RecorderError::Kind::couldNotStartRecording, error.logDetail());
    }
}

// A second call does nothing. After it drainRingBuffer returns early and leaves the ring unread,
// so the last drain has to come first.
void AUHALRecorder::closeOutputFile() {
    if (!m_extAudioFile)
        return;
    m_extAudioFile->close();
    m_extAudioFile.reset();
}

// Gives 0 on success and -1 when there is no stream to start; callers treat every other status
// than 0 as a failure.
int AUHALRecorder::startStream() { return m_audioUnit ? m_audioUnit->start() : -1; }

void AUHALRecorder::stopStream() {
    if (m_audioUnit)
        m_audioUnit->stop();
}

void AUHALRecorder::startWriteTimer() {
    m_writeTimer = m_timers.repeating(kDrainInterval, m_actor.get(), [this] {
        // Drains first, so that the silence check judges the counters of this tick and not of the
        // one before.
        drainRingBuffer();
        evaluateSilence();
    });
}

void AUHALRecorder::cancelWriteTimer() { m_writeTimer.reset(); }

// Takes the frames counted on entry in scratch-sized reads. With 2.5 times kScratchCapacity
// waiting, it makes two full reads and one half read, then stops; frames that arrive meanwhile
// wait for the next call, so a busy stream cannot hold the loop.
void AUHALRecorder::drainRingBuffer() {
    if (!m_context || !m_scratchBuffer || !m_extAudioFile)
        return;
    std::size_t available = m_context->ringBuffer.availableCount();
    if (available == 0) {
        // An empty ring tells something only while the stream should be delivering. The last
        // drains of a recording run with the flag already down and must not add to the silence
        // counters.
        if (m_isAudioUnitRunning) {
            // Paused: neither silence nor missing frames.
            if (m_context->isPaused.load(std::memory_order_acquire))
                return;
            ++m_silentDrainCount;
            // Counted apart from the silent drains, so that evaluateSilence can tell a stream that
            // delivers nothing from one that delivers quiet samples.
            ++m_silentStreakDrainsWithoutFrames;
            ++m_tailQuietDrainCount;
            m_currentAudioLevel = 0;
        }
        return;
    }
    if (!m_hasReceivedFramesInSession)
        noteFirstFrame();

    const bool streaming = bool(m_onStreamingSamples);
    std::vector<float> live;
    if (streaming)
        live.reserve(available);
    double sumOfSquares = 0;
    qint64 total = 0;
    int peak = 0;
    for (;;) {
        const std::size_t count =
            m_context->ringBuffer.read(m_scratchBuffer.get(), std::min<std::size_t>(available, kScratchCapacity));
        if (count == 0)
            break;
        for (std::size_t i = 0; i < count; ++i) {
            const int value = m_scratchBuffer[i];
            // Widened to int first: the magnitude of -32768 is 32768, which a qint16 cannot hold.
            peak = std::max(peak, std::abs(value));
            const float sample = float(value) / 32768.0f;
            if (streaming)
                live.push_back(sample);
            sumOfSquares += double(sample) * double(sample);
        }
        // Counted before the write, so a block the file refuses still enters the level, the frame
        // total and the live samples.
        total += qint64(count);
        const int status = m_extAudioFile->write(m_scratchBuffer.get(), count);
        if (status != 0) {
            ++m_consecutiveWriteFailures;
            m_lastWriteFailureStatus = status;
            logLine(u"AUHALRecorder: ExtAudioFileWrite error: %1 (consecutive failures: %2)"_s.arg(status).arg(
                m_consecutiveWriteFailures));
            // The block is lost; the rest waits in the ring for the next tick.
            break;
        }
        m_consecutiveWriteFailures = 0;
        // Tested before the subtraction, which keeps the unsigned count from wrapping below zero.
        if (count >= available)
            break;
        available -= count;
    }

    // A failed write ends its drain and a good one clears the count, so 3 means three drains with
    // a failed write and no good write between them. Drains that find the ring empty leave the
    // count alone.
    if (m_consecutiveWriteFailures >= 3 && m_isAudioUnitRunning && m_activeRecordingURL
        && !m_writeFailureInterruptionScheduled) {
        m_writeFailureInterruptionScheduled = true;
        // Posted and not called here, because the handler closes the file and drops the context in
        // the middle of a drain. The flag keeps later ticks from queuing it again.
        post([this, status = m_lastWriteFailureStatus] { handleWriteFailure(status); });
    }

    // accountDrain divides by the frame count, so it must not see zero.
    if (total > 0)
        accountDrain(sumOfSquares, total, peak);

    if (streaming && m_deviceSampleRate && m_liveSampleConverter) {
        std::vector<float> block = m_liveSampleConverter->convert(live, *m_deviceSampleRate);
        if (!block.empty()) {
            // The task owns copies of the consumer and the block, so a callback replaced later
            // does not affect blocks already queued.
            m_liveSampleDeliveryQueue->post(
                [consumer = m_onStreamingSamples, block = std::move(block)] { consumer(block); });
        }
    }
}

// Leaves the new stream stopped and without an ended handler; the caller adds both. The old stream
// is gone even when this returns false, so there is no going back to it. Frames left in the ring
// have the old device's rate and must be drained before the call, while the file still expects
// that rate.
bool AUHALRecorder::switchDevice(AudioDeviceId device) {
    if (!m_audioUnit)
        return false;
    // A stream that may not move cannot be re-pointed: a new stream on the
    // other device takes over the same context, ring and counters.
    m_audioUnit.reset();
    m_isAudioUnitRunning = false;
    m_deviceAliveListenerInstalled = false;
    const std::optional<AudioDeviceInfo> info = inputDeviceInfo(m_devices.snapshot(), device);
    if (!info || !(info->sampleRate > 0)) {
        logLine(u"AUHALRecorder: switchDevice — get stream format failed: -1"_s);
        return false;
    }
    std::unique_ptr<AudioRecordStream> stream;
    try {
        stream = m_streams.open({device, info->serverName, info->sampleRate}, m_context);
    } catch (const AudioRecordStreamError& error) {
        logLine(u"AUHALRecorder: switchDevice — set device failed: %1"_s.arg(error.status()));
        return false;
    }
    if (m_extAudioFile) {
        // The file learns the new rate before the stream is adopted. If it refuses, the local
        // stream is released on return and m_audioUnit stays empty.
        if (const int status = m_extAudioFile->setClientSampleRate(info->sampleRate)) {
            logLine(u"AUHALRecorder: switchDevice — ExtAudioFile set client format failed: %1"_s.arg(status));
            return false;
        }
    }
    m_audioUnit = std::move(stream);
    ++m_audioUnitGeneration;
    m_currentDeviceID = device;
    m_deviceSampleRate = info->sampleRate;
    return true;
}
