#pragma once

#include "platform/speech/SpeechAnalyzer.h"

#include <QStringList>

#include <functional>
#include <span>
#include <vector>

struct ps_decoder_s;

// One run of a PocketSphinx decoder over 16 kHz mono 16-bit audio, fed to the
// library in fixed pieces of 2048 samples as its own programs do, cut into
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
    // Decodes what is left of the last piece and ends the last utterance.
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
    // The start of the next piece, shorter than a piece.
    std::vector<qint16> m_pending;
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

// 16-bit samples of floats on the scale the recorder and the media decoder
// use (v / 32768), so a 16-bit recording reaches the decoder exactly as it is
// stored: scaled by 32768, rounded half away from zero and clamped to
// [-32768, 32767]; a non-finite sample is 0.
std::vector<qint16> pcm16FromFloat(std::span<const float> samples);
