#pragma once

#include <QtGlobal>

#include <optional>
#include <span>
#include <vector>

// Loudness in 20 ms frames, the noise floor, and where an open tail of
// 16 kHz mono audio is cut: inside the latest pause, or by force before the
// segment grows too long. Plain computation.
class LivePreviewSegmenter {
public:
    struct Config {
        int frameSamples = 320;
        double minSilenceSeconds = 0.5;
        double minSegmentSeconds = 2.0;
        double maxSegmentSeconds = 14.0;
        double forcedSearchSeconds = 3.0;
        float silenceMarginDB = 10.0f;
        float minSilenceMarginDB = 3.0f;
        double floorPercentile = 0.15;
        float speechMinLevelDB = -75.0f;
        bool operator==(const Config&) const = default;
    };

    struct Cut {
        qint64 sample = 0;
        bool forced = false;
        bool hasSpeech = false;
        bool operator==(const Cut&) const = default;
    };

    struct NoiseFloor {
        float floor = -100.0f;
        float upper = -100.0f;
        bool operator==(const NoiseFloor&) const = default;
    };

    // The rate of the audio it measures: 16 kHz mono.
    static constexpr int kSampleRate = 16000;

    // The controller's segmenter: 14 s segments, or max(maxSegmentSeconds, 3)
    // when a caller configures anything but 14 (a value that is not a finite
    // number keeps 14).
    static Config configurationFor(double maxSegmentSeconds);

    LivePreviewSegmenter();
    explicit LivePreviewSegmenter(Config config);
    const Config& config() const { return m_config; }

    // Levels in dB (floored at -100) of the whole frames between the indices.
    std::vector<float> frameLevels(std::span<const float> samples, qint64 from, qint64 to) const;
    std::vector<float> frameLevels(std::span<const float> samples) const;
    NoiseFloor noiseFloor(std::span<const float> levels, std::span<const float> history) const;
    std::optional<Cut> findCut(std::span<const float> levels, std::span<const float> history) const;
    // Whether frames with these levels hold speech: more than four of them
    // louder than the speech level.
    bool holdsSpeech(std::span<const float> levels) const;

    bool operator==(const LivePreviewSegmenter&) const = default;

private:
    Config m_config;
};

// The open tail of one track with its loudness history: hands out sealed
// segments (with whether they are worth recognising) and the audio for a
// provisional call. Owned by the controller's track run; GUI thread.
class LivePreviewPlanner {
public:
    struct Seal {
        // Context followed by the segment audio.
        std::vector<float> samples;
        qint64 contextCount = 0;
        bool transcribe = false;
        bool forced = false;
        bool operator==(const Seal&) const = default;
    };

    struct ProvisionalAudio {
        std::vector<float> samples;
        qint64 contextCount = 0;
        bool operator==(const ProvisionalAudio&) const = default;
    };

    // The most audio one recognition call may carry: 14.5 s.
    static constexpr qint64 kMaxCallSamples = 232000;
    static constexpr qint64 kMaxHistoryLevels = 1500;

    explicit LivePreviewPlanner(LivePreviewSegmenter segmenter = LivePreviewSegmenter(), qint64 contextMaxSamples = 0);

    const LivePreviewSegmenter& segmenter() const { return m_segmenter; }
    qint64 contextMaxSamples() const { return m_contextMaxSamples; }

    // The open tail: read, not yet sealed.
    const std::vector<float>& open() const { return m_open; }
    void appendOpen(std::span<const float> samples);
    // Empties the open tail, keeping its storage.
    void clearOpen();
    const std::vector<float>& history() const { return m_history; }
    const std::vector<float>& recent() const { return m_recent; }
    void clearRecent();

    std::optional<Seal> takeSeal();
    std::optional<ProvisionalAudio> provisionalAudio() const;
    std::vector<float> contextPrefix(qint64 count) const;
    void appendRecent(std::span<const float> samples);

private:
    LivePreviewSegmenter m_segmenter;
    qint64 m_contextMaxSamples = 0;
    std::vector<float> m_open;
    std::vector<float> m_history;
    std::vector<float> m_recent;
};
