#pragma once

#include "library/status/MessageTranscriptionStatus.h"
#include "library/status/FailureDetailSanitizer.h"
#include "library/status/MessageStatusFields.h"
#include "library/status/StatusTexts.h"
#include "library/status/TranscriptionState.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// How a note's text is judged when no explicit status tells how its
// transcription ended: notes of older releases recorded a failure or an
// empty result only in the text. Immutable once built, so safe from any
// thread; the process uses one instance, built on first use.
class TranscriptionStatusRules {
public:
    // Longer texts are transcripts, never status texts.
    static constexpr qsizetype kMaximumStatusTextBytes = 2048;
    static constexpr qsizetype kMaximumPlaceholderBytes = 256;
    // Longer transcripts are used as they are, untrimmed.
    static constexpr qsizetype kMaximumTrimmedTranscriptBytes = 4096;

    TranscriptionStatusRules(StatusTexts texts, FailureDetailSanitizer sanitizer);
    static const TranscriptionStatusRules& shared();

    const StatusTexts& texts() const { return m_texts; }
    // The fixed placeholders of every language and those of the interface language.
    const QSet<QString>& statusPlaceholderTexts() const { return m_statusPlaceholderTexts; }
    bool isStatusPlaceholderText(QStringView text) const;

    TranscriptionState inferTranscriptionStatus(QStringView text) const;
    // The value stored for the note's status, or none when the key is left
    // out: a normal status is written only where reading it back from the
    // text alone would make it failed or no-speech.
    std::optional<QString> persistedTranscriptionStatusValue(MessageTranscriptionStatus status, QStringView text,
                                                             QStringView effectiveTranscriptText) const;
    // Whether a recognised text is transcript content (and so subject to the
    // user's replacement rules) rather than a placeholder or a failure text.
    bool isEligibleForReplacementRules(QStringView text) const;
    std::optional<QString> sanitizedFailureDetail(QStringView text) const { return m_sanitizer.sanitized(text); }

    // What a note's fields say about it. A status is open to inference while
    // it is normal and not authoritative: then the text decides.
    static bool isOpenToInference(const MessageStatusFields& note);
    static TranscriptionState storedTranscriptionState(const MessageStatusFields& note);
    // The state every view and service goes by.
    TranscriptionState resolvedTranscriptionState(const MessageStatusFields& note) const;
    // A failed or no-speech state read from the text of an open note, to be
    // made explicit when the note is next stored.
    std::optional<TranscriptionState> legacyInferredTranscriptionState(const MessageStatusFields& note) const;
    bool isShowingStatusPlaceholder(const MessageStatusFields& note) const;
    std::optional<QString> usableTranscriptText(const MessageStatusFields& note) const;
    bool lacksFinalTranscript(const MessageStatusFields& note) const;

private:
    bool isTranscriptionFailedHeadline(QStringView text) const;

    StatusTexts m_texts;
    FailureDetailSanitizer m_sanitizer;
    QStringList m_noTranscriptTexts;
    QSet<QString> m_statusPlaceholderTexts;
};

TranscriptionState inferTranscriptionStatus(QStringView text);
std::optional<QString> persistedTranscriptionStatusValue(MessageTranscriptionStatus status, QStringView text,
                                                         QStringView effectiveTranscriptText);
bool isEligibleForReplacementRules(QStringView text);
