/*
 * Carries one translated export from the language check to the written file. begin starts the
 * availability check, whose result is published as a configuration; a session then arrives through
 * handleSession, and translateAndWrite prepares, translates and saves. Both coroutines are static
 * and hold the run through a QPointer, so after a wait they test that it still exists and has not
 * finished before they go on. Every ending goes through finish, which lets only the first outcome
 * count.
 */
#include "export/SubtitleTranslationExportRun.h"

#include "core/Error.h"
#include "core/Log.h"
#include "export/SubtitleCueTranslationError.h"
#include "core/DurableFile.h"
#include "translation/TranslationFramework.h"
#include "translation/TranslationLanguages.h"

#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kSubtitleTranslationBatchSize = 20;

// A message as a quoted string literal: quotes, backslashes and controls
// escaped, so the line stays one line and can be read back.
QString subtitleTranslationLogLiteral(const QString& text) {
    QString quoted = u"\""_s;
    for (const QChar character : text) {
        switch (character.unicode()) {
        case u'"': quoted += u"\\\""_s; break;
        case u'\'': quoted += u"\\'"_s; break;
        case u'\\': quoted += u"\\\\"_s; break;
        case u'\n': quoted += u"\\n"_s; break;
        case u'\r': quoted += u"\\r"_s; break;
        case u'\t': quoted += u"\\t"_s; break;
        case u'\0': quoted += u"\\0"_s; break;
        default:
            if (character.unicode() < 0x20 || character.unicode() == 0x7f)
                quoted += u"\\u{%1}"_s.arg(character.unicode(), 0, 16);
            else
                quoted += character;
        }
    }
    return quoted + u"\""_s;
}

} // namespace

// Only stores its arguments; work starts with begin. The framework and the file operations are
// kept by reference and must outlive the run.
SubtitleTranslationExportRun::SubtitleTranslationExportRun(SubtitleExportDocument document, QString targetCode,
                                                           QString path, TranslationFramework& framework,
                                                           FileOps& files, FailureDescriber describeFailure,
                                                           QObject* parent)
    : SubtitleCueTranslationRun(parent), m_document(std::move(document)), m_targetCode(std::move(targetCode)),
      m_path(std::move(path)), m_framework(framework), m_files(files), m_describeFailure(std::move(describeFailure)) {}

SubtitleTranslationExportRun::~SubtitleTranslationExportRun() {
    // Work still out finds the run gone; the translator's batches stop too.
    m_stop.request_stop();
}

void SubtitleTranslationExportRun::setTranslatingPhase(int done, int total) {
    const Phase next{Phase::Kind::translating, done, total};
    // An unchanged phase emits nothing. The first call does emit even for 0 of 0, because the kind
    // changes from preparing to translating.
    if (next == m_phase)
        return;
    m_phase = next;
    Q_EMIT phaseChanged();
}

void SubtitleTranslationExportRun::begin() {
    // A second call is ignored, and so is a first one after the run was cancelled.
    if (m_begun || m_isFinished)
        return;
    m_begun = true;
    const QString sample = AppleSubtitleCueTranslator::languageSample(m_document.cues);
    // The recogniser's own code, unnormalised: the service judges it.
    std::optional<QString> source = detectDominantLanguage(sample, false);
    // The returned task is dropped and the coroutine carries on by itself, so it is given its own
    // strings and a weak pointer instead of relying on this.
    checkAvailability(QPointer<SubtitleTranslationExportRun>(this), sample, std::move(source), m_targetCode);
}

