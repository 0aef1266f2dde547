/*
 * Checks recovery decisions as tables of inputs and outcomes, with no model loaded. The load
 * policy weighs error class, cancellation, cache state and compute mode; the prediction policy
 * first looks for a reason to skip the retry, and its decision must agree with that reason. The
 * reload budget keeps state, so its test depends on the order in which meetings are observed and
 * attempts are set.
 */
#include "models/MeetingParakeetReloadBudget.h"
#include "models/ParakeetLoadRecoveryPolicy.h"
#include "models/ParakeetPredictionFallbackPolicy.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

using LoadDecision = ParakeetLoadRecoveryPolicy::Decision;
using PredictionDecision = ParakeetPredictionFallbackPolicy::Decision;

// Rows that meet several conditions at once fix the order: cancellation, then a damaged cache,
// then the GPU retry, then propagation with a reason drawn from the cache state.
TEST(ParakeetLoadRecoveryPolicyTest, decisionsInOrderOfPrecedence) {
    const auto damaged = ParakeetModelCacheState::damaged({u"a"_s, u"b"_s});
    const auto intact = ParakeetModelCacheState::intact();
    const auto unverifiable = ParakeetModelCacheState::unverifiable();
    const auto standard = ParakeetComputeUnitsMode::standard;
    const auto fallback = ParakeetComputeUnitsMode::gpuFallback;
    struct Case {
        const char* name;
        CoreMLErrorClass errorClass;
        bool taskCancelled;
        ParakeetModelCacheState cache;
        ParakeetComputeUnitsMode mode;
        QString text;
    };
    // An execution failure in the standard mode retries on the GPU even with an unverifiable
    // cache. With gpuFallback already in use, the same error class is propagated, so a failing
    // fallback is not retried again.
    const Case cases[] = {
        {"cancelled task over a damaged cache", CoreMLErrorClass::coreMLExecution, true, damaged, standard,
         u"propagate(reason: \"cancelled\")"_s},
        {"cancelled class", CoreMLErrorClass::cancelled, false, damaged, standard,
         u"propagate(reason: \"cancelled\")"_s},
        {"damaged cache over an execution failure", CoreMLErrorClass::coreMLExecution, false, damaged, standard,
         u"wipeAndRebootstrap"_s},
        {"execution failure in the standard mode", CoreMLErrorClass::coreMLExecution, false, unverifiable, standard,
         u"retryWithGPU"_s},
        {"execution failure already on the fallback", CoreMLErrorClass::coreMLExecution, false, intact, fallback,
         u"propagate(reason: \"cache_intact\")"_s},
        {"other failure, unverifiable cache", CoreMLErrorClass::other, false, unverifiable, standard,
         u"propagate(reason: \"cache_unverifiable\")"_s},
        {"other failure, intact cache", CoreMLErrorClass::other, false, intact, standard,
         u"propagate(reason: \"cache_intact\")"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParakeetLoadRecoveryPolicy::decide(c.errorClass, c.taskCancelled, c.cache, c.mode).text(), c.text);
    }
    EXPECT_EQ(ParakeetLoadRecoveryPolicy::decide(CoreMLErrorClass::other, false, intact, standard),
              LoadDecision::propagate(u"cache_intact"_s));
    // The log text gives the number of damaged names, 2 for a and b, and not the names.
    EXPECT_EQ(damaged.logText(), u"damaged(2)"_s);
    EXPECT_EQ(intact.logText(), u"intact"_s);
    EXPECT_EQ(unverifiable.logText(), u"unverifiable"_s);
}

TEST(ParakeetPredictionFallbackPolicyTest, firstSkipReasonWins) {
    struct Case {
        CoreMLErrorClass errorClass;
        bool alreadyOnGPUFallback;
        bool cancelled;
        std::optional<QString> reason;
    };
    // A cancelled call already on the fallback reports cancelled, and an unrelated error there
    // reports not_coreml_execution, so the fallback check comes last. nullopt means nothing speaks
    // against the retry.
    const Case cases[] = {
        {CoreMLErrorClass::coreMLExecution, true, true, u"cancelled"_s},
        {CoreMLErrorClass::cancelled, false, false, u"cancelled"_s},
        {CoreMLErrorClass::other, true, false, u"not_coreml_execution"_s},
        {CoreMLErrorClass::coreMLExecution, true, false, u"already_on_gpu_fallback"_s},
        {CoreMLErrorClass::coreMLExecution, false, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason.value_or(u"none"_s).toStdString());
        EXPECT_EQ(ParakeetPredictionFallbackPolicy::skipReason(c.errorClass, c.alreadyOnGPUFallback, c.cancelled),
                  c.reason);
        const PredictionDecision decision =
            ParakeetPredictionFallbackPolicy::decide(c.errorClass, c.alreadyOnGPUFallback, c.cancelled);
        // decide has to carry the very reason skipReason returns, which keeps the two functions
        // from drifting apart.
        EXPECT_EQ(decision, c.reason ? PredictionDecision::propagate(*c.reason)
                                     : PredictionDecision::reloadWithGPUAndRetry());
    }
    EXPECT_EQ(PredictionDecision::reloadWithGPUAndRetry().text(), u"reloadWithGPUAndRetry"_s);
    EXPECT_EQ(PredictionDecision::propagate(u"already_on_gpu_fallback"_s).text(),
              u"propagate(reason: \"already_on_gpu_fallback\")"_s);
}

TEST(MeetingParakeetReloadBudgetTest, attemptsResetOnlyWhenTheMeetingChanges) {
    MeetingParakeetReloadBudget budget;
    budget.observeMeeting(std::nullopt);
    budget.attemptsUsed = 2;
    budget.observeMeeting(std::nullopt);
    // Observing no meeting twice is no change, so the 2 survives. The extra parentheses stop the
    // commas inside the braces from splitting the macro's arguments.
    EXPECT_EQ(budget, (MeetingParakeetReloadBudget {std::nullopt, 2, true}));

    const QUuid meeting = QUuid::createUuid();
    budget.observeMeeting(meeting);
    EXPECT_EQ(budget, (MeetingParakeetReloadBudget {meeting, 0, true}));
    budget.attemptsUsed = 3;
    budget.observeMeeting(meeting);
    EXPECT_EQ(budget.attemptsUsed, 3);
    // Leaving a meeting is a change too: the 3 attempts drop to 0.
    budget.observeMeeting(std::nullopt);
    EXPECT_EQ(budget, (MeetingParakeetReloadBudget {std::nullopt, 0, true}));

    // A first observation resets the count even when it reports no meeting, so 1 becomes 0 here,
    // while the budget above had already observed nullopt and kept its 2.
    MeetingParakeetReloadBudget fresh;
    fresh.attemptsUsed = 1;
    fresh.observeMeeting(std::nullopt);
    EXPECT_EQ(fresh.attemptsUsed, 0);
}

} // namespace
