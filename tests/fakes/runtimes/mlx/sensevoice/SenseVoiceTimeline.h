#pragma once

#include "runtimes/mlx/sensevoice/SenseVoiceModelRuntime.h"

#include <QFile>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

// A generated input for the scripted SenseVoice runtime: "speech" samples
// with quiet stretches where a chunk planner can cut, and the utterances
// spoken in them. Every sample carries its own index in the low bits of its
// mantissa (the magnitude stays within a factor of two of the stretch's
// level), so the scripted model can tell from any run of samples where in
// the input it lies, and check that it got exactly the input's samples.
class SenseVoiceTimeline {
public:
    struct Utterance {
        qint64 start = 0;
        qint64 end = 0;
        QString text;
        // Put into the segment dictionary as "emotion" when valid.
        QVariant emotion;
        std::optional<QString> language;
    };

    explicit SenseVoiceTimeline(qint64 totalSamples = 0, float amplitude = 0.05f)
        : m_total(totalSamples), m_amplitude(amplitude) {}

    qint64 totalSamples() const { return m_total; }
    const std::vector<Utterance>& utterances() const { return m_utterances; }

    // Samples in [start, end) at `amplitude` (never 0); later stretches
    // cover earlier ones.
    SenseVoiceTimeline& quiet(qint64 start, qint64 end, float amplitude = 0.0005f) {
        m_stretches.push_back({start, end, amplitude});
        return *this;
    }
    // An utterance belongs to the call whose samples hold its midpoint.
    SenseVoiceTimeline& say(qint64 start, qint64 end, QString text, QVariant emotion = {},
                            std::optional<QString> language = std::nullopt) {
        m_utterances.push_back({start, end, std::move(text), std::move(emotion), std::move(language)});
        return *this;
    }
    // What a call without an utterance answers as its language.
    SenseVoiceTimeline& languageOfSilence(std::optional<QString> language) {
        m_silenceLanguage = std::move(language);
        return *this;
    }

    // Fills `destination` from `offset`; zeros outside the input.
    void read(qint64 offset, std::span<float> destination) const {
        const qint64 count = static_cast<qint64>(destination.size());
        std::vector<float> levels(destination.size(), m_amplitude);
        for (const Stretch& stretch : m_stretches) {
            const qint64 from = std::max(stretch.start, offset);
            const qint64 to = std::min(stretch.end, offset + count);
            for (qint64 at = from; at < to; ++at)
                levels[static_cast<size_t>(at - offset)] = stretch.amplitude;
        }
        for (qint64 i = 0; i < count; ++i) {
            const qint64 at = offset + i;
            destination[static_cast<size_t>(i)] =
                at >= 0 && at < m_total ? encoded(at, levels[static_cast<size_t>(i)]) : 0.0f;
        }
    }
    std::vector<float> samples() const {
        std::vector<float> all(static_cast<size_t>(m_total));
        read(0, all);
        return all;
    }
    // The raw little-endian float file of a normalised copy.
    bool writeNormalized(const QString& path) const {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        std::vector<float> block(1 << 20);
        for (qint64 at = 0; at < m_total; at += static_cast<qint64>(block.size())) {
            const qint64 count = std::min<qint64>(static_cast<qint64>(block.size()), m_total - at);
            read(at, std::span<float>(block.data(), static_cast<size_t>(count)));
            const qint64 bytes = count * 4;
            if (file.write(reinterpret_cast<const char*>(block.data()), bytes) != bytes)
                return false;
        }
        return true;
    }

    // Where the samples start in a timeline, read from their marks; none
    // when they carry none (fewer than three samples, or foreign ones).
    static std::optional<qint64> locate(std::span<const float> samples) {
        if (samples.size() < 3)
            return std::nullopt;
        const std::uint32_t first = payload(samples[0]);
        const std::uint32_t second = payload(samples[1]);
        if (!(first & kHighFlag) && (second & kHighFlag))
            return static_cast<qint64>((std::uint64_t(second & kPartMask) << kPartBits) | (first & kPartMask));
        const std::uint32_t third = payload(samples[2]);
        if ((first & kHighFlag) && !(second & kHighFlag) && (third & kHighFlag))
            return static_cast<qint64>((std::uint64_t(third & kPartMask) << kPartBits) | (second & kPartMask)) - 1;
        return std::nullopt;
    }

    // Whether `samples` are exactly this timeline's from `start` on.
    bool matches(qint64 start, std::span<const float> samples) const {
        if (start < 0 || start + static_cast<qint64>(samples.size()) > m_total)
            return false;
        std::vector<float> expected(samples.size());
        read(start, expected);
        return std::memcmp(expected.data(), samples.data(), samples.size() * sizeof(float)) == 0;
    }

    // The model's answer for the samples [start, start + count): the texts of
    // the utterances whose midpoint lies there, one segment dictionary each,
    // and the first one's language.
    SenseVoiceModelOutput answer(qint64 start, qint64 count) const {
        SenseVoiceModelOutput output;
        bool first = true;
        for (const Utterance& utterance : m_utterances) {
            const qint64 middle = utterance.start + (utterance.end - utterance.start) / 2;
            if (middle < start || middle >= start + count)
                continue;
            output.text += utterance.text;
            QVariantMap segment {{QStringLiteral("text"), utterance.text}};
            if (utterance.emotion.isValid())
                segment.insert(QStringLiteral("emotion"), utterance.emotion);
            output.segments.append(segment);
            if (first)
                output.language = utterance.language;
            first = false;
        }
        if (first)
            output.language = m_silenceLanguage;
        return output;
    }

private:
    struct Stretch {
        qint64 start;
        qint64 end;
        float amplitude;
    };

    // Even samples hold the low 21 bits of their index, odd ones the next
    // 21 bits and a flag.
    static constexpr int kPartBits = 21;
    static constexpr std::uint32_t kPartMask = (1u << kPartBits) - 1;
    static constexpr std::uint32_t kHighFlag = 1u << kPartBits;
    static constexpr std::uint32_t kPayloadMask = kHighFlag | kPartMask;

    static float encoded(qint64 index, float amplitude) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &amplitude, sizeof bits);
        const auto unsignedIndex = static_cast<std::uint64_t>(index);
        const auto low = static_cast<std::uint32_t>(unsignedIndex & kPartMask);
        const auto high = static_cast<std::uint32_t>((unsignedIndex >> kPartBits) & kPartMask);
        const std::uint32_t mark = index % 2 == 0 ? low : high | kHighFlag;
        bits = (bits & ~kPayloadMask & 0x7fffffffu) | mark;
        float value = 0;
        std::memcpy(&value, &bits, sizeof value);
        // Alternating pairs of signs: silence-level stretches average to zero.
        return (index / 2) % 2 == 0 ? value : -value;
    }
    static std::uint32_t payload(float value) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        return bits & kPayloadMask;
    }

    qint64 m_total;
    float m_amplitude;
    std::vector<Stretch> m_stretches;
    std::vector<Utterance> m_utterances;
    std::optional<QString> m_silenceLanguage;
};
