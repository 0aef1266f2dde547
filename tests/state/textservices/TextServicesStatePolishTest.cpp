/*
 * Runs transcript polishing through the real state object with a scripted model and checks the
 * note, the index saves and the log. A scene puts one note in the library, and one call to
 * polish() goes through the preconditions, the model call, the judging of the answer, the text
 * change and the awaited save. With the scripted model and a save that answers at once, all of
 * this is over when polish() returns, so most tests assert right after it. What happens in the
 * middle is seen through the model's whileWorking callback, or by holding the save back.
 */
#include "state/textservices/TextServicesState.h"

#include "library/record/Message.h"
#include "llm/LLMServiceError.h"
#include "state/VirevidState.h"
#include "state/derived/TranscriptPolish.h"

#include "ScriptedLanguageModel.h"
#include "state/StateHarness.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

// 46 characters long; the ratio expected in the "too short" case below is worked out from this
// length.
const QString kRawTranscript = u"um so we uh met at noon and agreed on the plan"_s;

// The raw text is set only when one is given, so by default rawText() stays empty and polish has
// to fall back on the shown text.
std::shared_ptr<Message> polishNote(const QString& text = kRawTranscript, const QString& rawText = QString()) {
    auto note = std::make_shared<Message>(QUuid::createUuid(), u"2026-01-05 10:00"_s, 1'767'607'200.0,
                                          MessageSourceType::recorded, std::nullopt);
    note->setText(text);
    if (!rawText.isEmpty())
        note->setRawText(rawText);
    return note;
}

// Two tags are collected because a refusal at the gate is logged under DerivedWork, while the
// verdict on an answer is logged under TranscriptPolish.
QStringList polishLines(const LogCapture& log) {
    return log.linesContainingAny({u"[TranscriptPolish]"_s, u"[DerivedWork]"_s});
}

// The harness is declared before the state that is made from it, so it is also destroyed after it.
// The state gets a plain pointer to the model member, so a scene has to stay where it was built.
struct PolishScene {
    StateHarness harness;
    std::unique_ptr<VirevidState> state = harness.makeState();
    ScriptedLanguageModel model;

    explicit PolishScene(std::shared_ptr<Message> note) {
        setLibrary(*state, {std::move(note)});
        state->textServices().languageModel = &model;
        model.answer = u"So we met at noon and agreed on the plan."_s;
        // The polished text's save is awaited; it answers at once unless a test holds it.
        harness.messageIndex.backgroundSaveResult = true;
    }
    Message& note() { return *state->messages().front(); }
    void polish() { state->textServices().polishTranscript(note().id()); }
    // Each count also checks that no blocking save was made. It uses EXPECT because the ASSERT
    // macros return without a value and do not compile in a function that returns one.
    qsizetype saves() const {
        EXPECT_TRUE(harness.messageIndex.blockingSaves.empty()) << "a polish never blocks the window";
        return harness.messageIndex.backgroundSaves.size();
    }
};

} // namespace

