#pragma once

#include "core/LocalizedText.h"

#include <QSet>
#include <QString>

// A set of placeholder texts. Every note's text is asked against them at
// each load, and a transcript is far longer than any placeholder: a text
// longer than the longest one is turned away before it is hashed.
class PlaceholderTextSet {
public:
    explicit PlaceholderTextSet(QSet<QString> texts);
    bool contains(const QString& text) const {
        return text.size() <= m_longest && m_texts.contains(text);
    }
    const QSet<QString>& texts() const { return m_texts; }

private:
    QSet<QString> m_texts;
    qsizetype m_longest = 0;
};

// The short texts a note shows while it is being worked on, in every language
// they were ever written in. Compared exactly: no trimming, no case folding.
const PlaceholderTextSet& transcribingPlaceholderTexts();
const PlaceholderTextSet& loadingModelPlaceholderTexts();
const PlaceholderTextSet& processingAudioPlaceholderTexts();
const PlaceholderTextSet& extractingAudioPlaceholderTexts();
// The union of the four sets above.
const PlaceholderTextSet& allStatusPlaceholderTexts();

// Texts a note shows in place of a transcript that did not come about,
// declared here so that the text rules below the transcript record can
// recognise them.
inline constexpr LocalizedText kNoSpeechDetectedText{"StatusTexts", "No speech detected"};
inline constexpr LocalizedText kVoiceTypingFailedAudioSavedText{"StatusTexts", "voice_typing_failed_audio_saved",
                                                                "Voice Typing failure with retained audio",
                                                                "Transcription failed; audio saved"};
// Shown in place of the transcript after the user stops a transcription that
// had nothing usable yet; the context stays the one its key was made under.
inline constexpr LocalizedText kTranscriptionCancelledAudioKeptText{
    "VirevidState", "transcription_cancelled_audio_kept",
    "Shown in the message bubble after the user stops a transcription",
    "Transcription cancelled. Your audio was kept."};
