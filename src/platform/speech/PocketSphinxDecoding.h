#pragma once

#include "platform/speech/SpeechAnalyzer.h"

#include <QStringList>

#include <functional>
#include <span>
#include <vector>

struct ps_decoder_s;

// One run of a PocketSphinx decoder over 16 kHz mono 16-bit audio, cut into
// utterances at the decoder's voice-activity edges and at a bounded length.
// Each utterance ends as one final result (its words, without the
// decoder's silence, noise, sentence markers and pronunciation variants,
// timed from its first word to its last); while one runs, its current
// hypothesis is a volatile result when it changed. Runs on one thread.
class PocketSphinxDecoding {
public:
    struct Options {
        bool volatileResults = false;
        double maximumUtteranceSeconds = 20;
    };
    using Sink = std::function<void(SpeechTranscriberResult)>;

    PocketSphinxDecoding(ps_decoder_s* decoder, Options options, Sink sink);

    // Throws SpeechAnalyzerError (decodingFailed).
    void begin();
    void feed(std::span<const qint16> samples);
    // Ends the last utterance.
    void end();
    // Ends the utterance without a result, so the decoder can be reused.
    void abandon();

    // The words of a decoder hypothesis or segment list, as a user reads
    // them: no "<s>", "</s>", "<sil>", "[NOISE]" or other fillers, no "(2)".
    static QString cleanedWord(QStringView word);
    static QString cleanedHypothesis(const char* hypothesis);

private:
    void processPiece(std::span<const qint16> piece);
    void endUtterance();

    ps_decoder_s* m_decoder;
    Options m_options;
    Sink m_sink;
    int m_frameRate = 100;
    qint64 m_samplesFed = 0;
    bool m_started = false;
    bool m_inUtterance = false;
    qint64 m_utteranceStartSample = 0;
    QString m_lastVolatile;
    double m_lastFinalEnd = 0;
};

// True on this thread while a decoder ends an utterance that held no
// speech: the library then complains that it found no sentence start, which
// is the normal end of a pause here, not a fault worth a log line.
bool pocketSphinxMessagesMuted();

// 16-bit samples of floats: clamped to [-1, 1], scaled by 32767 and rounded
// half away from zero; a non-finite sample is 0.
std::vector<qint16> pcm16FromFloat(std::span<const float> samples);