// Without a model, in the Recycle Bin, while it is being polished or
// without a committed transcript, a note is left alone.
TEST(TextServicesStatePolish, asksNothingWhenAPreconditionFails) {
    struct Case {
        const char* name;
        std::function<void(PolishScene&)> arrange;
        // True only where the flag was up before the call: a refused request must leave a flag
        // that belongs to another run alone.
        bool polishingAfter = false;
        bool gateLine = false;
    };
    const Case cases[] = {
        {"no model selected", [](PolishScene& s) { s.model.selected = false; }},
        {"no language model at all", [](PolishScene& s) { s.state->textServices().languageModel = nullptr; }},
        {"in the Recycle Bin", [](PolishScene& s) { s.note().setIsDeleted(true); }},
        {"already polishing", [](PolishScene& s) { s.note().setIsPolishing(true); }, true},
        {"no speech", [](PolishScene& s) { s.note().setTranscriptionStatus(MessageTranscriptionStatus::noSpeech); },
         false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PolishScene scene(polishNote());
        // The case is arranged before the log capture starts, so the line count below covers the
        // polish request only.
        c.arrange(scene);
        LogCapture log;
        scene.polish();
        EXPECT_TRUE(scene.model.calls.empty());
        EXPECT_EQ(scene.note().text(), kRawTranscript);
        EXPECT_EQ(scene.note().rawText(), QString());
        EXPECT_EQ(scene.note().isPolishing(), c.polishingAfter);
        const QStringList lines = polishLines(log);
        // Silence is part of the rule: four of the cases log nothing, and only a transcript that
        // ended without speech leaves one line.
        EXPECT_EQ(lines.size(), c.gateLine ? 1 : 0);
        if (c.gateLine && !lines.isEmpty()) {
            EXPECT_TRUE(lines.front().startsWith(u"[DerivedWork] llm_polish skipped: message "_s));
        }
    }
}

// Polish starts from the engine's raw text, not from the shown text, and a
// trusted answer replaces the shown text only; the raw text is kept once.
TEST(TextServicesStatePolish, replacesTheTextWithATrustedAnswerFromTheRawText) {
    // Shown text and raw text differ here, so the prompt tells which of them was used. The raw
    // text also has blanks around it: the prompt and the token limit are expected for the trimmed
    // text, while the stored raw text keeps its blanks.
    PolishScene scene(polishNote(u"So we met at noon, edited."_s, u"  "_s + kRawTranscript + u"\n"_s));
    // Both ends need cleaning: the "Polished: " label in front goes, and so does everything from
    // <end_of_turn> on, including "more".
    scene.model.answer = u"Polished: So we met at noon and agreed on the plan.<end_of_turn>more"_s;
    bool flagWhileWorking = false;
    // The flag is down again when polish() returns, so it has to be sampled while the model is
    // being asked.
    scene.model.whileWorking = [&] { flagWhileWorking = scene.note().isPolishing(); };
    LogCapture log;
    scene.polish();

    ASSERT_EQ(scene.model.calls.size(), 1u);
    EXPECT_EQ(scene.model.calls[0].prompt, polishPrompt(kRawTranscript));
    EXPECT_EQ(scene.model.calls[0].maxTokens, polishTokenLimit(kRawTranscript));
    EXPECT_EQ(scene.model.calls[0].timeoutSeconds, 15.0);
    EXPECT_TRUE(flagWhileWorking);
    EXPECT_FALSE(scene.note().isPolishing());
    EXPECT_EQ(scene.note().text(), u"So we met at noon and agreed on the plan."_s);
    EXPECT_EQ(scene.note().rawText(), u"  "_s + kRawTranscript + u"\n"_s);
    EXPECT_EQ(scene.saves(), 1);
    // The expected lines come from the judging function itself, so this checks that its lines
    // reach the log unchanged and that nothing else is logged, not their wording.
    EXPECT_EQ(polishLines(log), judgePolishedAnswer(kRawTranscript, scene.model.answer, false).logLines);

    // A note without raw text keeps its text as the raw text before polish.
    PolishScene fresh(polishNote());
    fresh.polish();
    EXPECT_EQ(fresh.note().rawText(), kRawTranscript);
    EXPECT_EQ(fresh.note().text(), u"So we met at noon and agreed on the plan."_s);
}

// The note is marked as being polished until the index holds the text; a
// state gone before the answer is left alone.
TEST(TextServicesStatePolish, theFlagStaysUntilThePolishedTextsSaveAnswers) {
    PolishScene scene(polishNote());
    // Without a preset result the save stays open until completeBackgroundSave() answers it, which
    // stops polish between the text change and the clearing of the flag.
    scene.harness.messageIndex.backgroundSaveResult.reset();
    scene.polish();
    EXPECT_EQ(scene.note().text(), u"So we met at noon and agreed on the plan."_s);
    EXPECT_TRUE(scene.note().isPolishing());
    ASSERT_EQ(scene.harness.messageIndex.waitingBackgroundSaves(), 1);
    ASSERT_TRUE(scene.harness.messageIndex.completeBackgroundSave(true));
    EXPECT_FALSE(scene.note().isPolishing());

    PolishScene gone(polishNote());
    gone.harness.messageIndex.backgroundSaveResult.reset();
    gone.polish();
    // Only the state goes; the harness with its open save and the model live on. The late answer
    // then resumes work whose state no longer exists, and that must end without touching it. The
    // note cannot be asked afterwards, because note() goes through the state.
    gone.state.reset();
    EXPECT_TRUE(gone.harness.messageIndex.completeBackgroundSave(true));
}

// Answers that cannot be trusted, and failures, keep the text as it was.
TEST(TextServicesStatePolish, keepsTheTextWhenTheAnswerIsNotTrusted) {
    struct Case {
        const char* name;
        QString answer;
        bool hitTokenLimit = false;
        std::optional<LLMServiceError> failure;
        QString lastLine;
    };
    // "So." has 3 characters against 46 in the raw text, and 3 / 46 = 0.065 is logged as 0.07. In
    // the second case the marker comes first, so nothing is left before it. The third answer reads
    // like a sentence but is refused because the model reports the token limit. The last one
    // throws before its answer is used.
    const Case cases[] = {
        {"too short", u"So."_s, false, std::nullopt, u"[TranscriptPolish] fallback-to-raw: ratio=0.07"_s},
        {"empty after the markers", u"<end_of_turn>So we met."_s, false, std::nullopt,
         u"[TranscriptPolish] fallback-to-raw: empty after sanitize"_s},
        {"cut at the token limit", u"So we met at noon and agreed"_s, true, std::nullopt,
         u"[TranscriptPolish] fallback-to-raw: token limit reached"_s},
        {"time-out", QString(), false, LLMServiceError::generationTimeout(),
         polishCompletionFailedLine(LLMServiceError::generationTimeout().userText())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PolishScene scene(polishNote());
        scene.model.answer = c.answer;
        scene.model.hitTokenLimit = c.hitTokenLimit;
        scene.model.failure = c.failure;
        LogCapture log;
        scene.polish();
        EXPECT_EQ(scene.note().text(), kRawTranscript);
        EXPECT_FALSE(scene.note().isPolishing());
        EXPECT_EQ(scene.saves(), 0);
        const QStringList lines = polishLines(log);
        // back() on an empty list is undefined, so this has to end the test instead of only noting
        // the failure.
        ASSERT_FALSE(lines.isEmpty());
        // Only the last line is compared, so lines logged before the verdict do not matter here.
        EXPECT_EQ(lines.back(), c.lastLine);
    }
}

// What changed the note while the model worked is newer than the answer.
TEST(TextServicesStatePolish, keepsWhatChangedWhileTheModelWorked) {
    struct Case {
        const char* name;
        std::function<void(Message&)> meanwhile;
        QString text;
        bool skippedLine = false;
    };
    // Both changes win over the answer, but only the edited text is logged as such; a note moved
    // to the Recycle Bin keeps its raw transcript without that line.
    const Case cases[] = {
        {"text edited", [](Message& note) { note.setText(u"My own words."_s); }, u"My own words."_s, true},
        {"moved to the Recycle Bin", [](Message& note) { note.setIsDeleted(true); }, kRawTranscript},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PolishScene scene(polishNote());
        // The references to the case and the scene hold because the callback runs inside polish(),
        // before either goes out of scope.
        scene.model.whileWorking = [&] { c.meanwhile(scene.note()); };
        LogCapture log;
        scene.polish();
        EXPECT_EQ(scene.note().text(), c.text);
        EXPECT_EQ(scene.saves(), 0);
        // Giving up on the answer must still lower the flag, on the deleted note too; a flag left
        // up would make later polish requests do nothing.
        EXPECT_FALSE(scene.note().isPolishing());
        EXPECT_EQ(polishLines(log).contains(u"[TranscriptPolish] skipped: the text changed while polishing"_s),
                  c.skippedLine);
    }
}

// A raw text of white space only asks nothing; the flag still goes up and
// down, and polishText without a model hands its input back.
TEST(TextServicesStatePolish, blankRawTextAndNoModelLeaveTheTextUnchanged) {
    // The raw text is not empty, so it is stored and chosen over the shown text, yet nothing
    // remains of it after trimming. Polish must not turn to the shown text instead.
    PolishScene scene(polishNote(kRawTranscript, u" \n "_s));
    std::vector<bool> flags;
    // The flag is down both before and after the call, so only the change signal shows that it
    // went up in between.
    QObject::connect(&scene.note(), &Message::fieldChanged, [&](Message::Field field) {
        if (field == Message::Field::isPolishing)
            flags.push_back(scene.note().isPolishing());
    });
    scene.polish();
    EXPECT_TRUE(scene.model.calls.empty());
    EXPECT_EQ(scene.note().text(), kRawTranscript);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(flags, (std::vector<bool> {true, false}));

    scene.model.selected = false;
    // The blanks around the words show that the input comes back untrimmed when no model is
    // selected.
    EXPECT_EQ(runTask(scene.state->textServices().polishText(u" as it was "_s)), u" as it was "_s);
    EXPECT_TRUE(scene.model.calls.empty());
}
