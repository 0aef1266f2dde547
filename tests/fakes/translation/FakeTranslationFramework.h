#pragma once

#include "translation/TranslationFramework.h"

#include <QHash>
#include <QList>
#include <QString>

#include <coroutine>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

// The translation service for tests of its callers, with what Apertium
// never does: a slow or failing preparation, batches answered with missing,
// repeated or reordered identifiers, a batch held until the test lets it go.
//
//   FakeTranslationFramework translation;
//   translation.setStatus(u"Hallo Welt"_s, u"en"_s, LanguageAvailabilityStatus::supported);
//   translation.sessionScript.holdPrepare = true;          // every new session's preparation waits
//   translation.sessionScript.answer = [](const QList<TranslationRequest>& requests) {
//       return QList<TranslationResponse>{};                // drop every identifier
//   };
//   ... the code under test calls status(), makeSession(), prepareTranslation() ...
//   auto session = translation.sessions().back();         // the record of the newest session
//   spinUntil([&] { return session->prepareGate.waiting() == 1; });
//   session->prepareGate.release();                        // the held preparation goes on
//   EXPECT_EQ(session->batches.size(), 1);
//
// Everything runs on the GUI thread; held calls resume from the event loop.

// Where a fake call waits while its script holds it. Each release() lets
// the oldest waiting call go on; releaseAll() lets every waiting call go.
class FakeTranslationGate {
public:
    qsizetype waiting() const { return static_cast<qsizetype>(m_waiters.size()); }
    void release();
    void releaseAll();

    struct Wait {
        FakeTranslationGate& gate;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiter) { gate.m_waiters.push_back(waiter); }
        void await_resume() const noexcept {}
    };
    Wait wait() { return Wait{*this}; }

private:
    std::deque<std::coroutine_handle<>> m_waiters;
};

// How the sessions made from now on behave; each session copies it into
// its record, where a test may still change it before the calls.
struct FakeTranslationSessionScript {
    // prepareTranslation() waits at the record's prepareGate.
    bool holdPrepare = false;
    // prepareTranslation() throws TranslationError with this code.
    std::optional<TranslationErrorCode> prepareError;
    // Every batch waits at the record's batchGate (one release per batch).
    bool holdBatches = false;
    // Answers a batch; may throw (a TranslationError, say). Unset: each
    // request comes back with its identifier and its text marked with the
    // target code (see markedTranslation).
    std::function<QList<TranslationResponse>(const QList<TranslationRequest>& requests)> answer;
};

// What one session was asked, and its gates. Outlives the session.
struct FakeTranslationSessionRecord {
    std::optional<QString> sourceCode;
    QString targetCode;
    FakeTranslationSessionScript script;
    int prepareCalls = 0;
    // Every batch asked for, in order, held or not.
    QList<QList<TranslationRequest>> batches;
    int cancelCount = 0;
    bool destroyed = false;
    FakeTranslationGate prepareGate;
    FakeTranslationGate batchGate;

    // A cancelled or destroyed session ends what waits and refuses every
    // later call with CancelledError.
    bool ended() const { return cancelCount > 0 || destroyed; }
};

class FakeTranslationFramework final : public TranslationFramework {
public:
    // The default answer: "[<target>] <text>" under the request's identifier.
    static QList<TranslationResponse> markedTranslation(const QList<TranslationRequest>& requests,
                                                        const QString& targetCode);

    // status(text, target) and pairStatus(source, target) answer what was
    // scripted for the key (the text or the source code) and the target,
    // else defaultStatus; a scripted error is thrown instead.
    void setStatus(const QString& textOrSource, const QString& targetCode, LanguageAvailabilityStatus status);
    void setStatusError(const QString& textOrSource, const QString& targetCode, TranslationErrorCode code);
    LanguageAvailabilityStatus defaultStatus = LanguageAvailabilityStatus::installed;
    // status() and pairStatus() wait at statusGate.
    bool holdStatus = false;
    FakeTranslationGate statusGate;

    FakeTranslationSessionScript sessionScript;

    // (text, target) of every status() call and (source, target) of every
    // pairStatus() call, in order.
    QList<std::pair<QString, QString>> statusCalls;
    QList<std::pair<QString, QString>> pairStatusCalls;
    // Every session made, oldest first.
    const QList<std::shared_ptr<FakeTranslationSessionRecord>>& sessions() const { return m_sessions; }
    // cancel() calls over all sessions.
    int cancelCount() const;

    QCoro::Task<LanguageAvailabilityStatus> status(QString text, QString targetCode) override;
    QCoro::Task<LanguageAvailabilityStatus> pairStatus(QString sourceCode, QString targetCode) override;
    // Answers `targets`, whatever the text.
    std::optional<QHash<QString, TranslationTargetAvailability>> targets;
    std::optional<QHash<QString, TranslationTargetAvailability>> targetAvailability(const QString&,
                                                                                    const QStringList&) override {
        return targets;
    }
    std::unique_ptr<TranslationSession> makeSession(std::optional<QString> sourceCode, QString targetCode) override;

private:
    QCoro::Task<LanguageAvailabilityStatus> answerStatus(QString key, QString targetCode);

    QHash<std::pair<QString, QString>, LanguageAvailabilityStatus> m_statuses;
    QHash<std::pair<QString, QString>, TranslationErrorCode> m_statusErrors;
    QList<std::shared_ptr<FakeTranslationSessionRecord>> m_sessions;
};
