// The session run of a transcript translation: the note's paragraphs in
// batches through the session, the batch time-out, and the stored result.
#include "state/textservices/TranscriptTranslation.h"

#include "core/Log.h"
#include "library/record/Message.h"
#include "state/TranslationFailureText.h"
#include "state/VirevidState.h"
#include "state/VirevidStateRecords.h"
#include "state/library/LibraryState.h"
#include "translation/TranslationFramework.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <deque>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QStringView kParagraphSeparator = u"\n\n";

// The session's batch as a task of the run's own, so that a service that
// throws at the call, before it hands out its task, fails this batch when
// the run awaits it like any other failure.
QCoro::Task<QList<TranslationResponse>> batchTranslation(std::shared_ptr<TranslationSession> session,
                                                         QList<TranslationRequest> requests) {
    // Bound to a local: GCC 12 destroys the temporaries of a co_await
    // expression twice.
    QCoro::Task<QList<TranslationResponse>> translating = session->translations(std::move(requests));
    co_return co_await std::move(translating);
}

} // namespace

QStringList transcriptTranslationParagraphs(const QString& text) {
    QStringList paragraphs;
    for (const QString& piece : text.split(kParagraphSeparator.toString())) {
        if (!piece.trimmed().isEmpty())
            paragraphs.append(piece);
    }
    return paragraphs;
}

