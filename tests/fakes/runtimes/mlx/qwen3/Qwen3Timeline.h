#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

// A generated recording for the scripted Qwen3-ASR runtime: what is said
// where, and samples that carry their own position. Every sample's mantissa
// holds the low 23 bits of its index, so the runtime finds where a window
// starts from its first sample; its exponent sets the level, loud inside an
// utterance and quiet between them, so the quiet stretches are where the
// planner cuts. Positions repeat after 2^23 samples (about 8.7 minutes).
class Qwen3Timeline {
public:
    struct Utterance {
        qint64 start = 0;
        qint64 end = 0;
        QString text;
        QString language;
        // Generated tokens; by default one per word.
        std::optional<int> tokens;
    };

    static constexpr qint64 kPositionPeriod = qint64(1) << 23;

    explicit Qwen3Timeline(qint64 totalSamples) : m_total(totalSamples) {}

    qint64 totalSamples() const { return m_total; }

    Qwen3Timeline& say(qint64 start, qint64 end, QString text, QString language = QStringLiteral("English"),
                       std::optional<int> tokens = std::nullopt) {
        m_utterances.push_back({start, end, std::move(text), std::move(language), tokens});
        return *this;
    }

    const std::vector<Utterance>& utterances() const { return m_utterances; }

    // In [0.25, 0.5) inside an utterance, in [2^-12, 2^-11) elsewhere.
    float sampleAt(qint64 index) const {
        const bool loud = std::any_of(m_utterances.begin(), m_utterances.end(),
                                      [&](const Utterance& u) { return index >= u.start && index < u.end; });
        const std::uint32_t exponent = loud ? 125u : 115u;
        return std::bit_cast<float>((exponent << 23) | static_cast<std::uint32_t>(index & (kPositionPeriod - 1)));
    }

    std::vector<float> samples() const {
        std::vector<float> all(static_cast<size_t>(m_total));
        for (qint64 i = 0; i < m_total; ++i)
            all[static_cast<size_t>(i)] = sampleAt(i);
        return all;
    }

    // The raw little-endian float file of a normalised copy.
    void writeNormalized(const QString& path) const {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw std::runtime_error("cannot write " + path.toStdString());
        std::vector<float> block;
        for (qint64 at = 0; at < m_total; at += kBlock) {
            const qint64 count = std::min(kBlock, m_total - at);
            block.resize(static_cast<size_t>(count));
            for (qint64 i = 0; i < count; ++i)
                block[static_cast<size_t>(i)] = sampleAt(at + i);
            file.write(reinterpret_cast<const char*>(block.data()), count * 4);
        }
    }

    // Where a window starts (modulo the period); none for a window that
    // starts with padding or a sample of no timeline.
    static std::optional<qint64> positionOf(std::span<const float> samples) {
        if (samples.empty())
            return std::nullopt;
        const std::uint32_t bits = std::bit_cast<std::uint32_t>(samples.front());
        const std::uint32_t exponent = bits >> 23;
        if (exponent != 125u && exponent != 115u)
            return std::nullopt;
        return static_cast<qint64>(bits & (kPositionPeriod - 1));
    }

    // The utterances whose middle lies in [start, start + count).
    std::vector<Utterance> utterancesIn(qint64 start, qint64 count) const {
        std::vector<Utterance> found;
        for (const Utterance& u : m_utterances) {
            const qint64 middle = (u.start + u.end) / 2;
            if (middle >= start && middle < start + count)
                found.push_back(u);
        }
        return found;
    }

private:
    static constexpr qint64 kBlock = 1 << 16;
    qint64 m_total;
    std::vector<Utterance> m_utterances;
};
