// Starting a translation of a note's transcript: the attempt, the language
// pair's availability, the configuration the translation task watches and
// the time-out until a session arrives; and the card's two actions.
#include "state/textservices/TranscriptTranslation.h"

#include "core/Log.h"
#include "library/record/Message.h"
#include "state/TranslationFailureText.h"
#include "state/VirevidState.h"
#include "state/VirevidStateRecords.h"
#include "state/derived/DerivedWorkGate.h"
#include "state/dispatch/DispatchState.h"
#include "state/textservices/TranslationConfiguration.h"
#include "translation/TranslationFramework.h"
#include "translation/TranslationLanguages.h"

#include <QPointer>

#include <algorithm>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

QString describedError(const std::exception& error) {
    return QString::fromUtf8(error.what());
}

} // namespace

// As a child of the state this object is destroyed with it. The availability hook is stored in the
// slice, so it holds this object weakly and answers with no value once it is gone.
TranscriptTranslation::TranscriptTranslation(VirevidState& state, TranslationFramework& framework, AwakeClock awake)
    : QObject(&state), m_state(state), m_framework(framework), m_awake(awake) {
    // The card's Translate menu and target picker order their targets by it.
    services().translationTargetAvailability = [translation = QPointer<TranscriptTranslation>(this)](
                                                   const Message& note)
        -> std::optional<QHash<QString, TranslationTargetAvailability>> {
        if (!translation)
            return std::nullopt;
        return translation->m_framework.targetAvailability(note.text(), translationTargetCodes());
    };
}

TextServicesState& TranscriptTranslation::services() {
    return m_state.textServices();
}

bool TranscriptTranslation::startTranscriptTranslation(const QUuid& messageID,
                                                       const std::optional<QString>& targetCode) {
    // Only an absent code falls back to the saved target; a code that is given but empty is
    // refused below.
    const QString target = targetCode ? *targetCode : m_state.translationTargetLanguage();
    if (target.isEmpty())
        return false;
    const std::shared_ptr<Message> note = services().translatableNote(messageID);
    if (!note || !services().hasCommittedTranscript(*note, kDerivedWorkTranslation))
        return false;
    // A re-transcription replaces the text the old translation was made of.
    if (m_state.dispatch().reTranscriptionSnapshots.contains(messageID) && note->translatedText()) {
        note->setTranslatedText(std::nullopt);
        m_state.dispatch().reTranscriptionTranslationResetIDs.insert(messageID);
    }
    // Must follow the reset above: the attempt remembers the note's translation as it is now, and
    // a failure puts that back. After a reset it remembers none, so the outdated translation does
    // not return.
    services().beginTranslationAttempt(*note, target);
    // A copy, because the slice's attempt can be replaced or reset while the timer and the check
    // still need to know which one they belong to.
    const Attempt attempt = *services().activeTranslationAttempt;
    m_state.setPendingTranslationMessageId(messageID);
    m_state.setTranslating(true);
    // Started before the check so that the wait for the framework is covered as well, and so that
    // a check which ends the attempt at once also cancels the timer.
    startPreparationTimeout(attempt);
    // Runs at once up to its first suspension, so the pending note and the translating flag must
    // already be set. True is returned even if the check has failed the attempt by then.
    checkTranslationAvailability(note, attempt);
    return true;
}

// Note and attempt are taken by value: they live in the coroutine and stay valid after the wait,
// whatever happens to the caller's objects.
QCoro::Task<> TranscriptTranslation::checkTranslationAvailability(std::shared_ptr<Message> note, Attempt attempt) {
    QPointer<TranscriptTranslation> self(this);
    std::optional<LanguageAvailabilityStatus> status;
    std::optional<TranslationFailureKind> thrown;
    try {
        // Bound to a local: GCC 12 destroys the temporaries of a co_await
        // expression twice.
        QCoro::Task<LanguageAvailabilityStatus> checking = m_framework.status(note->text(), attempt.targetLanguageCode);
        status = co_await std::move(checking);
    } catch (const std::exception& error) {
        thrown = classifyTranslationFailure(error, false);
    } catch (...) {
        thrown = TranslationFailureKind::framework;
    }
    // Nothing of this object may be touched after the wait until the weak pointer has been tested.
    if (!self)
        co_return;
    TextServicesState& slice = self->services();
    if (thrown) {
        slice.failTranslationAttempt(*thrown, attempt);
        co_return;
    }
    if (!slice.isTranslationAttemptCurrent(attempt))
        co_return;
    // A text or saved target changed during the check makes the attempt pointless, so it ends
    // without a recorded failure. The comparison uses the remembered target, not the attempt's
    // own: with no saved target and a start into "de", the remembered one is empty and still
    // matches.
    if (TextServicesState::translationSourceTextHash(note->text()) != attempt.sourceTextHash
        || self->m_state.translationTargetLanguage() != attempt.rememberedTargetAtStart) {
        slice.finishTranslationAttempt(attempt.id);
        co_return;
    }
    bool needsAsset = false;
    // The status has a value here, since each path that threw has already returned.
    switch (*status) {
    case LanguageAvailabilityStatus::installed:
        break;
    case LanguageAvailabilityStatus::supported:
        // The pair can be translated but is not installed. The flag makes the session run prepare
        // the translation first, and makes a time-out report a missing asset.
        needsAsset = true;
        break;
    case LanguageAvailabilityStatus::unsupported:
        slice.failTranslationAttempt(TranslationFailureKind::unsupportedPair, attempt);
        co_return;
    }
    slice.activeTranslationAttemptNeedsAsset = needsAsset;
    // The attempt stays active after this; the run started with the new session picks it up from
    // the slice.
    self->applyTranslationConfiguration(attempt.targetLanguageCode);
}

