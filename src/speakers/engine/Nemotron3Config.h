#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// Everything about the speaker diarizer that is not learned: the model's
// geometry, the streaming geometry, the speaker-cache compression constants
// and the compiled model's folder name. Fixed once a diarizer is made.
struct Nemotron3Config {
    // The eight fields that differ between presets; every other field takes
    // the value all presets share.
    Nemotron3Config(qint64 chunkLen, qint64 chunkLeftContext, qint64 chunkRightContext, qint64 fifoLen,
                    qint64 spkcacheLen, qint64 spkcacheUpdatePeriod, QString modelFileName, bool splitGraph);

    qint64 numSpeakers = 8;
    qint64 preEncoderDims = 512;
    qint64 subsamplingFactor = 8;
    qint64 melFeatures = 128;
    qint64 sampleRate = 16000;
    qint64 upsampleFactor = 8;
    qint64 chunkLen = 0;
    qint64 chunkLeftContext = 0;
    qint64 chunkRightContext = 0;
    qint64 fifoLen = 0;
    qint64 spkcacheLen = 264;
    qint64 spkcacheUpdatePeriod = 0;
    float silenceThreshold = 0.2f;
    float predScoreThreshold = 0.25f;
    float scoresBoostLatest = 0.05f;
    float strongBoostRate = 0.75f;
    float weakBoostRate = 1.5f;
    float minPosScoresRate = 0.5f;
    qint64 spkcacheSilFramesPerSpk = 1;
    qint64 maxIndex = 99999;
    bool debugMode = false;
    QString modelFileName;
    bool splitGraph = false;

    // The duration of one mel frame and of one high-resolution prediction row.
    static constexpr double predictionFrameSeconds = 0.01;

    qint64 chunkWindowFrames() const { return chunkLen + chunkLeftContext + chunkRightContext; }
    qint64 chunkWindowMelFrames() const { return chunkWindowFrames() * subsamplingFactor; }
    qint64 modelSequenceFrames() const { return fifoLen + spkcacheLen + chunkWindowFrames(); }
    double chunkSeconds() const { return double(chunkLen * subsamplingFactor) * predictionFrameSeconds; }
    double latencySeconds() const {
        return double((chunkLen + chunkRightContext) * subsamplingFactor) * predictionFrameSeconds;
    }
    QString graphDescription() const;

    bool operator==(const Nemotron3Config&) const = default;

    // The named configuration; a name ending in "-int8" selects the 8-bit
    // integer build of the preset before it. Exact, case-sensitive names only.
    static std::optional<Nemotron3Config> preset(const QString& name);
};
