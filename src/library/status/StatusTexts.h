#pragma once

#include "core/LocalizedText.h"
#include "text/StatusPlaceholderTexts.h"

#include <QSet>
#include <QString>
#include <QStringList>

// The texts that mark a note's outcome or work in progress, in the interface
// language. The process resolves them once, on first use, and keeps them;
// tests build their own set in any language.
struct StatusTexts {
    static constexpr LocalizedText kNoSpeechDetected = kNoSpeechDetectedText;
    static constexpr LocalizedText kVoiceTypingFailure = kVoiceTypingFailedAudioSavedText;
    static constexpr LocalizedText kTranscriptionFailed{"StatusTexts", "Transcription failed",
                                                        "Failed transcription headline"};
    static constexpr LocalizedText kNoTranscriptAvailable{"StatusTexts", "No transcript available"};
    static constexpr LocalizedText kRecovered{"StatusTexts", "Recovered"};
    static constexpr LocalizedText kTranscribing{"StatusTexts", "Transcribing..."};
    static constexpr LocalizedText kLoadingModel{"StatusTexts", "Loading model..."};
    static constexpr LocalizedText kProcessingAudio{"StatusTexts", "Processing audio..."};
    static constexpr LocalizedText kExtractingAudio{"StatusTexts", "Extracting audio..."};
    // A placeholder of notes written while a cloud file was fetched; only
    // compared with stored texts.
    static constexpr LocalizedText kDownloadingFromCloud{"StatusTexts", "Downloading from iCloud...",
                                                         "Shown while downloading iCloud file"};

    QString noSpeechDetected;
    QString voiceTypingFailure;
    QString transcriptionFailed;
    QString noTranscriptAvailable;
    QString recovered;
    QString transcribing;
    QString loadingModel;
    QString processingAudio;
    QString extractingAudio;

    // The English texts, as written when no translation applies.
    static StatusTexts english();
    // Looked up now, in the current interface language.
    static StatusTexts resolve();
    static const StatusTexts& shared();

    // Both the translated and the literal English forms, bare and marked
    // as recovered.
    QStringList noTranscriptTexts() const;
    // Every fixed placeholder plus the four placeholders of this language.
    QSet<QString> statusPlaceholderTexts() const;
};
