/*
 * Writes the outcome of a transcription into a note, either as a recognised text or as a failure
 * message. A result sets the status, drops data tied to the previous transcript, stores the raw
 * text, then derives the shown text through the replacement rules picked by chooseRules, and
 * finally closes a pending import. A failure puts one message in both the shown and the raw text.
 * The changes are made through the note's setters one after another, so the note is only
 * consistent once the call returns.
 */
#include "library/record/MessageCommit.h"

#include "core/Clock.h"
#include "library/record/Message.h"
#include "library/status/TranscriptionStatusRules.h"
#include "text/PreparedReplacementRules.h"
#include "text/VocabularyReplacementRules.h"

using namespace Qt::Literals::StringLiterals;

// The clock and the status rules are kept as references and must outlive this object; the rules
// callback is owned and may be empty.
MessageCommit::MessageCommit(const Clock& clock, const TranscriptionStatusRules& statusRules,
                             SavedReplacementRules savedReplacementRules)
    : m_clock(clock), m_statusRules(statusRules), m_savedReplacementRules(std::move(savedReplacementRules)) {}

QString MessageCommit::applyTranscriptionResult(
    Message& note, const QString& text, const std::optional<QString>& timestampedText,
    const std::optional<QList<VocabularyReplacementRule>>& replacementRules) const {
    note.setTranscriptionCommitGeneration(note.transcriptionCommitGeneration() + 1);

    const QString& noSpeechText = m_statusRules.texts().noSpeechDetected;
    // The literal English text counts too: engines report it untranslated.
    const QString trimmed = text.trimmed();
    // Compared after trimming, so "No speech detected" followed by a line break still counts as no
    // speech.
    const bool isNoSpeech = trimmed == noSpeechText || trimmed == u"No speech detected"_s;
    note.setTranscriptionStatus(isNoSpeech ? MessageTranscriptionStatus::noSpeech
                                           : MessageTranscriptionStatus::normal);
    note.setTranscriptionFailureDetail(std::nullopt);
    note.setTransientRetryNotice(std::nullopt);

    note.setSpeakerSegments(std::nullopt);
    note.setSpeakerTurns(std::nullopt);
    note.setSpeakerNames(std::nullopt);
    note.setSpeakerLabelOverrides(std::nullopt);
    note.setDiarizationRunReceipt(std::nullopt);

    // The raw fields keep the text as it was passed in, before any replacement, so it stays
    // available beside the replaced text.
    note.setRawText(text);
    note.setRawTimestampedText(timestampedText);
    note.setHasSubtitleEditorEdits(false);

    const QList<VocabularyReplacementRule> rules = chooseRules(note, text, replacementRules);
    const PreparedReplacementRules::Result applied = PreparedReplacementRules::prepare(rules).apply(text);
    // No replacement, which includes an empty rule list, leaves shown and raw text equal, with no
    // edited text and no receipt.
    if (applied.replacementCount < 1) {
        note.setText(text);
        note.setTimestampedText(timestampedText);
        note.setEditedText(std::nullopt);
        note.setTranscriptReplacementReceipt(std::nullopt);
    } else {
        // If a rule turns "teh" into "the", "teh cat" is shown as "the cat", the edited text is
        // the same, and the raw text stays "teh cat".
        note.setText(applied.text);
        // The timestamped text gets its own pass with the same rules. The count in the receipt
        // comes from the plain text alone.
        note.setTimestampedText(timestampedText
                                    ? std::optional<QString>(applyVocabularyReplacements(rules, *timestampedText))
                                    : std::nullopt);
        note.setEditedText(applied.text);
        TranscriptReplacementReceipt receipt;
        receipt.schemaVersion = TranscriptReplacementReceipt::kSchemaVersion;
        receipt.appliedRuleIDs = applied.appliedRuleIDs;
        receipt.replacementCount = applied.replacementCount;
        note.setTranscriptReplacementReceipt(receipt);
    }

    note.setVideoImportRecoveryState(std::nullopt);
    note.setVideoImportErrorMessage(std::nullopt);

    // This is a copy, so closing it changes the note only when it reports success and is set back.
    if (std::optional<AudioImportTransactionReceipt> transaction = note.audioImportTransaction()) {
        // The stage compares the untrimmed text with the interface language's
        // text only, unlike the status above.
        if (transaction->closeForCommittedResult(text == noSpeechText, m_clock.nowSeconds()))
            note.setAudioImportTransaction(transaction);
    }
    return note.text();
}

// Speaker data, the commit generation and the import receipt are left as they are.
void MessageCommit::applyTranscriptionFailure(Message& note, const std::optional<QString>& detail) const {
    // The detail is stored, shown and served by the local API, so only a
    // detail that passes the strict rule is kept, in the text as well.
    const std::optional<QString> kept = detail ? m_statusRules.sanitizedFailureDetail(*detail) : std::nullopt;
    // Without a kept detail the general failure text follows the prefix, while the detail field
    // below stays empty.
    const QString failureText = u"Error: "_s + kept.value_or(m_statusRules.texts().transcriptionFailed);
    note.setText(failureText);
    note.setRawText(failureText);
    note.setTimestampedText(std::nullopt);
    note.setRawTimestampedText(std::nullopt);
    note.setEditedText(std::nullopt);
    note.setTranscriptReplacementReceipt(std::nullopt);
    note.setHasSubtitleEditorEdits(false);
    note.setTranscriptionFailureDetail(kept);
    note.setTranscriptionStatus(MessageTranscriptionStatus::failed);
    note.setTransientRetryNotice(std::nullopt);
}

// An empty list means the text is stored without replacements.
QList<VocabularyReplacementRule> MessageCommit::chooseRules(
    const Message& note, const QString& text, const std::optional<QList<VocabularyReplacementRule>>& given) const {
    // Failure texts and placeholders are not transcript content.
    if (note.sourceType() == MessageSourceType::meeting || !m_statusRules.isEligibleForReplacementRules(text))
        return {};
    // A given list wins even when it is empty; only nullopt falls through to the saved rules.
    if (given)
        return *given;
    // Calling an empty std::function would throw, so a missing callback counts as no rules.
    return m_savedReplacementRules ? m_savedReplacementRules() : QList<VocabularyReplacementRule>{};
}
