/*
 * Decides what a note's fields say about its transcription. While a note is open to inference its
 * text is matched against known outcome texts and prefixes; otherwise the stored status stands.
 * The other questions, such as whether there is a usable transcript or what status to store, build
 * on that inference. The free functions at namespace level pass their arguments to the shared
 * instance.
 */
#include "library/status/TranscriptionStatusRules.h"

#include "text/StatusPlaceholderTexts.h"
#include "library/status/Utf8ByteCount.h"

using namespace Qt::Literals::StringLiterals;

namespace {
constexpr QStringView kErrorPrefix = u"Error:";
constexpr QStringView kFailedToPrefix = u"Failed to";
} // namespace

// Members are initialised in the order the class declares them, so `m_texts` must stay declared
// before the two collections computed from it. They read the member because the parameter has been
// moved from by then.
TranscriptionStatusRules::TranscriptionStatusRules(StatusTexts texts, FailureDetailSanitizer sanitizer)
    : m_texts(std::move(texts)), m_sanitizer(std::move(sanitizer)), m_noTranscriptTexts(m_texts.noTranscriptTexts()),
      m_statusPlaceholderTexts(m_texts.statusPlaceholderTexts()) {}

const TranscriptionStatusRules& TranscriptionStatusRules::shared() {
    static const TranscriptionStatusRules rules(StatusTexts::shared(), FailureDetailSanitizer::shared());
    return rules;
}

bool TranscriptionStatusRules::isStatusPlaceholderText(QStringView text) const {
    return m_statusPlaceholderTexts.contains(text.toString());
}

bool TranscriptionStatusRules::isTranscriptionFailedHeadline(QStringView text) const {
    return text == m_texts.transcriptionFailed || text == u"Transcription failed";
}

TranscriptionState TranscriptionStatusRules::inferTranscriptionStatus(QStringView text) const {
    // The size is measured before trimming, so surrounding white space counts towards the limit. A
    // longer text is normal even if it starts with "Error:".
    if (text.isEmpty() || utf8ByteCountExceeds(text, kMaximumStatusTextBytes))
        return {};
    const QStringView trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    if (trimmed == m_texts.noSpeechDetected || trimmed == u"No speech detected")
        return {MessageTranscriptionStatus::noSpeech, std::nullopt};
    if (trimmed == m_texts.voiceTypingFailure || trimmed == u"Transcription failed; audio saved")
        return {MessageTranscriptionStatus::failed, std::nullopt};
    for (const QString& noTranscript : m_noTranscriptTexts) {
        if (trimmed == noTranscript)
            return {MessageTranscriptionStatus::failed, std::nullopt};
    }
    if (trimmed.startsWith(kErrorPrefix)) {
        // "Error: disk full" gives failed with the detail "disk full", while "Error: Transcription
        // failed" gives no detail, as it would only repeat the headline. A bare "Error:" leaves an
        // empty reason, which the sanitizer turns into none.
        const QStringView reason = trimmed.mid(kErrorPrefix.size()).trimmed();
        if (isTranscriptionFailedHeadline(reason))
            return {MessageTranscriptionStatus::failed, std::nullopt};
        return {MessageTranscriptionStatus::failed, m_sanitizer.sanitized(reason)};
    }
    if (trimmed.startsWith(kFailedToPrefix)) {
        if (isTranscriptionFailedHeadline(trimmed))
            return {MessageTranscriptionStatus::failed, std::nullopt};
        // The whole sentence is the detail here, prefix included. "Failed to open /tmp/a.wav" is
        // still failed, but its slash makes the sanitizer drop the detail.
        return {MessageTranscriptionStatus::failed, m_sanitizer.sanitized(trimmed)};
    }
    return {};
}

std::optional<QString> TranscriptionStatusRules::persistedTranscriptionStatusValue(
    MessageTranscriptionStatus status, QStringView text, QStringView effectiveTranscriptText) const {
    if (status != MessageTranscriptionStatus::normal)
        return messageTranscriptionStatusRawText(status);
    // Both texts are checked because both are inferred from later: `resolvedTranscriptionState`
    // reads the note's text, `usableTranscriptText` the effective transcript. With a normal
    // status, "Error: disk full" in either one stores "normal", and "Hello" in both stores
    // nothing.
    const bool textReadsAsOutcome = inferTranscriptionStatus(text).status != MessageTranscriptionStatus::normal;
    const bool transcriptReadsAsOutcome =
        inferTranscriptionStatus(effectiveTranscriptText).status != MessageTranscriptionStatus::normal;
    if (textReadsAsOutcome || transcriptReadsAsOutcome)
        return messageTranscriptionStatusRawText(MessageTranscriptionStatus::normal);
    return std::nullopt;
}

