/*
 * Plays a translation service whose answers, errors and delays are scripted. A new session gets a
 * record with a copy of the script, the gates and the log of calls, and the framework's list keeps
 * that record after the session is gone. A held call parks its coroutine in a gate, and a release
 * queues it on the event loop, which the test then has to run. A session call looks at the ended
 * state again when it resumes.
 */
#include "fakes/translation/FakeTranslationFramework.h"

#include "core/CancelledError.h"

#include <QCoreApplication>
#include <QMetaObject>

using namespace Qt::Literals::StringLiterals;

namespace {

// The queued call lets release(), cancel() and the session's destructor return before a waiting
// coroutine goes on, so none of its code runs inside them. It needs a living QCoreApplication.
void resumeFromEventLoop(std::coroutine_handle<> waiter) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
}

class FakeTranslationSession final : public TranslationSession {
public:
    explicit FakeTranslationSession(std::shared_ptr<FakeTranslationSessionRecord> record)
        : m_record(std::move(record)) {}
    ~FakeTranslationSession() override {
        // This flag makes the released calls throw CancelledError once they resume; their gates
        // live in the record, which the suspended coroutines keep alive.
        m_record->destroyed = true;
        m_record->prepareGate.releaseAll();
        m_record->batchGate.releaseAll();
    }
    QCoro::Task<> prepareTranslation() override { return prepare(m_record); }
    QCoro::Task<QList<TranslationResponse>> translations(QList<TranslationRequest> requests) override {
        return translate(m_record, std::move(requests));
    }
    void cancel() override {
        ++m_record->cancelCount;
        m_record->prepareGate.releaseAll();
        m_record->batchGate.releaseAll();
    }

private:
    // The coroutines hold the record, never the session, which may be gone
    // when a held call resumes.
    static QCoro::Task<> prepare(std::shared_ptr<FakeTranslationSessionRecord> record) {
        if (record->ended())
            throw CancelledError();
        ++record->prepareCalls;
        if (record->script.holdPrepare)
            co_await record->prepareGate.wait();
        // Checked again because the session may have been cancelled or destroyed during the wait;
        // that wins over a scripted prepareError.
        if (record->ended())
            throw CancelledError();
        if (record->script.prepareError)
            throw TranslationError(*record->script.prepareError, u"scripted preparation failure"_s);
    }

    static QCoro::Task<QList<TranslationResponse>> translate(std::shared_ptr<FakeTranslationSessionRecord> record,
                                                             QList<TranslationRequest> requests) {
        if (record->ended())
            throw CancelledError();
        // Noted before the wait, so a test can see a held batch; a batch refused above is not
        // listed.
        record->batches.append(requests);
        if (record->script.holdBatches)
            co_await record->batchGate.wait();
        if (record->ended())
            throw CancelledError();
        // Read after the wait, so an answer set on the record while the batch is held still
        // applies.
        if (record->script.answer)
            co_return record->script.answer(requests);
        co_return FakeTranslationFramework::markedTranslation(requests, record->targetCode);
    }

    std::shared_ptr<FakeTranslationSessionRecord> m_record;
};

} // namespace

// With nobody waiting this does nothing and is not remembered: a call that arrives later still
// waits for a release of its own.
void FakeTranslationGate::release() {
    if (m_waiters.empty())
        return;
    const std::coroutine_handle<> waiter = m_waiters.front();
    m_waiters.pop_front();
    resumeFromEventLoop(waiter);
}

// The loop ends because resumption is queued: no coroutine can come back to the gate while it is
// being emptied.
void FakeTranslationGate::releaseAll() {
    while (!m_waiters.empty())
        release();
}

QList<TranslationResponse> FakeTranslationFramework::markedTranslation(const QList<TranslationRequest>& requests,
                                                                       const QString& targetCode) {
    QList<TranslationResponse> responses;
    for (const TranslationRequest& request : requests)
        responses.append({request.clientIdentifier, request.sourceText,
                          u"["_s + targetCode + u"] "_s + request.sourceText});
    return responses;
}

void FakeTranslationFramework::setStatus(const QString& textOrSource, const QString& targetCode,
                                         LanguageAvailabilityStatus status) {
    // Errors are looked up first, so one left from earlier would hide the new status.
    m_statusErrors.remove({textOrSource, targetCode});
    m_statuses.insert({textOrSource, targetCode}, status);
}

void FakeTranslationFramework::setStatusError(const QString& textOrSource, const QString& targetCode,
                                              TranslationErrorCode code) {
    m_statuses.remove({textOrSource, targetCode});
    m_statusErrors.insert({textOrSource, targetCode}, code);
}

int FakeTranslationFramework::cancelCount() const {
    int count = 0;
    for (const std::shared_ptr<FakeTranslationSessionRecord>& record : m_sessions)
        count += record->cancelCount;
    return count;
}

QCoro::Task<LanguageAvailabilityStatus> FakeTranslationFramework::status(QString text, QString targetCode) {
    statusCalls.append({text, targetCode});
    return answerStatus(std::move(text), std::move(targetCode));
}

QCoro::Task<LanguageAvailabilityStatus> FakeTranslationFramework::pairStatus(QString sourceCode, QString targetCode) {
    pairStatusCalls.append({sourceCode, targetCode});
    return answerStatus(std::move(sourceCode), std::move(targetCode));
}

QCoro::Task<LanguageAvailabilityStatus> FakeTranslationFramework::answerStatus(QString key, QString targetCode) {
    if (holdStatus)
        co_await statusGate.wait();
    const std::pair<QString, QString> scripted{key, targetCode};
    // Looked up after the wait, so scripting done while the call is held counts. Both kinds of
    // call share these tables: a status set for "de" and "en" answers pairStatus("de", "en") and
    // also status() on the text "de".
    if (const auto error = m_statusErrors.constFind(scripted); error != m_statusErrors.cend())
        throw TranslationError(*error, u"scripted status failure"_s);
    co_return m_statuses.value(scripted, defaultStatus);
}

std::unique_ptr<TranslationSession> FakeTranslationFramework::makeSession(std::optional<QString> sourceCode,
                                                                          QString targetCode) {
    auto record = std::make_shared<FakeTranslationSessionRecord>();
    record->sourceCode = std::move(sourceCode);
    record->targetCode = std::move(targetCode);
    record->script = sessionScript;
    m_sessions.append(record);
    return std::make_unique<FakeTranslationSession>(std::move(record));
}