QCoro::Task<> SubtitleTranslationExportRun::checkAvailability(QPointer<SubtitleTranslationExportRun> self,
                                                              QString sample, std::optional<QString> sourceCode,
                                                              QString targetCode) {
    // Read before the first wait, while the caller still guarantees that the run exists.
    TranslationFramework& framework = self->m_framework;
    std::optional<LanguageAvailabilityStatus> status;
    // With a detected source the exact pair is asked about; without one the service judges the
    // sample text. An exception from either is kept here until the run has been checked.
    std::exception_ptr failure;
    try {
        // Bound to a local: GCC 12 destroys the temporaries of a co_await
        // expression twice.
        QCoro::Task<LanguageAvailabilityStatus> asking =
            sourceCode ? framework.pairStatus(*sourceCode, targetCode) : framework.status(sample, targetCode);
        status = co_await std::move(asking);
    } catch (...) {
        failure = std::current_exception();
    }
    // The run may have been destroyed or cancelled during the wait, so this test comes before any
    // other use of self.
    if (!self || self->m_isFinished)
        co_return;
    if (failure) {
        self->finishWithFailure(failure, false, u"availability check");
        co_return;
    }
    switch (*status) {
    case LanguageAvailabilityStatus::installed:
        self->m_needsAsset = false;
        break;
    // The pair can be translated, but translateAndWrite must first wait for prepareTranslation.
    case LanguageAvailabilityStatus::supported:
        self->m_needsAsset = true;
        break;
    case LanguageAvailabilityStatus::unsupported:
        self->finishWithError(TranslationError(TranslationErrorCode::unsupportedLanguagePairing,
                                               u"pair reported unsupported"_s),
                              false);
        co_return;
    // A status outside the three known ones ends the run as failed instead of being taken for
    // installed.
    default:
        self->finishWithError(SubtitleTranslationExportError::incompleteResult(), false);
        co_return;
    }
    // Set after m_needsAsset, because a listener may answer the signal with a session at once and
    // translateAndWrite reads that flag first. An empty source code is passed on as it is.
    self->m_configuration = Configuration{std::move(sourceCode), targetCode};
    Q_EMIT self->configurationChanged();
}

void SubtitleTranslationExportRun::handleSession(std::shared_ptr<TranslationSession> session) {
    if (m_isFinished || !session)
        return;
    // Kept so that cancel can reach the session. The coroutine gets its own shared pointer, so the
    // reset in finish does not destroy the session during a wait. The stop token likewise stays
    // usable after the run is gone.
    m_session = session;
    translateAndWrite(QPointer<SubtitleTranslationExportRun>(this), std::move(session), m_stop.get_token());
}