bool TranscriptionStatusRules::isEligibleForReplacementRules(QStringView text) const {
    const QStringView trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return false;
    for (const QString* statusText :
         {&m_texts.noSpeechDetected, &m_texts.transcribing, &m_texts.processingAudio, &m_texts.extractingAudio}) {
        if (trimmed == *statusText)
            return false;
    }
    // The prefix alone decides, whatever follows it; the match is case-sensitive and the prefixes
    // are English in every interface language.
    return !trimmed.startsWith(kErrorPrefix) && !trimmed.startsWith(kFailedToPrefix);
}

TranscriptionState inferTranscriptionStatus(QStringView text) {
    return TranscriptionStatusRules::shared().inferTranscriptionStatus(text);
}

std::optional<QString> persistedTranscriptionStatusValue(MessageTranscriptionStatus status, QStringView text,
                                                         QStringView effectiveTranscriptText) {
    return TranscriptionStatusRules::shared().persistedTranscriptionStatusValue(status, text, effectiveTranscriptText);
}

bool isEligibleForReplacementRules(QStringView text) {
    return TranscriptionStatusRules::shared().isEligibleForReplacementRules(text);
}

bool TranscriptionStatusRules::isOpenToInference(const MessageStatusFields& note) {
    // An authoritative normal status closes the note to inference, so a transcript that happens to
    // begin with "Error:" remains a transcript.
    return !note.transcriptionStatusIsAuthoritative && note.transcriptionStatus == MessageTranscriptionStatus::normal;
}

TranscriptionState TranscriptionStatusRules::storedTranscriptionState(const MessageStatusFields& note) {
    if (note.transcriptionStatus == MessageTranscriptionStatus::failed)
        return {note.transcriptionStatus, note.transcriptionFailureDetail};
    // A detail left on a note that is not failed is dropped here, which keeps the rule that only a
    // failed state carries one.
    return {note.transcriptionStatus, std::nullopt};
}

TranscriptionState TranscriptionStatusRules::resolvedTranscriptionState(const MessageStatusFields& note) const {
    return isOpenToInference(note) ? inferTranscriptionStatus(note.text) : storedTranscriptionState(note);
}

std::optional<TranscriptionState> TranscriptionStatusRules::legacyInferredTranscriptionState(
    const MessageStatusFields& note) const {
    // None has two meanings: the stored status already stands, or the text of an open note reads
    // as normal. Either way there is nothing to make explicit.
    if (!isOpenToInference(note))
        return std::nullopt;
    TranscriptionState inferred = inferTranscriptionStatus(note.text);
    if (inferred.status == MessageTranscriptionStatus::normal)
        return std::nullopt;
    return inferred;
}

bool TranscriptionStatusRules::isShowingStatusPlaceholder(const MessageStatusFields& note) const {
    // Tested first so that a long transcript is not copied and hashed for the set lookup.
    if (utf8ByteCountExceeds(note.text, kMaximumPlaceholderBytes))
        return false;
    // The text is matched untrimmed. A note whose text is "Transcribing..." but whose effective
    // transcript is "Hello" shows no placeholder while its status is normal.
    return isStatusPlaceholderText(note.text) && !usableTranscriptText(note);
}

std::optional<QString> TranscriptionStatusRules::usableTranscriptText(const MessageStatusFields& note) const {
    const QString transcript = !utf8ByteCountExceeds(note.effectiveTranscriptText, kMaximumTrimmedTranscriptBytes)
                                   ? note.effectiveTranscriptText.trimmed()
                                   : note.effectiveTranscriptText;
    if (transcript.isEmpty() || isStatusPlaceholderText(transcript))
        return std::nullopt;
    // The transcript is inferred from, not the note's text. An open note with the text "Error:
    // disk full" and the edited transcript "Hello" therefore yields "Hello", although its resolved
    // state is failed.
    if (isOpenToInference(note)) {
        if (inferTranscriptionStatus(transcript).status != MessageTranscriptionStatus::normal)
            return std::nullopt;
        return transcript;
    }
    // A closed note goes by its status alone, so an authoritative normal one keeps even a
    // transcript that reads like a failure.
    if (note.transcriptionStatus != MessageTranscriptionStatus::normal)
        return std::nullopt;
    return transcript;
}

bool TranscriptionStatusRules::lacksFinalTranscript(const MessageStatusFields& note) const {
    if (note.transcriptionStatus != MessageTranscriptionStatus::normal || note.hasVideoImportRecoveryState ||
        note.isAudioImportInterruptedOrFailed)
        return true;
    // Needed apart from the inference below, which does not look for placeholders and would call
    // "Transcribing..." normal.
    if (allStatusPlaceholderTexts().contains(note.text))
        return true;
    // The stored status is normal by now, so this can be true only for an open note whose text
    // reads as an outcome.
    return resolvedTranscriptionState(note).status != MessageTranscriptionStatus::normal;
}
