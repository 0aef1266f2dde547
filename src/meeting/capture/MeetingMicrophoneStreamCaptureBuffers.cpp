/*
 * Turns each microphone buffer of a live segment into track samples, places them in time and
 * queues them for the WAV writer and the live transcript. handleTapBuffer drives the path:
 * segmentConverter supplies the converter, m_timeline places the result, and m_writer takes any
 * silence pad before the samples and reports back through callbacks that feed the handlers. Slow
 * work runs outside m_lock and can be overtaken by a stop or a new segment, so generation and
 * segment are compared again before segment state changes. Counts of written and refused buffers
 * live in the per-start Ledger.
 */
#include "meeting/capture/MeetingMicrophoneStreamCapture.h"
#include "meeting/capture/MeetingMicrophoneStreamCapturePrivate.h"

#include "core/Log.h"
#include "meeting/capture/MeetingMicrophoneLog.h"

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr double kMicCaptureTrackRate = SystemAudioSampleNormalizer::outputRate;

// Zeros for the samples of a pad chunk of the usual length, made once.
const std::vector<float>& micCapturePadChunkZeros() {
    // Built on the first call and then shared by reference, so the full chunks of a long pad cost
    // no allocation.
    static const std::vector<float> zeros(std::size_t(MeetingMicrophoneStreamCapture::kPadChunkFrames), 0.0f);
    return zeros;
}

// Hands `frames` zeros on, in pieces no longer than a pad chunk.
void handOnSilence(const std::function<void(const std::vector<float>&)>& samples, qint64 frames) {
    // Two and a half chunks of frames go out as two shared full chunks and one fresh vector of
    // half a chunk. Zero or negative frames hand on nothing. The callback must be set, since it is
    // called without a test.
    const qint64 chunk = MeetingMicrophoneStreamCapture::kPadChunkFrames;
    for (; frames >= chunk; frames -= chunk)
        samples(micCapturePadChunkZeros());
    if (frames > 0)
        samples(std::vector<float>(std::size_t(frames), 0.0f));
}

} // namespace

// Maps the RMS of the first channel to a meter value from 0 to 1, where -60 dB and below give 0
// and full scale gives 1. A buffer without usable frames reads as silence.
float MeetingMicrophoneStreamCapture::inputLevel(const MeetingMicrophoneTapBuffer& buffer) {
    const int channels = buffer.format.channels;
    if (channels <= 0 || buffer.frameCount <= 0 || buffer.samples.empty())
        return 0;
    // The stated frame count is capped by the samples really present: 480 stereo frames with only
    // 800 samples count as 400, which keeps the index below inside the vector.
    const std::int64_t frames =
        std::min<std::int64_t>(buffer.frameCount, std::int64_t(buffer.samples.size()) / channels);
    if (frames <= 0)
        return 0;
    double sum = 0;
    for (std::int64_t frame = 0; frame < frames; ++frame) {
        // Samples are interleaved, so stepping by the channel count reads channel 0 alone.
        const double value = buffer.samples[std::size_t(frame * channels)];
        sum += value * value;
    }
    const double rms = std::sqrt(sum / double(frames));
    // The floor keeps log10 away from zero. An RMS of 0.1 is -20 dB and gives 40/60, about 0.67;
    // digital silence becomes -80 dB and is cut to 0 below.
    const double decibels = 20.0 * std::log10(std::max(rms, 0.0001));
    const double level = std::min((decibels + 60.0) / 60.0, 1.0);
    // Written as a negated comparison so that NaN, which fails every comparison, also ends as 0.
    return !(level >= 0) ? 0.0f : float(level);
}