QCoro::Task<> SubtitleTranslationExportRun::translateAndWrite(QPointer<SubtitleTranslationExportRun> self,
                                                              std::shared_ptr<TranslationSession> session,
                                                              std::stop_token stop) {
    if (self->m_needsAsset) {
        std::exception_ptr failure;
        try {
            QCoro::Task<> preparing = session->prepareTranslation();
            co_await std::move(preparing);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self || self->m_isFinished)
            co_return;
        // Passing true for installing tells the describer that the error came from preparation, so
        // it can word it differently from a translation error.
        if (failure) {
            self->finishWithFailure(failure, true, u"preparation");
            co_return;
        }
    }

    std::exception_ptr failure;
    QString text;
    try {
        const AppleSubtitleCueTranslator translator{session};
        const SubtitleExportDocument& document = self->m_document;
        // The translator sees the run only as a weak pointer to its base class; isCancelled and
        // setTranslatingPhase are the overrides it can reach through it.
        QCoro::Task<SubtitleExportDocument> translating =
            translator.translate(document.style, document.cues, document.hadSourcePieces,
                                 kSubtitleTranslationBatchSize, QPointer<SubtitleCueTranslationRun>(self.data()), stop);
        const SubtitleExportDocument translated = co_await std::move(translating);
        text = translated.render();
        // An empty result counts as a failure, so a file already at the path is not replaced by an
        // empty one.
        if (text.isEmpty())
            throw SubtitleTranslationExportError::nothingToTranslate();
        // Last check before the disk is touched, with no co_await between it and the write. It
        // must precede the use of self->m_path, as self may be null by now.
        if (!self || self->m_isCancelled || stop.stop_requested())
            throw SubtitleTranslationExportError::cancelled();
        try {
            writeDocumentDurably(self->m_path, text.toUtf8(), self->m_files);
        } catch (const Error& error) {
            // Rewrapped so that failureMessage can tell a failed save from a failed translation
            // and show the reason for it.
            throw SubtitleTranslationExportError::writeFailed(error.userText());
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // After a cancel the outcome has already been reported, and the exception caught above is
    // dropped here.
    if (!self || self->m_isFinished)
        co_return;
    if (!failure) {
        self->finish(Outcome::saved());
        co_return;
    }
    self->finishWithFailure(failure, false, u"translation");
}

void SubtitleTranslationExportRun::finishWithFailure(const std::exception_ptr& failure, bool installing,
                                                     QStringView step) {
    // Rethrown only to sort it by type. The run's own error type must be caught before
    // std::exception, its base, or a cancellation would be reported as a failure.
    try {
        std::rethrow_exception(failure);
    } catch (const SubtitleTranslationExportError& error) {
        if (error.kind() == SubtitleTranslationExportError::Kind::cancelled)
            finish(Outcome::cancelled());
        else
            finishWithError(error, installing);
    } catch (const std::exception& error) {
        finishWithError(error, installing);
    } catch (...) {
        logLine(u"SubtitleTranslation", step.toString() + u" failed with an unknown exception"_s);
        finish(Outcome::failed(kSubtitleTranslationFailedText.text()));
    }
}

void SubtitleTranslationExportRun::finishWithError(const std::exception& error, bool installing) {
    finish(Outcome::failed(failureMessage(error, installing)));
}

void SubtitleTranslationExportRun::cancel() {
    if (m_isFinished)
        return;
    // Set before the session is cancelled, so code that reacts to the cancelled session already
    // finds isCancelled true. The session comes before finish, which lets go of it.
    m_isCancelled = true;
    // Apertium's sessions end the batch under way (its child process) at once.
    if (m_session)
        m_session->cancel();
    finish(Outcome::cancelled());
}

void SubtitleTranslationExportRun::finish(const Outcome& outcome) {
    if (m_isFinished)
        return;
    // The flags change before the signal and the callback, so a nested call to finish or cancel
    // returns at once. m_isCancelled becomes true for saved and failed runs too: it means that
    // work should stop, not how the run ended.
    m_isFinished = true;
    m_isCancelled = true;
    m_stop.request_stop();
    m_session.reset();
    // A saved run with 412 cues and target "de" logs "saved target=de cues=412".
    logLine(u"SubtitleTranslation", u"%1 target=%2 cues=%3"_s.arg(outcomeLogText(outcome), m_targetCode)
                                        .arg(m_document.cues.size()));
    // Slots must not delete the run directly, because onFinish is still read after the signal.
    Q_EMIT finished();
    // Moving the callback out first empties the member, so it runs at most once and stays alive as
    // a local while it runs.
    if (const std::function<void(const Outcome&)> done = std::exchange(onFinish, {}))
        done(outcome);
}

QString SubtitleTranslationExportRun::outcomeLogText(const Outcome& outcome) {
    switch (outcome.kind) {
    case Outcome::Kind::saved: return u"saved"_s;
    case Outcome::Kind::cancelled: return u"cancelled"_s;
    case Outcome::Kind::failed: return u"failed(%1)"_s.arg(subtitleTranslationLogLiteral(outcome.message));
    }
    return {};
}

QString SubtitleTranslationExportRun::failureMessage(const std::exception& error, bool installing) const {
    // The run's own errors never reach the describer: a failed write shows its reason, and the
    // other kinds get the general text.
    if (const auto* own = dynamic_cast<const SubtitleTranslationExportError*>(&error)) {
        if (own->kind() == SubtitleTranslationExportError::Kind::writeFailed)
            return kSubtitleSaveFailedText.text().arg(own->description());
        return kSubtitleTranslationFailedText.text();
    }
    // The describer may be absent or return nothing for an error; both cases fall through to the
    // general text.
    if (m_describeFailure) {
        if (std::optional<QString> described = m_describeFailure(error, installing))
            return *described;
    }
    return kSubtitleTranslationFailedText.text();
}

QString SubtitleTranslationExportRun::progressText() const {
    if (m_phase.kind == Phase::Kind::preparing)
        return u" "_s;
    return u"%1 / %2"_s.arg(m_phase.done).arg(m_phase.total);
}
