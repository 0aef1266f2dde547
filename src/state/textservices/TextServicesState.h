#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QUuid>
#include <QtGlobal>
#include <QCoro/QCoroTask>

#include "translation/TranslateMenuState.h"
#include "translation/TranslationFramework.h"

#include <functional>
#include <memory>
#include <optional>

class LanguageModelCompletion;
class Message;
class VirevidState;
enum class TranslationFailureKind;
struct VirevidStateServices;

// The text services slice: the translation attempt with its remembered
// failures, and the hooks of clean-up, titles, chat and translation that the
// local language model provides.
// Owned by the app-wide state, which hands it out; it reaches the other
// slices through the state. GUI thread only.
class TextServicesState final {
public:
    TextServicesState(VirevidState& state, VirevidStateServices& services);
    ~TextServicesState();
    TextServicesState(const TextServicesState&) = delete;
    TextServicesState& operator=(const TextServicesState&) = delete;

    // The one running translation of a note's transcript.
    struct TranslationAttempt {
        QUuid id;
        QUuid messageID;
        qint64 sourceTextHash = 0;
        QString targetLanguageCode;
        QString rememberedTargetAtStart;
        std::optional<QString> previousTranslatedText;
        bool operator==(const TranslationAttempt&) const = default;
    };

    // --- Text services: clean-up, titles, chat and translation ------------------
    QHash<QUuid, qint64> translationFailureSourceHashes;
    QHash<QUuid, QString> translationFailureTargetCodes;
    // Cancels the one time-out of the running attempt (the preparation's,
    // then the batch's); empty when none runs.
    std::function<void()> translationTimeoutTask;
    QString lastTranslationTargetLang;
    std::optional<TranslationAttempt> activeTranslationAttempt;
    bool activeTranslationAttemptNeedsAsset = false;
    // The hash of a note's text; seeded per process, so it is only compared
    // within one run and never stored.
    static qint64 translationSourceTextHash(const QString& text);
    // Starts the record of a translation of the note into the target: the
    // remembered failures of the note are forgotten.
    void beginTranslationAttempt(const Message& note, const QString& targetLanguageCode);
    // The remembered failure of the note, while it still applies: the note's
    // text is unchanged and, when a target language is set, it is still the
    // target that failed.
    std::optional<TranslationFailureKind> effectiveTranslationFailure(const Message& note) const;
    // The attempt is still the one running: it is the active one, its note is
    // the pending one and is outside the Recycle Bin, and a translation runs.
    bool isTranslationAttemptCurrent(const TranslationAttempt& attempt) const;
    // The first note with the id that is outside the Recycle Bin, or null.
    std::shared_ptr<Message> translatableNote(const QUuid& messageID) const;
    // Ends a current attempt as a failure: the note gets its translation from
    // before the attempt back (not saved) and remembers the failure.
    void failTranslationAttempt(TranslationFailureKind kind, const TranslationAttempt& attempt);
    // Clears the running-translation state; with an id, only when that
    // attempt is the active one. The configuration stays.
    void finishTranslationAttempt(const std::optional<QUuid>& attemptID);
    // Ends any attempt and forgets every failure, the configuration and the
    // last target (translation switched off).
    void resetTranslationState();
    void recordTranslationFailure(const QUuid& messageID, qint64 sourceHash, const QString& targetCode,
                                  TranslationFailureKind kind);
    void forgetTranslationFailure(const QUuid& messageID);
    // The note's Translate item: hidden where translation does not exist here
    // and for notes without a usable, non-blank final transcript (video notes
    // too); usable while no translation runs; checked at the saved target.
    // `transcriptUsable` is the caller's judgement that the transcript is a
    // real result.
    TranslateMenuState translateMenuState(const Message& note, bool transcriptUsable) const;
    std::function<QStringList()> translationPreferredLanguages;
    std::function<std::optional<QString>(const Message& message)> translationNoteLanguage;
    // How far each target is from use for the note's text (target code to
    // availability), answered at once; set where the translation service
    // exists. None when it cannot tell.
    std::function<std::optional<QHash<QString, TranslationTargetAvailability>>(const Message& note)>
        translationTargetAvailability;

    // Whether a local language model is chosen; none where language models
    // do not exist.
    std::function<bool()> hasSelectedLanguageModel;
    // Translation and clean-up with the local language model. The two
    // translation starts answer 0 (started), 1 (a target must be chosen
    // first) or 2 (nothing started).
    std::function<int(std::shared_ptr<Message>)> translateWithSavedTarget;
    std::function<int(std::shared_ptr<Message>, QString languageCode)> translateToLanguage;
    std::function<void(QUuid)> polishMessage;
    // Set by the application where the activity exists; an empty one counts
    // as idle.
    std::function<bool()> isLanguageModelBusy;

    // --- Automatic titles ---------------------------------------------------------
    // The local language model the titles ask; none where language models do
    // not exist. Set by the application; it outlives the state.
    LanguageModelCompletion* languageModel = nullptr;
    // Asks the language model for a title of a long note whose transcript is
    // committed, when automatic titles are on and the title is not the
    // user's. Returns at once; the answer is applied later, unless the title
    // or the note changed meanwhile.
    void generateAutoTitleIfEnabled(const QUuid& messageID);
    // The derived-work gate: whether work of the kind may use the note's
    // transcript. Prints the gate's line when it refuses.
    bool hasCommittedTranscript(const Message& note, QStringView kind) const;
    enum class MessageFlag { isGeneratingTitle, isPolishing };
    // Clears the flag on the first note with the id, in the Recycle Bin or not.
    void clearMessageFlag(const QUuid& messageID, MessageFlag flag);

    // --- Transcript polish --------------------------------------------------------
    // The note card's clean-up: the language model rewrites the note's raw
    // transcript and the trusted answer replaces its text, unless the text
    // changed meanwhile. Returns at once.
    void polishTranscript(const QUuid& messageID);
    // The polished text, or the input unchanged when no model is chosen, the
    // model fails, or its answer is not trusted. Never fails.
    QCoro::Task<QString> polishText(QString input);

private:
    VirevidState& m_state;
    VirevidStateServices& m_services;
};
