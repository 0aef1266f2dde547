#pragma once

#include "runtimes/parakeet/ParakeetAsrManager.h"

#include <QString>

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

// A generated input for the scripted Parakeet runtime: "speech" samples and
// the tokens spoken in them at their frame times. Every sample is ±amplitude
// with a sign drawn from its own index, so a window of samples can be placed
// in the input bit-exactly, and a stretch's RMS is its amplitude.
class ParakeetTimeline {
public:
    static constexpr qint64 kFrameSamples = 1'280;

    struct Token {
        qint64 id = 0;
        qint64 frame = 0;
        float confidence = 0.9f;
        qint64 duration = 1;
    };

    explicit ParakeetTimeline(qint64 totalSamples, float floorAmplitude = 0.05f)
        : m_total(totalSamples), m_floor(floorAmplitude) {}

    qint64 totalSamples() const { return m_total; }

    // Samples in [start, end) at `amplitude`; later stretches cover earlier ones.
    ParakeetTimeline& sound(qint64 start, qint64 end, float amplitude) {
        m_stretches.push_back({start, end, amplitude});
        return *this;
    }

    ParakeetTimeline& token(qint64 id, qint64 frame, float confidence = 0.9f, qint64 duration = 1) {
        m_tokens.push_back({id, frame, confidence, duration});
        std::stable_sort(m_tokens.begin(), m_tokens.end(),
                         [](const Token& a, const Token& b) { return a.frame < b.frame; });
        return *this;
    }

    // A token every `everyFrames` frames in [fromFrame, toFrame): words of a
    // start piece and a continuation piece, ids cycling through the vocabulary.
    ParakeetTimeline& words(qint64 fromFrame, qint64 toFrame, qint64 everyFrames = 4) {
        qint64 k = 0;
        for (qint64 frame = fromFrame; frame < toFrame; frame += everyFrames, ++k)
            m_tokens.push_back({k % kWordPieces, frame, 0.9f, 2});
        std::stable_sort(m_tokens.begin(), m_tokens.end(),
                         [](const Token& a, const Token& b) { return a.frame < b.frame; });
        return *this;
    }

    const std::vector<Token>& tokens() const { return m_tokens; }

    // Even ids start a word ("▁w4"), odd ids continue one ("x5"); then "," and "?!".
    static ParakeetVocabulary vocabulary() {
        ParakeetVocabulary pieces;
        for (qint64 id = 0; id < kWordPieces; ++id)
            pieces.insert(id, id % 2 == 0 ? QStringLiteral("\u2581w%1").arg(id) : QStringLiteral("x%1").arg(id));
        pieces.insert(kComma, QStringLiteral(","));
        pieces.insert(kQuestion, QStringLiteral("?!"));
        return pieces;
    }
    static constexpr qint64 kWordPieces = 64;
    static constexpr qint64 kComma = 64;
    static constexpr qint64 kQuestion = 65;

    // Fills `destination` with samples from `offset`; zeros outside the input.
    void read(qint64 offset, std::span<float> destination) const {
        const qint64 count = static_cast<qint64>(destination.size());
        for (qint64 i = 0; i < count; ++i) {
            const qint64 at = offset + i;
            destination[static_cast<size_t>(i)] = at >= 0 && at < m_total ? m_floor * signAt(at) : 0.0f;
        }
        for (const Stretch& stretch : m_stretches) {
            const qint64 from = std::max(stretch.start, offset);
            const qint64 to = std::min({stretch.end, offset + count, m_total});
            for (qint64 at = std::max<qint64>(from, 0); at < to; ++at)
                destination[static_cast<size_t>(at - offset)] = stretch.amplitude * signAt(at);
        }
    }

    std::vector<float> samples() const {
        std::vector<float> all(static_cast<size_t>(m_total));
        read(0, all);
        return all;
    }

    // A sample source that computes the samples, so an hour costs no memory.
    ParakeetSampleSource source() const {
        return [timeline = *this](qint64 offset, std::span<float> destination) {
            timeline.read(offset, destination);
        };
    }

private:
    struct Stretch {
        qint64 start = 0;
        qint64 end = 0;
        float amplitude = 0;
    };

    static float signAt(qint64 index) {
        std::uint64_t z = static_cast<std::uint64_t>(index) + 0x9e3779b97f4a7c15ull;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        z ^= z >> 31;
        return (z & 1u) != 0 ? 1.0f : -1.0f;
    }

    qint64 m_total = 0;
    float m_floor = 0;
    std::vector<Stretch> m_stretches;
    std::vector<Token> m_tokens;
};