std::optional<QString> encodeParagraphArrayJSON(const QStringList& results, qsizetype expectedCount) {
    if (expectedCount <= 0 || results.size() != expectedCount)
        return std::nullopt;
    QJsonArray array;
    for (const QString& result : results) {
        if (result.trimmed().isEmpty())
            return std::nullopt;
        array.append(result);
    }
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

double transcriptTranslationBatchTimeoutSeconds(qsizetype paragraphs) {
    return 2.0 * static_cast<double>(paragraphs) + 30.0;
}

void TranscriptTranslation::startBatchTimeout(const Attempt& attempt, qsizetype paragraphs,
                                              std::weak_ptr<TranslationSession> session) {
    if (const std::function<void()> cancel = std::exchange(services().translationTimeoutTask, {}))
        cancel();
    const double seconds = transcriptTranslationBatchTimeoutSeconds(paragraphs);
    QPointer<TranscriptTranslation> self(this);
    services().translationTimeoutTask =
        scheduleAfterAwakeTime(m_awake, seconds, this, [self, attempt, seconds, paragraphs, session] {
            if (!self || !self->services().isTranslationAttemptCurrent(attempt))
                return;
            logLine(u"Translation timeout after %1s (%2 paragraphs)"_s.arg(QString::number(seconds, 'f', 0),
                                                                            QString::number(paragraphs)));
            // The batches under way are stopped with their translators; the
            // run then finds its attempt failed and ends without a change.
            if (const std::shared_ptr<TranslationSession> running = session.lock())
                running->cancel();
            TextServicesState& slice = self->services();
            slice.failTranslationAttempt(slice.activeTranslationAttemptNeedsAsset
                                             ? TranslationFailureKind::assetNotInstalled
                                             : TranslationFailureKind::timedOut,
                                         attempt);
        });
}

QCoro::Task<> TranscriptTranslation::runSession(std::shared_ptr<TranslationSession> session, std::stop_token stop) {
    QPointer<TranscriptTranslation> self(this);
    TextServicesState& slice = services();
    if (!slice.activeTranslationAttempt) {
        slice.finishTranslationAttempt(std::nullopt);
        co_return;
    }
    const Attempt attempt = *slice.activeTranslationAttempt;
    const std::optional<QUuid> pending = m_state.pendingTranslationMessageId();
    const std::shared_ptr<Message> note = slice.translatableNote(attempt.messageID);
    if (!pending || *pending != attempt.messageID || !note) {
        slice.finishTranslationAttempt(std::nullopt);
        co_return;
    }
    const QString sourceText = note->text();
    const QStringList paragraphs = transcriptTranslationParagraphs(sourceText);
    if (paragraphs.isEmpty()) {
        slice.failTranslationAttempt(TranslationFailureKind::sourceLanguageDetection, attempt);
        co_return;
    }
    startBatchTimeout(attempt, paragraphs.size(), session);
    QStringList results(paragraphs.size());

    if (slice.activeTranslationAttemptNeedsAsset) {
        std::optional<TranslationFailureKind> failure;
        try {
            QCoro::Task<> preparing = session->prepareTranslation();
            co_await std::move(preparing);
        } catch (const std::exception& error) {
            failure = classifyTranslationFailure(error, true);
        } catch (...) {
            failure = TranslationFailureKind::assetNotInstalled;
        }
        if (!self || !self->goesOnAfterStep(failure, attempt))
            co_return;
        self->services().activeTranslationAttemptNeedsAsset = false;
    }

    // Up to the session's number of batches are under way at once; they are
    // taken, reported and stored in order, whichever ends first. Batches
    // still under way when the run ends early are cancelled with the session.
    const qsizetype batches = (paragraphs.size() + kParagraphsPerBatch - 1) / kParagraphsPerBatch;
    const qsizetype concurrent = std::max<qsizetype>(session->concurrentBatches(), 1);
    std::deque<QCoro::Task<QList<TranslationResponse>>> underWay;
    qsizetype nextStart = 0;
    const auto abandon = [&underWay, &session] {
        if (!underWay.empty())
            session->cancel();
    };
    for (qsizetype batch = 0; batch < batches; ++batch) {
        // A still-current attempt whose run was cancelled is settled by the
        // batch time-out.
        if (stop.stop_requested() || !self->services().isTranslationAttemptCurrent(attempt)) {
            abandon();
            co_return;
        }
        while (nextStart < paragraphs.size() && static_cast<qsizetype>(underWay.size()) < concurrent) {
            QList<TranslationRequest> requests;
            const qsizetype end = std::min(nextStart + kParagraphsPerBatch, paragraphs.size());
            for (qsizetype index = nextStart; index < end; ++index)
                requests.append({paragraphs[index], QString::number(index)});
            underWay.push_back(batchTranslation(session, std::move(requests)));
            nextStart = end;
        }
        // Awaited as a local: GCC 12 destroys the temporaries of a co_await
        // expression twice.
        QCoro::Task<QList<TranslationResponse>> translating = std::move(underWay.front());
        underWay.pop_front();
        QList<TranslationResponse> responses;
        std::optional<TranslationFailureKind> failure;
        try {
            responses = co_await std::move(translating);
        } catch (const std::exception& error) {
            logLine(u"Translation error: "_s + QString::fromUtf8(error.what()));
            failure = classifyTranslationFailure(error, false);
        } catch (...) {
            logLine(u"Translation error: unknown"_s);
            failure = TranslationFailureKind::framework;
        }
        if (!self || !self->goesOnAfterStep(failure, attempt)) {
            abandon();
            co_return;
        }
        for (const TranslationResponse& response : responses) {
            if (!response.clientIdentifier)
                continue;
            bool isNumber = false;
            const qlonglong index = response.clientIdentifier->toLongLong(&isNumber);
            if (isNumber && index >= 0 && index < paragraphs.size())
                results[index] = response.targetText;
        }
        if (paragraphs.size() > kParagraphsPerBatch)
            logLine(u"Translation batch %1/%2 done"_s.arg(batch + 1).arg(batches));
    }
    QCoro::Task<> storing = storeResult(self, attempt, sourceText, results);
    co_await std::move(storing);
}

bool TranscriptTranslation::goesOnAfterStep(const std::optional<TranslationFailureKind>& failure,
                                            const Attempt& attempt) {
    if (failure) {
        services().failTranslationAttempt(*failure, attempt);
        return false;
    }
    return services().isTranslationAttemptCurrent(attempt);
}

QCoro::Task<> TranscriptTranslation::storeResult(QPointer<TranscriptTranslation> self, Attempt attempt,
                                                 QString sourceText, QStringList results) {
    TextServicesState& slice = self->services();
    if (!slice.isTranslationAttemptCurrent(attempt)) {
        slice.finishTranslationAttempt(attempt.id);
        co_return;
    }
    const std::shared_ptr<Message> note = slice.translatableNote(attempt.messageID);
    // An edit or a new target while the batches ran is newer than this
    // translation: the note keeps what it had, and nothing is reported.
    if (!note || note->text() != sourceText ||
        self->m_state.translationTargetLanguage() != attempt.rememberedTargetAtStart) {
        slice.finishTranslationAttempt(attempt.id);
        co_return;
    }
    const std::optional<QString> json = encodeParagraphArrayJSON(results, results.size());
    if (!json) {
        slice.failTranslationAttempt(TranslationFailureKind::framework, attempt);
        co_return;
    }
    note->setTranslatedText(*json);
    // Every batch has answered: their time-out must not fail the attempt
    // while its result is being saved.
    if (const std::function<void()> cancel = std::exchange(slice.translationTimeoutTask, {}))
        cancel();
    QCoro::Task<bool> saving = self->m_state.library().saveMessagesInBackground();
    const bool saved = co_await std::move(saving);
    if (!self)
        co_return;
    TextServicesState& answered = self->services();
    if (!saved) {
        // What changed the translation meanwhile (an edit clears it) is
        // newer: only this translation is taken back and reported.
        if (note->translatedText() == *json) {
            note->setTranslatedText(attempt.previousTranslatedText);
            answered.failTranslationAttempt(TranslationFailureKind::framework, attempt);
        }
        answered.finishTranslationAttempt(attempt.id);
        co_return;
    }
    answered.forgetTranslationFailure(note->id());
    if (self->m_state.translationTargetLanguage().isEmpty())
        self->m_state.setTranslationTargetLanguage(attempt.targetLanguageCode);
    answered.finishTranslationAttempt(attempt.id);
}
