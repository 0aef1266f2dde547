// Delivery of a dictation's text through the inserter, and its report on the
// floating recorder, the status item, the log and the diagnostics.
#include "state/VirevidState.h"

#include "StateHarness.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "state/voicetyping/VoiceTypingState.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

using Status = VoiceTypingInsertionResult::Status;
using Stage = VoiceTypingStage;

const QString kFrontmostLine = u"[VoiceTyping] paste_target=frontmost_app \u2014 pasting into the current frontmost "
                               u"app, dictation-start app is not restored"_s;

QList<Stage> deliveryStages(const FakeVoiceTypingDiagnostics& diagnostics) {
    QList<Stage> stages;
    for (const FakeVoiceTypingDiagnostics::Event& event : diagnostics.events)
        stages.append(event.stage);
    return stages;
}

} // namespace

TEST(VirevidStateVoiceTypingDelivery, eachOutcomeIsReportedAndOnlyAnInsertionCountsAsDelivered) {
    struct Case {
        const char* name;
        VoiceTypingInsertionResult result;
        bool delivered;
        QList<FloatingRecorderState::Kind> shown;
        QList<Stage> stages;
        QStringList statusTexts;
        QString logLine;
    };
    const Case cases[] = {
        {"inserted", {Status::inserted, std::nullopt, u"inserted"_s}, true, {FloatingRecorderState::Kind::done},
         {Stage::pasteIssued, Stage::inputCompleted}, {}, {}},
        {"inserted with a message", {Status::inserted, u"Pasted into Terminal"_s, u"inserted"_s}, true,
         {FloatingRecorderState::Kind::done}, {Stage::pasteIssued, Stage::inputCompleted},
         {u"Pasted into Terminal"_s}, u"VoiceTypingTextInserter: Pasted into Terminal"_s},
        {"left on the clipboard", {Status::copiedButCouldNotPaste, u"Copied; press Ctrl+V"_s, u"paste_blocked"_s},
         false, {FloatingRecorderState::Kind::pasteFailed}, {Stage::pasteFallback}, {u"Copied; press Ctrl+V"_s},
         u"VoiceTypingTextInserter: Copied; press Ctrl+V"_s},
        {"cancelled", {Status::cancelled, std::nullopt, u"target_gone"_s}, false, {}, {}, {},
         u"VoiceTypingTextInserter: cancelled safely (target_gone)"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StateHarness harness;
        harness.textInserter.result = c.result;
        auto state = harness.makeState();
        state->setStatusBarController(harness.statusBar.create());
        const QUuid session = QUuid::createUuid();
        state->voiceTyping().fnSessionID = session;
        LogCapture log;

        EXPECT_EQ(runTask(state->voiceTyping().insertVoiceTypingResult(u"hello world"_s, session, 4242)), c.delivered);

        ASSERT_EQ(harness.textInserter.requests.size(), 1);
        EXPECT_EQ(harness.textInserter.requests.first().text, u"hello world"_s);
        EXPECT_EQ(harness.textInserter.requests.first().dictationStartPID, 4242);
        EXPECT_EQ(harness.textInserter.requests.first().pasteTarget, VoiceTypingPasteTarget::dictationStartApp);
        EXPECT_EQ(harness.floatingRecorder.shownStates, c.shown);
        EXPECT_EQ(deliveryStages(harness.voiceTypingDiagnostics), c.stages);
        for (const FakeVoiceTypingDiagnostics::Event& event : harness.voiceTypingDiagnostics.events) {
            EXPECT_EQ(event.sessionID, session);
            if (event.stage == Stage::pasteFallback) {
                EXPECT_EQ(event.outcome, u"copy_only"_s);
                EXPECT_EQ(event.errorCode, c.result.diagnosticCode);
            } else {
                EXPECT_EQ(event.outcome, u"started"_s);
            }
        }
        EXPECT_EQ(harness.statusBar.statusTexts, c.statusTexts);
        EXPECT_EQ(log.lines(), c.logLine.isEmpty() ? QStringList{} : QStringList{c.logLine});
    }
}

TEST(VirevidStateVoiceTypingDelivery, thePasteTargetSettingChoosesTheFrontmostApplicationOnlyWhenAskedFor) {
    struct Case {
        std::optional<QString> stored;
        bool frontmost;
    };
    const Case cases[] = {
        {std::nullopt, false},
        {u"dictationStartApp"_s, false},
        {u"FrontmostApp"_s, false},
        {u"somewhere"_s, false},
        {u"frontmostApp"_s, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.value_or(u"missing"_s).toStdString());
        StateHarness harness;
        if (c.stored)
            harness.settings.seed(u"voiceTypingPasteTarget"_s, *c.stored);
        auto state = harness.makeState();
        LogCapture log;

        runTask(state->voiceTyping().insertVoiceTypingResult(u"text"_s, std::nullopt, 7));

        ASSERT_EQ(harness.textInserter.requests.size(), 1);
        EXPECT_EQ(harness.textInserter.requests.first().pasteTarget == VoiceTypingPasteTarget::frontmostApp,
                  c.frontmost);
        EXPECT_EQ(log.contains(kFrontmostLine), c.frontmost);
    }
}

TEST(VirevidStateVoiceTypingDelivery, spokenPunctuationIsAppliedOnlyWhenSwitchedOnAndWhenItChangesSomething) {
    struct Case {
        const char* name;
        std::optional<bool> setting;
        QString applierAnswer;
        QString inserted;
        bool logged;
    };
    const Case cases[] = {
        {"off by default", std::nullopt, u"hello."_s, u"hello period"_s, false},
        {"on and changing the text", true, u"hello."_s, u"hello."_s, true},
        {"on without spoken punctuation", true, u"hello period"_s, u"hello period"_s, false},
        {"on, the rules leave nothing", true, QString(), u"hello period"_s, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StateHarness harness;
        if (c.setting)
            harness.settings.seed(u"voiceTypingSpokenPunctuation"_s, *c.setting);
        const QString answer = c.applierAnswer;
        harness.spokenPunctuation.rule = [answer](const QString&) { return answer; };
        auto state = harness.makeState();
        LogCapture log;

        runTask(state->voiceTyping().insertVoiceTypingResult(u"hello period"_s, std::nullopt, std::nullopt));

        ASSERT_EQ(harness.textInserter.requests.size(), 1);
        EXPECT_EQ(harness.textInserter.requests.first().text, c.inserted);
        EXPECT_EQ(log.countStartingWith(u"[VoiceTyping] spoken punctuation applied ("_s), c.logged ? 1 : 0);
    }
}

// The inserter asks whether the dictation is still current before it
// starts and while it waits; a superseded dictation is not pasted.
TEST(VirevidStateVoiceTypingDelivery, theSessionQuestionFollowsTheRunningDictations) {
    StateHarness harness;
    auto state = harness.makeState();
    const QUuid session = QUuid::createUuid();
    state->voiceTyping().shortcutVoiceTypingSessionID = session;

    EXPECT_TRUE(runTask(state->voiceTyping().insertVoiceTypingResult(u"one"_s, session, std::nullopt)));
    ASSERT_TRUE(harness.textInserter.lastSessionQuestion);
    EXPECT_TRUE(harness.textInserter.lastSessionQuestion());
    state->voiceTyping().shortcutVoiceTypingSessionID = QUuid::createUuid();
    EXPECT_FALSE(harness.textInserter.lastSessionQuestion()) << "a newer dictation took its place";

    LogCapture log;
    EXPECT_FALSE(runTask(state->voiceTyping().insertVoiceTypingResult(u"two"_s, session, std::nullopt)));
    EXPECT_TRUE(log.contains(u"VoiceTypingTextInserter: cancelled safely (session_superseded_before_prepare)"_s));

    harness.voiceTypingDiagnostics.events.clear();
    EXPECT_TRUE(runTask(state->voiceTyping().insertVoiceTypingResult(u"three"_s, std::nullopt, std::nullopt)));
    EXPECT_TRUE(harness.textInserter.lastSessionQuestion()) << "without a session there is nothing to supersede it";
    EXPECT_TRUE(harness.voiceTypingDiagnostics.events.isEmpty()) << "no session, no diagnostics";

    const auto question = harness.textInserter.lastSessionQuestion;
    state.reset();
    EXPECT_FALSE(question()) << "the state object is gone";
}