// Returns the converter for this segment and format, or null when the segment is no longer active,
// the writer is closed or the format cannot be converted. The caller drops the buffer on null. An
// unchanged format gets the same converter again, so the normalizer carries on from one buffer to
// the next.
std::shared_ptr<MeetingMicrophoneStreamCapture::Converter>
MeetingMicrophoneStreamCapture::segmentConverter(const MeetingMicrophoneStreamFormat& format, qint64 generation,
                                                 qint64 segment) {
    {
        std::lock_guard lock(m_lock);
        if (m_startGeneration != generation || m_activeSegment != segment || !m_writerOpen)
            return nullptr;
        if (m_converter && m_converter->input == format)
            return m_converter;
    }
    std::shared_ptr<Converter> made;
    if (meetingmiccapture::canConvert(format)) {
        made = std::make_shared<Converter>();
        made->input = format;
    }
    bool logFailure = false;
    {
        std::lock_guard lock(m_lock);
        if (made) {
            // The converter was built without the lock, so the segment may have ended meanwhile;
            // storing it then would leave a stale converter for the next segment.
            if (m_startGeneration != generation || m_activeSegment != segment || !m_writerOpen)
                return nullptr;
            m_converter = made;
            return made;
        }
        // The exchange lets a single caller see false, so a stream of unconvertible buffers does
        // not log once per buffer.
        logFailure = !std::exchange(m_converterFailureLogged, true);
    }
    if (logFailure)
        logLine(kMicCaptureLogTag, u"⚠️ Cannot convert microphone format %1Hz/%2ch"_s
                                       .arg(meetingmiccapture::rateText(format.sampleRate))
                                       .arg(format.channels));
    return nullptr;
}

