#pragma once

#include "text/VocabularyReplacementRule.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class Clock;
class Message;
class TranscriptionStatusRules;

// Brings a note's text, raw text, replacement result, status and import
// stage into line when a transcription ends. Neither operation saves the
// library index; the caller does. GUI thread, like every change of a note.
class MessageCommit {
public:
    // The user's committed rules, for a commit that is given none; the caller
    // reads them with loadVocabularyReplacementRules.
    using SavedReplacementRules = std::function<QList<VocabularyReplacementRule>()>;

    MessageCommit(const Clock& clock, const TranscriptionStatusRules& statusRules,
                  SavedReplacementRules savedReplacementRules);

    // Commits a recognised text and returns the note's text afterwards. Every
    // earlier edit of the transcript (edited text, replacement receipt,
    // subtitle-editor mark, speaker attribution) is discarded.
    QString applyTranscriptionResult(Message& note, const QString& text, const std::optional<QString>& timestampedText,
                                     const std::optional<QList<VocabularyReplacementRule>>& replacementRules) const;

    // Records a failed transcription. A detail that could reveal a path or
    // the user's name is dropped, as if none had been given.
    void applyTranscriptionFailure(Message& note, const std::optional<QString>& detail) const;

private:
    QList<VocabularyReplacementRule> chooseRules(const Message& note, const QString& text,
                                                 const std::optional<QList<VocabularyReplacementRule>>& given) const;

    const Clock& m_clock;
    const TranscriptionStatusRules& m_statusRules;
    SavedReplacementRules m_savedReplacementRules;
};
