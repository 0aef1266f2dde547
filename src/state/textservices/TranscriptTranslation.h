#pragma once

#include "audio/power/AwakeTime.h"
#include "state/textservices/TextServicesState.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <stop_token>

class Message;
class TranslationFramework;
class TranslationSession;
class VirevidState;
enum class TranslationFailureKind;

// What the card's Translate and choose-a-language actions did: started, a
// target must be chosen first (the caller shows the picker), or nothing.
enum class TranslationRequestOutcome { started = 0, needsTargetChoice = 1, notStarted = 2 };

// The translation of a note's transcript over the machine's translation
// service. One attempt runs in the whole application; a newer start
// supersedes an older one, whose steps then end without touching any note.
// A start checks the language pair, then sets the translation configuration,
// for which the translation task hands a fresh session to
// runTranscriptTranslationSession; that run translates the paragraphs in
// batches and stores them as a JSON array in the note's translation.
//
// The attempt's fields live in the state's text services slice, which also
// finishes and fails attempts. GUI thread. A child of the state object: its
// tasks hold it weakly and end when the state is gone.
class TranscriptTranslation final : public QObject {
    Q_OBJECT

public:
    static constexpr double kPreparationTimeoutSeconds = 30;
    static constexpr qsizetype kParagraphsPerBatch = 20;

    TranscriptTranslation(VirevidState& state, TranslationFramework& framework, AwakeClock awake);

    // Starts an attempt into the target (none: the saved target). False, with
    // nothing changed, for an empty target, a note that is missing or in the
    // Recycle Bin, or one the derived-work gate refuses.
    bool startTranscriptTranslation(const QUuid& messageID, const std::optional<QString>& targetCode);
    // Translate: to the saved target; without one, to the first preferred
    // language unless the note is already in it.
    TranslationRequestOutcome translateWithSavedTarget(const Message& note);
    // A chosen language, saved as the target even when the start is refused.
    TranslationRequestOutcome translateToLanguage(const Message& note, const QString& code);

    // Translates the current attempt's note with the session and stores the
    // result. Ends without a change when `stop` is requested or the attempt
    // stops being current at any step.
    QCoro::Task<> runTranscriptTranslationSession(std::shared_ptr<TranslationSession> session,
                                                  std::stop_token stop = {});

private:
    using Attempt = TextServicesState::TranslationAttempt;

    TextServicesState& services();
    QCoro::Task<> checkTranslationAvailability(std::shared_ptr<Message> note, Attempt attempt);
    void applyTranslationConfiguration(const QString& targetCode);
    void startPreparationTimeout(const Attempt& attempt);
    void startBatchTimeout(const Attempt& attempt, qsizetype paragraphs, std::weak_ptr<TranslationSession> session);
    QCoro::Task<> runSession(std::shared_ptr<TranslationSession> session, std::stop_token stop);
    // After a step of the run: a failure fails the attempt (when it is still
    // current); without one the run goes on while its attempt is current.
    bool goesOnAfterStep(const std::optional<TranslationFailureKind>& failure, const Attempt& attempt);
    // Stores the translation and awaits its save; the attempt ends once the
    // index has answered.
    static QCoro::Task<> storeResult(QPointer<TranscriptTranslation> self, Attempt attempt, QString sourceText,
                                     QStringList results);

    VirevidState& m_state;
    TranslationFramework& m_framework;
    AwakeClock m_awake;
    quint64 m_generation = 0;
};

// The paragraphs of a note's text: the pieces between two line feeds that are
// not blank, untrimmed, in text order.
QStringList transcriptTranslationParagraphs(const QString& text);

// The translations as a compact JSON array of strings in UTF-8, or none when
// the count is not the expected one (or not positive) or an entry is blank.
std::optional<QString> encodeParagraphArrayJSON(const QStringList& results, qsizetype expectedCount);

// The awake seconds a run of that many paragraphs may take: 2 per paragraph
// and 30 more.
double transcriptTranslationBatchTimeoutSeconds(qsizetype paragraphs);
