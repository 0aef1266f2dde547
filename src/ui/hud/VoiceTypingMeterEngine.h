#pragma once

#include <QList>
#include <QMetaType>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <optional>
#include <vector>

// What one frame of the level meter draws: seven bar heights in points, the
// leftmost first, and whether the transcription display is running.
struct VoiceTypingMeterFrame {
    Q_GADGET
    QML_VALUE_TYPE(voiceTypingMeterFrame)
    Q_PROPERTY(QList<qreal> heights READ heightList CONSTANT)
    Q_PROPERTY(bool processing MEMBER processing CONSTANT)
public:
    std::array<double, 7> heights{};
    bool processing = false;

    QList<qreal> heightList() const { return {heights.begin(), heights.end()}; }
    bool operator==(const VoiceTypingMeterFrame&) const = default;
};

// How much each bar, from left to right, takes of the full height: the
// middle bar is the tallest.
inline constexpr std::array<double, 7> barWeights{0.58, 0.73, 0.89, 1.0, 0.89, 0.73, 0.58};

// All the level meter's animation state, advanced in place once a frame:
// the smoothed bars, the silence that starts the breathing wave and the
// collapse into dots while a transcription shows. Times are wall-clock
// seconds; a pause longer than `restartGap` or a clock set back starts it
// afresh.
struct VoiceTypingMeterEngine {
    struct Tuning {
        double floorDB = -58;
        double ceilingDB = -28;
        double curve = 1.3;
        double attack = 0.035;
        double release = 0.15;
        double idleAmplitude = 0.8;
        double idlePeriod = 1.8;
        double idleDelay = 0.45;
        double collapse = 0.22;
        double collapseStagger = 0.03;
        double dipStep = 0.09;
        double restartGap = 0.5;
    };
    using Heights = std::array<double, 7>;

    explicit VoiceTypingMeterEngine(bool reduceMotion) : reduceMotion(reduceMotion) {}

    // Moves the bars to time `t` and returns what they draw.
    VoiceTypingMeterFrame step(double t);
    // The dots the bars collapse into, `elapsed` seconds after the
    // transcription display began, and the dip that runs across them.
    Heights processingHeights(const Heights& heights, double elapsed);

    Tuning tuning;
    bool reduceMotion;
    std::optional<double> time;
    double inputLevel = 0;
    Heights bars{};
    double lastSound = 0;
    std::optional<double> processingStart;
    std::vector<double> collapseFrom;
    std::vector<double> lastHeights;
};
