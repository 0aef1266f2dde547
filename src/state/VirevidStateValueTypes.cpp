// The app-wide state's operations on its value records: the translation
// attempt with its remembered failures. GUI thread only.
#include "state/VirevidState.h"

#include "library/record/Message.h"

#include <QHashFunctions>

// The global seed differs between processes by default, so the hash can be compared only within
// one run and must not be stored.
qint64 VirevidState::translationSourceTextHash(const QString& text) {
    return static_cast<qint64>(qHash(text, QHashSeed::globalSeed()));
}

// Records what the attempt started from, then forgets the note's earlier failure, so that the old
// failure does not show during the new attempt.
void VirevidState::beginTranslationAttempt(const Message& note, const QString& targetLanguageCode) {
    activeTranslationAttempt = TranslationAttempt{
        .id = QUuid::createUuid(),
        .messageID = note.id(),
        .sourceTextHash = translationSourceTextHash(note.text()),
        .targetLanguageCode = targetLanguageCode,
        .rememberedTargetAtStart = translationTargetLanguage(),
        .previousTranslatedText = note.translatedText(),
    };
    activeTranslationAttemptNeedsAsset = false;
    // The map is changed as a copy and handed to the setter, which is skipped when the note has no
    // failure.
    if (m_translationFailures.contains(note.id())) {
        QHash<QUuid, TranslationFailureKind> failures = m_translationFailures;
        failures.remove(note.id());
        setTranslationFailures(std::move(failures));
    }
    translationFailureSourceHashes.remove(note.id());
    translationFailureTargetCodes.remove(note.id());
}

// A remembered failure counts only while the note's text and the target language are those it
// failed with; editing the note hides it without removing it.
std::optional<TranslationFailureKind> VirevidState::effectiveTranslationFailure(const Message& note) const {
    const auto failure = m_translationFailures.constFind(note.id());
    if (failure == m_translationFailures.cend())
        return std::nullopt;
    const auto hash = translationFailureSourceHashes.constFind(note.id());
    if (hash == translationFailureSourceHashes.cend() || *hash != translationSourceTextHash(note.text()))
        return std::nullopt;
    const QString target = translationTargetLanguage();
    // With no target set, the language is not compared. A failure for "fr" is hidden once the
    // target is "de".
    if (!target.isEmpty() && translationFailureTargetCodes.value(note.id()) != target)
        return std::nullopt;
    return *failure;
}

