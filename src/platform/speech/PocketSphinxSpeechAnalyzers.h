#pragma once

#include "platform/speech/SpeechAnalyzer.h"

#include <QString>

#include <chrono>
#include <memory>

class MediaDecoder;

// The system speech analyser over PocketSphinx (the sphinxbase API of
// Debian 12's 0.8+5prealpha). Each analyser owns one decoder for its run,
// decoding on a thread of its own; utterances are cut at the decoder's
// voice-activity edges (and at a bounded length), each becoming one final
// result with its words' times; partial text comes from the decoder's
// current hypothesis. Decoders of analysers with lingering retention go back
// to a pool and are reused for the same model within the linger time, so a
// prewarm leaves the model loaded.
//
// The library's messages go to our log (warnings and errors; its chatty
// information lines are dropped), never to standard output or error. The
// library ends the process on some damaged model files, so a model is first
// loaded once by a separate checker process before this process loads it.
// Design notes: docs/design/system-speech.md.
class PocketSphinxSpeechAnalyzers final : public SpeechAnalyzers {
public:
    struct Settings {
        // Holds one folder per locale ("en-us" with the acoustic model in
        // "en-us/en-us", "en-us.lm.bin" and "cmudict-en-us.dict").
        QString modelRoot;
        // The model checker executable; empty skips the check (only for
        // models known to be sound, as in a benchmark).
        QString modelCheckerPath;
        // Where the checker keeps each model's dictionary cut to its language
        // model's words, which loads in less memory and time and recognises
        // the same; empty, or without a checker, the whole dictionary loads.
        QString dictionaryCutFolder;
        std::chrono::milliseconds linger = std::chrono::minutes(2);
        // The decoder's second and third search passes; each costs time
        // and buys accuracy.
        bool flatLexiconSearch = true;
        bool bestPathSearch = true;
        // The longest utterance of a live stream that becomes one final
        // result, so that text keeps arriving while someone talks on.
        double maximumUtteranceSeconds = 20;
        // The same for a file. A cut there splits a word and loses the
        // language model's context, so it only bounds the decoder's memory
        // on audio whose pauses the voice detector cannot find; the
        // library's own program never cuts.
        double maximumFileUtteranceSeconds = 120;
    };

    // The model root that pkg-config names for the installed package.
    static QString defaultModelRoot();
    // The checker built beside the executables of the build or install.
    static QString defaultModelCheckerPath();

    PocketSphinxSpeechAnalyzers(Settings settings, MediaDecoder& decoder);
    ~PocketSphinxSpeechAnalyzers() override;

    std::unique_ptr<SpeechAudioFile> openAudioFile(const QString& path) override;
    std::unique_ptr<SpeechAnalyzer> create(const SpeechTranscriberOptions& transcriber,
                                           const SpeechAnalyzerOptions& options) override;

    // Decoders kept loaded for reuse.
    int lingeringDecoderCount() const;
    // The dictionary the locale's model loads with once it was checked (the
    // cut, or the model's own); empty before.
    QString checkedDictionaryFor(const QString& localeIdentifier) const;
    // Whether a timer of the factory's thread is due to free lingering
    // decoders when their time is up: only while some linger. That thread
    // runs an event loop; no thread of its own waits for the linger.
    bool reapsLingeringDecoders() const;

    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
    MediaDecoder& m_decoder;
};