void MeetingMicrophoneStreamCapture::handleTapBuffer(const MeetingMicrophoneTapBuffer& buffer, qint64 generation,
                                                     qint64 segment, const std::shared_ptr<const Handlers>& handlers) {
    const std::shared_ptr<Converter> converter = segmentConverter(buffer.format, generation, segment);
    if (!converter)
        return;
    // The level comes from the raw buffer and is reported before conversion, so the meter moves
    // even when the conversion yields nothing.
    if (handlers->audioLevel)
        handlers->audioLevel(inputLevel(buffer));

    std::vector<float> track;
    try {
        track = converter->normalizer.convert(buffer.samples, buffer.frameCount, buffer.format.channels,
                                              buffer.format.sampleRate);
    } catch (...) {
        return;
    }
    if (track.empty())
        return;

    const double now = m_clock.monotonicSeconds();
    // Length in track time, after resampling: 1600 samples at 16 kHz last 0.1 s, whatever the
    // input rate was.
    const double duration = double(track.size()) / kMicCaptureTrackRate;
    double sourceTime = now;
    // The stream's own sample counter is preferred: sample 96000 at 48000 Hz is 2.0 s. Without it
    // the host time serves, and failing that the current time.
    if (buffer.sampleTime && buffer.format.sampleRate > 0)
        sourceTime = double(*buffer.sampleTime) / buffer.format.sampleRate;
    else if (buffer.hostTime)
        sourceTime = *buffer.hostTime;
    // Without a host time the start is estimated by going back one buffer length from now, as the
    // samples were recorded before this call.
    const double wallTime = buffer.hostTime ? *buffer.hostTime : now - duration;
    const double callbackUptime = now;

    MeetingMicrophoneSegmentTimeline::Placement placement;
    std::shared_ptr<Ledger> ledger;
    bool firstOfSegment = false;
    {
        std::lock_guard lock(m_lock);
        // Conversion ran unlocked, so a segment retired in the meantime must not move the
        // timeline.
        if (m_startGeneration != generation || m_activeSegment != segment || !m_writerOpen)
            return;
        placement = m_timeline.place(sourceTime, wallTime, duration);
        if (!m_segmentPlacementStarted) {
            m_segmentPlacementStarted = true;
            m_segmentInputFormat = buffer.format;
            firstOfSegment = true;
        }
        m_lastBufferUptime = callbackUptime;
        // Held by the write callback, so a late result is counted for the start it belongs to.
        ledger = m_ledger;
    }

    const MeetingMicrophoneTrackWriter::Owner owner{generation, segment};
    // The pad is queued ahead of the samples, so that the silence comes before them in the track.
    if (placement.pad.frames > 0) {
        const qint64 padFrames = placement.pad.frames;
        const bool placementTruncated = placement.pad.truncated;
        const auto recordPad = [this, generation, segment](MeetingMicrophoneRestartPolicy::SilencePad pad) {
            std::lock_guard lock(m_lock);
            if (m_startGeneration == generation && m_activeSegment == segment)
                m_segmentPad = pad;
        };
        // The first callback runs for chunks of the pad, the second with the total written. With
        // 16000 frames wanted and 12000 written, the pad is recorded as 12000 and truncated, and
        // the other 4000 zeros still go to the samples handler.
        const bool queued = m_writer.enqueueSilencePad(
            padFrames, owner,
            [this, generation, segment, handlers](qint64 chunkFrames) {
                {
                    std::lock_guard lock(m_lock);
                    // Keeps the last-buffer time moving while a long pad is being written.
                    if (m_startGeneration == generation && m_activeSegment == segment)
                        m_lastBufferUptime = m_clock.monotonicSeconds();
                }
                if (handlers->samples)
                    handOnSilence(handlers->samples, chunkFrames);
            },
            [this, recordPad, padFrames, placementTruncated, generation, segment, handlers](qint64 framesWritten) {
                recordPad({framesWritten, framesWritten < padFrames || placementTruncated});
                // A pad the disk would not take still counts its time for
                // the live transcript, whose clock is its samples; a segment
                // that lost the track hands nothing more on.
                bool current = false;
                {
                    std::lock_guard lock(m_lock);
                    current = m_startGeneration == generation && m_activeSegment == segment;
                }
                if (current && framesWritten < padFrames && handlers->samples)
                    handOnSilence(handlers->samples, padFrames - framesWritten);
            });
        // A pad the writer did not queue is recorded as zero frames and truncated, so progress()
        // can report the loss.
        if (!queued)
            recordPad({0, true});
    }

    MeetingAudioTransportEvent event;
    event.sourceStartSeconds = placement.sourceStart;
    event.sourceDurationSeconds = duration;
    event.normalizedSampleCount = qint64(track.size());
    event.callbackUptime = callbackUptime;
    // The write job and the samples handed on after it each keep a copy.
    std::vector<float> frames = track;
    // The callback owns its own copy of the event and is mutable because it sets writerAccepted by
    // outcome. The samples handler is called only once the write result is known.
    const MeetingMicrophoneTrackWriter::Admission admission =
        m_writer.enqueueWrite(std::move(frames), owner,
                              [this, ledger, event, generation, segment, firstOfSegment, handlers,
                               track = std::move(track)](MeetingMicrophoneTrackWriter::WriteResult result) mutable {
                                  switch (result) {
                                  // With no file open the buffer is dropped whole: no event, no
                                  // count and no samples for the transcript.
                                  case MeetingMicrophoneTrackWriter::WriteResult::noOpenFile:
                                      return;
                                  case MeetingMicrophoneTrackWriter::WriteResult::writeFailed:
                                      event.writerAccepted = false;
                                      if (ledger->transport)
                                          ledger->transport(event);
                                      // One line for a run of refused buffers, not one a buffer.
                                      if (ledger->countFailedWrite() == 1)
                                          logLine(kMicCaptureLogTag,
                                                  u"⚠️ Write error on mic WAV; its buffers still reach the live "
                                                  u"transcript"_s);
                                      // The live transcript goes on from memory while the
                                      // disk refuses the track: the words are kept as text.
                                      if (handlers->samples)
                                          handlers->samples(track);
                                      return;
                                  case MeetingMicrophoneTrackWriter::WriteResult::written:
                                      break;
                                  }
                                  // Placed before it is counted: whoever sees the count sees the
                                  // segment's state that goes with it.
                                  if (firstOfSegment) {
                                      std::lock_guard lock(m_lock);
                                      if (m_startGeneration == generation && m_activeSegment == segment)
                                          m_segmentPlaced = true;
                                  }
                                  qint64 written = 0;
                                  qint64 failedBefore = 0;
                                  {
                                      std::lock_guard lock(ledger->lock);
                                      // The ledger has its own lock, so counting does not hold up
                                      // m_lock. Taking the run of failures and resetting it in one
                                      // step lets the next failure log again.
                                      written = ++ledger->written;
                                      failedBefore = std::exchange(ledger->failedInARow, 0);
                                  }
                                  if (failedBefore > 0)
                                      logLine(kMicCaptureLogTag,
                                              u"mic WAV written again after %1 buffers it could not write"_s.arg(
                                                  failedBefore));
                                  event.writerAccepted = true;
                                  if (ledger->transport)
                                      ledger->transport(event);
                                  if (written == 1 || written % 500 == 0)
                                      logLine(kMicCaptureLogTag, u"🎤 Samples: "_s + QString::number(written));
                                  if (handlers->samples)
                                      handlers->samples(track);
                              });
    // A refusal is reported only if this start has not been stopped: generation 5 with last
    // stopped 4 sends an event, with last stopped 5 it stays quiet, since a stop is expected to
    // turn buffers away.
    if (!admission.admitted && admission.lastStoppedGeneration < generation && ledger->transport) {
        event.writerAccepted = false;
        ledger->transport(event);
    }
}
