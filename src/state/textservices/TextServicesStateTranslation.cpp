// The translation attempt of a note with its remembered failures. GUI thread
// only.
#include "state/textservices/TextServicesState.h"

#include "state/VirevidState.h"
#include "library/record/Message.h"
#include "library/record/MessageVideo.h"
#include "library/status/MessageStatus.h"

#include <QHashFunctions>

qint64 TextServicesState::translationSourceTextHash(const QString& text) {
    return static_cast<qint64>(qHash(text, QHashSeed::globalSeed()));
}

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
    if (m_state.translationFailures().contains(note.id())) {
        QHash<QUuid, TranslationFailureKind> failures = m_state.translationFailures();
        failures.remove(note.id());
        m_state.setTranslationFailures(std::move(failures));
    }
    translationFailureSourceHashes.remove(note.id());
    translationFailureTargetCodes.remove(note.id());
}

std::optional<TranslationFailureKind> TextServicesState::effectiveTranslationFailure(const Message& note) const {
    const QHash<QUuid, TranslationFailureKind>& failures = m_state.translationFailures();
    const auto failure = failures.constFind(note.id());
    if (failure == failures.cend())
        return std::nullopt;
    const auto hash = translationFailureSourceHashes.constFind(note.id());
    if (hash == translationFailureSourceHashes.cend() || *hash != translationSourceTextHash(note.text()))
        return std::nullopt;
    const QString target = m_state.translationTargetLanguage();
    if (!target.isEmpty() && translationFailureTargetCodes.value(note.id()) != target)
        return std::nullopt;
    return *failure;
}

TranslateMenuState TextServicesState::translateMenuState(const Message& note, bool transcriptUsable) const {
    if (!translateWithSavedTarget || !transcriptUsable || isVideoSource(note) || lacksFinalTranscript(note)
        || note.text().trimmed().isEmpty())
        return {};
    return {.showsTranslate = true, .isEnabled = !m_state.isTranslating(),
            .checkedCode = m_state.translationTargetLanguage()};
}