void TranscriptTranslation::applyTranslationConfiguration(const QString& targetCode) {
    // Every stored value differs from the one before, so the task hands out a
    // fresh session also when the target stays (the invalidated
    // configuration).
    const QVariant stored = m_state.translationConfiguration();
    const bool hasConfiguration = stored.canConvert<TranslationConfiguration>();
    // Keeps the counter from falling behind the stored value: with 4 here and 7 stored, the next
    // generation is 8.
    if (hasConfiguration)
        m_generation = std::max(m_generation, stored.value<TranslationConfiguration>().generation);
    // From a counter at 0, a first start into "de" stores generation 1, a second into "de" stores
    // a copy with generation 2, and one into "fr" stores a new configuration with generation 3.
    if (hasConfiguration && services().lastTranslationTargetLang == targetCode) {
        TranslationConfiguration invalidated = stored.value<TranslationConfiguration>();
        invalidated.generation = ++m_generation;
        m_state.setTranslationConfiguration(QVariant::fromValue(invalidated));
        return;
    }
    m_state.setTranslationConfiguration(QVariant::fromValue(
        TranslationConfiguration{.sourceLanguageCode = std::nullopt, .targetLanguageCode = targetCode,
                                 .generation = ++m_generation}));
    services().lastTranslationTargetLang = targetCode;
}

void TranscriptTranslation::startPreparationTimeout(const Attempt& attempt) {
    // The preparation and batch time-outs share this slot, so starting either one cancels the
    // other.
    if (const std::function<void()> cancel = std::exchange(services().translationTimeoutTask, {}))
        cancel();
    QPointer<TranscriptTranslation> self(this);
    services().translationTimeoutTask =
        scheduleAfterAwakeTime(m_awake, kPreparationTimeoutSeconds, this, [self, attempt] {
            // A timer that fires for a superseded or finished attempt does nothing.
            if (!self || !self->services().isTranslationAttemptCurrent(attempt))
                return;
            logLine(u"Translation timeout: session was not prepared");
            TextServicesState& slice = self->services();
            // Read when the timer fires, not when it is set, because the availability check may
            // raise the flag in between.
            slice.failTranslationAttempt(slice.activeTranslationAttemptNeedsAsset
                                             ? TranslationFailureKind::assetNotInstalled
                                             : TranslationFailureKind::timedOut,
                                         attempt);
        });
}

TranslationRequestOutcome TranscriptTranslation::translateWithSavedTarget(const Message& note) {
    if (m_state.isTranslating() || !services().translatableNote(note.id()))
        return TranslationRequestOutcome::notStarted;
    const QString saved = m_state.translationTargetLanguage();
    // Both hooks are optional: an unset one counts as no preferred languages or as an unknown note
    // language.
    const QStringList preferred =
        services().translationPreferredLanguages ? services().translationPreferredLanguages() : QStringList();
    const std::optional<QString> noteLanguage =
        services().translationNoteLanguage ? services().translationNoteLanguage(note) : std::nullopt;
    const auto startWith = [&](const QString& code) {
        return startTranscriptTranslation(note.id(), code) ? TranslationRequestOutcome::started
                                                           : TranslationRequestOutcome::notStarted;
    };
    // A saved target is used without comparing it with the note's language; that comparison guards
    // only the fallback to the first preferred language.
    if (!saved.isEmpty())
        return startWith(saved);
    if (preferred.isEmpty())
        return TranslationRequestOutcome::needsTargetChoice;
    const std::optional<QString> code = normalizedTranslationLanguageCode(preferred.first());
    if (!code)
        return TranslationRequestOutcome::needsTargetChoice;
    // An unknown note language does not stand in the way. The code is only passed to the attempt
    // here; it becomes the saved target once the result has been stored, if there is none by then.
    if (!noteLanguage)
        return startWith(*code);
    // The note is already in the user's first language.
    if (translationBaseLanguage(*noteLanguage) == translationBaseLanguage(*code))
        return TranslationRequestOutcome::needsTargetChoice;
    return startWith(*code);
}

TranslationRequestOutcome TranscriptTranslation::translateToLanguage(const Message& note, const QString& code) {
    if (m_state.isTranslating() || code.isEmpty())
        return TranslationRequestOutcome::notStarted;
    // Saved before the start, because the attempt remembers the saved target and the availability
    // check ends it when the two differ. While another translation runs, the choice is refused
    // above and not saved.
    m_state.setTranslationTargetLanguage(code);
    if (!services().translatableNote(note.id()))
        return TranslationRequestOutcome::notStarted;
    return startTranscriptTranslation(note.id(), code) ? TranslationRequestOutcome::started
                                                       : TranslationRequestOutcome::notStarted;
}

QCoro::Task<> TranscriptTranslation::runTranscriptTranslationSession(std::shared_ptr<TranslationSession> session,
                                                                     std::stop_token stop) {
    // Nobody may await the translation task's call to the end: an exception
    // would vanish there.
    try {
        // The run turns errors from preparing the session and from its batches into a failed
        // attempt itself, so what is caught here comes from its other steps.
        QCoro::Task<> running = runSession(std::move(session), std::move(stop));
        co_await std::move(running);
    } catch (const std::exception& error) {
        logLine(u"Translation session ended with an error: "_s + describedError(error));
    } catch (...) {
        logLine(u"Translation session ended with an error"_s);
    }
}
