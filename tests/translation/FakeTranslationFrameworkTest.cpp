/*
 * Checks the scripted translation fake through its public calls: statuses are looked up by text
 * and target language, while sessions follow sessionScript, which is filled in before makeSession.
 * The record of the newest session, sessions().back(), exposes its gates and the batches it
 * received. Calls that finish by themselves go through runTask; held ones run as a RunningTask
 * while spinUntil waits for the gate or the result.
 */
#include "fakes/translation/FakeTranslationFramework.h"

#include "core/CancelledError.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "support/SpinUntil.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

// The fake's own behaviour, which the translation features' tests rely on.
TEST(FakeTranslationFramework, answersScriptedStatusesAndErrorsByKeyAndTarget) {
    FakeTranslationFramework translation;
    translation.setStatus(u"Hallo Welt"_s, u"en"_s, LanguageAvailabilityStatus::supported);
    translation.setStatusError(u"1234"_s, u"en"_s, TranslationErrorCode::unableToIdentifyLanguage);
    EXPECT_EQ(runTask(translation.status(u"Hallo Welt"_s, u"en"_s)), LanguageAvailabilityStatus::supported);
    // Only the target differs from the scripted pair, so the answer falls back to installed.
    EXPECT_EQ(runTask(translation.status(u"Hallo Welt"_s, u"fr"_s)), LanguageAvailabilityStatus::installed);
    try {
        runTask(translation.status(u"1234"_s, u"en"_s));
        ADD_FAILURE() << "no scripted error";
    } catch (const TranslationError& error) {
        EXPECT_EQ(error.errorCode(), TranslationErrorCode::unableToIdentifyLanguage);
    }
    // The call that threw is counted too.
    EXPECT_EQ(translation.statusCalls.size(), 3);
}

TEST(FakeTranslationFramework, holdsAPreparationUntilReleased) {
    FakeTranslationFramework translation;
    translation.sessionScript.holdPrepare = true;
    const std::unique_ptr<TranslationSession> session = translation.makeSession(std::nullopt, u"es"_s);
    const std::shared_ptr<FakeTranslationSessionRecord> record = translation.sessions().back();
    // The session is a parameter, not a capture: the lambda object dies at the end of this
    // declaration, but the coroutine frame keeps its parameters.
    RunningTask<bool> prepared([](TranslationSession& s) -> QCoro::Task<bool> {
        co_await s.prepareTranslation();
        co_return true;
    }(*session));
    // Without this wait, the check below would also pass for a call that had not yet reached the
    // gate.
    ASSERT_TRUE(spinUntil([&] { return record->prepareGate.waiting() == 1; }));
    EXPECT_FALSE(prepared.done());
    record->prepareGate.release();
    ASSERT_TRUE(spinUntil([&] { return prepared.done(); }));
    EXPECT_TRUE(prepared.result());
}

TEST(FakeTranslationFramework, cancelEndsAHeldBatchAndEveryLaterCall) {
    FakeTranslationFramework translation;
    translation.sessionScript.holdBatches = true;
    const std::unique_ptr<TranslationSession> session = translation.makeSession(u"de"_s, u"en"_s);
    const std::shared_ptr<FakeTranslationSessionRecord> record = translation.sessions().back();
    RunningTask<QList<TranslationResponse>> batch(session->translations({{u"Hallo"_s, u"0"_s}}));
    ASSERT_TRUE(spinUntil([&] { return record->batchGate.waiting() == 1; }));
    session->cancel();
    ASSERT_TRUE(spinUntil([&] { return batch.done(); }));
    EXPECT_THROW(batch.result(), CancelledError);
    // Preparation is not held here, so the throw comes from the earlier cancel.
    EXPECT_THROW(runTask(session->prepareTranslation()), CancelledError);
    EXPECT_EQ(translation.cancelCount(), 1);
    EXPECT_EQ(record->batches.size(), 1);
}

TEST(FakeTranslationFramework, answersBatchesWithTheScriptedFunction) {
    FakeTranslationFramework translation;
    const std::unique_ptr<TranslationSession> plain = translation.makeSession(std::nullopt, u"es"_s);
    // With no scripted answer, the text comes back prefixed by the target, under the request's own
    // identifier.
    EXPECT_EQ(runTask(plain->translations({{u"cat"_s, u"3"_s}})),
              (QList<TranslationResponse>{{u"3"_s, u"cat"_s, u"[es] cat"_s}}));
    translation.sessionScript.answer = [](const QList<TranslationRequest>& requests) -> QList<TranslationResponse> {
        if (requests.size() > 1)
            throw TranslationError(TranslationErrorCode::internalError, u"scripted"_s);
        // Two answers to one request, both under an identifier it never used, must arrive
        // unfiltered.
        return {{u"9"_s, requests[0].sourceText, u"gato"_s}, {u"9"_s, requests[0].sourceText, u"gata"_s}};
    };
    const std::unique_ptr<TranslationSession> scripted = translation.makeSession(std::nullopt, u"es"_s);
    EXPECT_EQ(runTask(scripted->translations({{u"cat"_s, u"0"_s}})).size(), 2);
    EXPECT_THROW(runTask(scripted->translations({{u"a"_s, u"0"_s}, {u"b"_s, u"1"_s}})), TranslationError);
    // The batch whose answer threw is recorded as well, giving 1 + 1; the plain session's batch is
    // in its own record.
    EXPECT_EQ(translation.sessions().back()->batches.size(), 2);
}
