/*
 * Generates samples from a script instead of decoding anything. An open logs its path, then throws
 * the scripted error or hands out a reader with its own copy of the script. The reader logs its
 * calls to the decoder's shared record and moves one position through the generated samples, which
 * reads, seeks and the flush share. An interleaved output is configured before seeking or reading,
 * because both calculate with its rate and channel count. The mutex guards the record but not the
 * scripts, so a test sets those before another thread opens media.
 */
#pragma once

#include "platform/media/MediaDecoder.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <functional>
#include <mutex>
#include <new>
#include <optional>
#include <utility>
#include <vector>

// Media whose formats, output and failures tests script. A reader delivers
// `outputSamples` converted samples (value i is `sample(i)`), as many per
// read as `maxSourceFrames` source frames make at 16 kHz, then what
// `flushSamples` says from the converter. After configureInterleavedOutput
// a read delivers the frames they make at that rate, each of that many
// samples, and a seek moves to the sample where its frame starts. Failures:
// the open, the converter's set-up, the read numbered `failAtRead` (0-based;
// the reads after it go on) and the flush.
class FakeMediaDecoder final : public MediaDecoder {
public:
    struct Media {
        std::optional<MediaError> openError;
        MediaAudioFormat format{16'000, 1, 16'000};
        double containerDuration = 1.0;
        // Counts single samples, not frames: with two channels, 16000 samples are 8000 frames.
        qint64 outputSamples = 16'000;
        qint64 flushSamples = 0;
        // A ramp that repeats every 200 samples, from 0 up to 199/400 = 0.4975.
        std::function<float(qint64)> sample = [](qint64 i) { return static_cast<float>(i % 200) / 400.0f; };
        std::optional<MediaError> configureError;
        std::optional<int> failAtRead;
        MediaError readError{MediaError::Kind::convert, QStringLiteral("scripted converter failure")};
        // The read numbered `failAtRead` runs out of memory instead.
        bool readRunsOutOfMemory = false;
        std::optional<MediaError> flushError;
    };

    // Copied at each open, so a change here reaches later readers but not one already open.
    Media audioFile;
    Media asset;

    struct Record {
        QStringList audioFileOpens;
        QStringList assetOpens;
        std::vector<MonoMix> configuredMixes;
        std::vector<qint64> readSteps;
        // The rate and channel count of each configureInterleavedOutput.
        std::vector<std::pair<int, int>> interleavedOutputs;
        std::vector<qint64> seeks;
    };
    // Returns a copy taken under the lock, so a test can inspect it while a reader on another
    // thread goes on logging.
    Record record() const {
        std::lock_guard lock(m_lock);
        return m_record;
    }

    std::unique_ptr<MediaAudioReader> openAudioFile(const QString& path) override {
        {
            // Logged before the script is consulted, so a refused open shows in the record too.
            // The lock ends with this block.
            std::lock_guard lock(m_lock);
            m_record.audioFileOpens.append(path);
        }
        return open(audioFile);
    }
    std::unique_ptr<MediaAudioReader> openAsset(const QString& path) override {
        {
            std::lock_guard lock(m_lock);
            m_record.assetOpens.append(path);
        }
        return open(asset);
    }

private:
    // Refers back to the decoder for its record and lock, so the decoder must outlive its readers.
    class Reader final : public MediaAudioReader {
    public:
        Reader(Media media, FakeMediaDecoder& owner) : m_media(std::move(media)), m_owner(owner) {}

        MediaAudioFormat format() const override { return m_media.format; }
        double containerDuration() const override { return m_media.containerDuration; }
        void configureOutput(MonoMix mix) override {
            {
                std::lock_guard lock(m_owner.m_lock);
                m_owner.m_record.configuredMixes.push_back(mix);
            }
            if (m_media.configureError)
                throw *m_media.configureError;
        }
        void configureInterleavedOutput(int sampleRate, int channels) override {
            {
                std::lock_guard lock(m_owner.m_lock);
                m_owner.m_record.interleavedOutputs.emplace_back(sampleRate, channels);
            }
            if (m_media.configureError)
                throw *m_media.configureError;
            // Reached only when the set-up did not throw; a failed one leaves the earlier rate and
            // channel count in force.
            m_outputRate = sampleRate;
            m_outputChannels = channels;
        }
        void seek(qint64 sourceFrame) override {
            {
                std::lock_guard lock(m_owner.m_lock);
                m_owner.m_record.seeks.push_back(sourceFrame);
            }
            // Converts a source frame to an output frame, then to a sample index. With a 48 kHz
            // source and 16 kHz stereo output, frame 24000 becomes output frame 8000 and position
            // 16000. A position at or past outputSamples is accepted, and the next read is then
            // empty.
            const qint64 frame = std::llround(static_cast<double>(sourceFrame) * m_outputRate / sourceRate());
            m_produced = frame * m_outputChannels;
        }
        Block read(qint64 maxSourceFrames) override {
            {
                std::lock_guard lock(m_owner.m_lock);
                m_owner.m_record.readSteps.push_back(maxSourceFrames);
            }
            // The count advances only while failAtRead is set. A failing read throws before the
            // position moves, so the next read delivers the samples this one would have.
            if (m_media.failAtRead && *m_media.failAtRead == m_reads++) {
                if (m_media.readRunsOutOfMemory)
                    throw std::bad_alloc();
                throw m_media.readError;
            }
            const qint64 left = m_media.outputSamples - m_produced;
            if (left <= 0)
                return {};
            // Rounded up, so a short step still yields something: 100 frames at 48 kHz make 33.3
            // at 16 kHz, delivered as 34. The minimum of 1 keeps a step of zero frames moving
            // towards the end.
            const auto perRead = std::max<qint64>(
                1, static_cast<qint64>(std::ceil(maxSourceFrames * double(m_outputRate) / sourceRate())));
            // The last block may hold fewer samples than the step makes, yet it still reports the
            // full maxSourceFrames.
            return {maxSourceFrames, fill(std::min(left, perRead * m_outputChannels))};
        }
        std::span<const float> flush() override {
            if (m_media.flushError)
                throw *m_media.flushError;
            const qint64 count = m_media.flushSamples;
            // The tail comes out once; a second flush is empty. Only this reader's copy is
            // cleared, so the next open has its tail again.
            m_media.flushSamples = 0;
            return fill(count);
        }

    private:
        // Falls back to 16 kHz when a test scripts a format without a positive rate, which keeps
        // the divisions above from dividing by zero.
        double sourceRate() const { return m_media.format.sampleRate > 0 ? m_media.format.sampleRate : 16'000.0; }

        // The returned span points into m_buffer, so the next read or flush overwrites or moves
        // it; a caller uses or copies the samples before that.
        std::span<const float> fill(qint64 count) {
            m_buffer.resize(static_cast<size_t>(count));
            for (qint64 i = 0; i < count; ++i)
                m_buffer[static_cast<size_t>(i)] = m_media.sample(m_produced + i);
            m_produced += count;
            return {m_buffer.data(), m_buffer.size()};
        }

        Media m_media;
        FakeMediaDecoder& m_owner;
        int m_reads = 0;
        qint64 m_produced = 0;
        int m_outputRate = 16'000;
        int m_outputChannels = 1;
        std::vector<float> m_buffer;
    };

    std::unique_ptr<MediaAudioReader> open(const Media& media) {
        if (media.openError)
            throw *media.openError;
        return std::make_unique<Reader>(media, *this);
    }

    mutable std::mutex m_lock;
    Record m_record;
};
