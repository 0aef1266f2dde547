// The translation attempt of a note with its remembered failures. GUI thread
// only.
#include "state/textservices/TextServicesState.h"

#include "state/VirevidState.h"
#include "library/record/Message.h"
#include "library/record/MessageVideo.h"
#include "library/record/MessageStatus.h"
#include "state/textservices/TranslationConfiguration.h"

#include <QHashFunctions>

#include <utility>

// Qt's global seed normally differs from one process to the next, so a hash is comparable only
// within one run and must not be stored. Equal texts give equal hashes; different texts can in
// rare cases collide.
qint64 TextServicesState::translationSourceTextHash(const QString& text) {
    return static_cast<qint64>(qHash(text, QHashSeed::globalSeed()));
}

// Replaces whatever attempt was active. The fresh id is what makes the older one fail
// isTranslationAttemptCurrent. The pending note and the translating flag are not set here: the
// caller must set both before the new attempt counts as current.
void TextServicesState::beginTranslationAttempt(const Message& note, const QString& targetLanguageCode) {
    activeTranslationAttempt = TranslationAttempt{
        .id = QUuid::createUuid(),
        .messageID = note.id(),
        .sourceTextHash = translationSourceTextHash(note.text()),
        .targetLanguageCode = targetLanguageCode,
        .rememberedTargetAtStart = m_state.translationTargetLanguage(),
        .previousTranslatedText = note.translatedText(),
    };
    activeTranslationAttemptNeedsAsset = false;
    forgetTranslationFailure(note.id());
}

// A remembered failure counts only for the text and target it happened with. If a note failed into
// "de" and the saved target becomes "fr", nothing is reported; back at "de" with the same text,
// the failure shows again, because this lookup removes nothing.
std::optional<TranslationFailureKind> TextServicesState::effectiveTranslationFailure(const Message& note) const {
    const QHash<QUuid, TranslationFailureKind>& failures = m_state.translationFailures();
    const auto failure = failures.constFind(note.id());
    if (failure == failures.cend())
        return std::nullopt;
    const auto hash = translationFailureSourceHashes.constFind(note.id());
    if (hash == translationFailureSourceHashes.cend() || *hash != translationSourceTextHash(note.text()))
        return std::nullopt;
    const QString target = m_state.translationTargetLanguage();
    // Without a saved target there is nothing to compare, so the failure stands whatever language
    // it was for.
    if (!target.isEmpty() && translationFailureTargetCodes.value(note.id()) != target)
        return std::nullopt;
    return *failure;
}

TranslateMenuState TextServicesState::translateMenuState(const Message& note, bool transcriptUsable) const {
    if (!translateWithSavedTarget || !transcriptUsable || isVideoSource(note) || lacksFinalTranscript(note)
        || note.text().trimmed().isEmpty())
        return {};
    // The translating flag belongs to the whole state, so a run on one note disables the entry for
    // the others too, while it stays visible.
    return {.showsTranslate = true, .isEnabled = !m_state.isTranslating(),
            .checkedCode = m_state.translationTargetLanguage()};
}

bool TextServicesState::isTranslationAttemptCurrent(const TranslationAttempt& attempt) const {
    // The id is compared first: a second attempt on the same note would pass the checks below, and
    // steps of the older one must not act on it.
    if (!activeTranslationAttempt || activeTranslationAttempt->id != attempt.id)
        return false;
    const std::optional<QUuid> pending = m_state.pendingTranslationMessageId();
    return pending && *pending == attempt.messageID && m_state.isTranslating()
        && translatableNote(attempt.messageID);
}

std::shared_ptr<Message> TextServicesState::translatableNote(const QUuid& messageID) const {
    for (const std::shared_ptr<Message>& note : m_state.messages()) {
        if (note->id() == messageID && !note->isDeleted())
            return note;
    }
    return nullptr;
}

void TextServicesState::failTranslationAttempt(TranslationFailureKind kind, const TranslationAttempt& attempt) {
    // A late failure of a superseded or finished attempt ends here and cannot overwrite the note
    // or the newer attempt.
    if (!isTranslationAttemptCurrent(attempt))
        return;
    if (const std::shared_ptr<Message> note = translatableNote(attempt.messageID)) {
        note->setTranslatedText(attempt.previousTranslatedText);
        // The hash is taken from the text the note has now, so the failure is in effect for that
        // text at once.
        recordTranslationFailure(note->id(), translationSourceTextHash(note->text()), attempt.targetLanguageCode,
                                 kind);
    }
    finishTranslationAttempt(attempt.id);
}

void TextServicesState::finishTranslationAttempt(const std::optional<QUuid>& attemptID) {
    // With an id, only that attempt is ended, and a second call for it does nothing. Without one,
    // whatever is active is ended unconditionally.
    if (attemptID && (!activeTranslationAttempt || activeTranslationAttempt->id != *attemptID))
        return;
    // The slot is emptied before the call, so the same cancel function cannot be run twice.
    if (const std::function<void()> cancel = std::exchange(translationTimeoutTask, {}))
        cancel();
    m_state.setPendingTranslationMessageId(std::nullopt);
    activeTranslationAttempt.reset();
    activeTranslationAttemptNeedsAsset = false;
    m_state.setTranslating(false);
}

void TextServicesState::resetTranslationState() {
    finishTranslationAttempt(std::nullopt);
    m_state.setTranslationFailures({});
    translationFailureSourceHashes.clear();
    translationFailureTargetCodes.clear();
    // With the configuration and the last target both gone, the next start builds a new
    // configuration and does not renew an old one.
    m_state.setTranslationConfiguration(QVariant());
    lastTranslationTargetLang.clear();
}

void TextServicesState::recordTranslationFailure(const QUuid& messageID, qint64 sourceHash, const QString& targetCode,
                                                 TranslationFailureKind kind) {
    // The state hands its failures out for reading, so a changed copy is set back. The kind, the
    // hash and the target code share the note's id as key and must be written together:
    // effectiveTranslationFailure ignores a kind that has no matching hash.
    QHash<QUuid, TranslationFailureKind> failures = m_state.translationFailures();
    failures.insert(messageID, kind);
    m_state.setTranslationFailures(std::move(failures));
    translationFailureSourceHashes.insert(messageID, sourceHash);
    translationFailureTargetCodes.insert(messageID, targetCode);
}

void TextServicesState::forgetTranslationFailure(const QUuid& messageID) {
    // The setter is called only when there is an entry to remove, so starting a note without a
    // failure does not write the failures again.
    if (m_state.translationFailures().contains(messageID)) {
        QHash<QUuid, TranslationFailureKind> failures = m_state.translationFailures();
        failures.remove(messageID);
        m_state.setTranslationFailures(std::move(failures));
    }
    translationFailureSourceHashes.remove(messageID);
    translationFailureTargetCodes.remove(messageID);
}
