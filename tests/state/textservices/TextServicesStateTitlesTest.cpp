/*
 * Runs automatic title generation through the state and checks the note's title, its flag, the
 * index saves and the log. A scene holds one note that qualifies for a title, and each test
 * changes one condition, the model's answer or what happens while the model works. With the
 * scripted model the whole path from precondition to save is over when generate() returns, unless
 * the save is held back. The last test, built only when the model generator is available, takes
 * the same path over the real service, where the answer comes later and has to be waited for.
 */
#include "state/textservices/TextServicesState.h"

#include "library/record/Message.h"
#include "llm/LLMServiceError.h"
#include "state/VirevidState.h"
#include "state/derived/GeneratedTitle.h"

#include "state/StateHarness.h"
#include "ScriptedLanguageModel.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "support/SpinUntil.h"

#ifdef MURMUR_HAVE_LLM_MODEL_GEN
#include "llm-model-gen/LlmModelFiles.h"
#include "llm/ApplicationActivity.h"
#include "llm/LLMService.h"
#include "llm/models/LLMModelFixture.h"
#include "state/textservices/LLMServiceCompletion.h"
#endif

#include <gtest/gtest.h>

#include <QDir>

#include <functional>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// 65 characters repeated 20 times make 1300, long enough for a plain recording to qualify for a
// title, unlike the 20 characters of "Buy milk. Call Anna." below.
const QString kLongText = u"We went through the plan for the next quarter and who does what. "_s.repeated(20);

// The defaults give a note that passes every precondition, so a test names only what it wants to
// be different. The note starts without a title.
std::shared_ptr<Message> titleNote(MessageSourceType source = MessageSourceType::recorded,
                                   std::optional<QString> originalFilename = std::nullopt,
                                   const QString& text = kLongText) {
    auto note = std::make_shared<Message>(QUuid::createUuid(), u"2026-01-05 10:00"_s, 1'767'607'200.0, source,
                                          std::move(originalFilename));
    note->setText(text);
    return note;
}

// Collects the gate's refusals, logged under DerivedWork, together with the title's own lines.
QStringList titleLines(const LogCapture& log) {
    return log.linesContainingAny({u"[AutoTitle]"_s, u"[DerivedWork]"_s});
}

// The state is made from the harness, so the harness comes first and is destroyed last. The
// constructor also turns the setting on, without which no request would reach the model. The state
// points at the model member, so a scene must not be moved.
struct TitleScene {
    StateHarness harness;
    std::unique_ptr<VirevidState> state = harness.makeState();
    ScriptedLanguageModel model;

    explicit TitleScene(std::shared_ptr<Message> note) {
        setLibrary(*state, {std::move(note)});
        state->setAutoGenerateTitleEnabled(true);
        state->textServices().languageModel = &model;
        // The title's save is awaited; it answers at once unless a test holds it.
        harness.messageIndex.backgroundSaveResult = true;
    }
    Message& note() { return *state->messages().front(); }
    void generate() { state->textServices().generateAutoTitleIfEnabled(note().id()); }
    // Any blocking save fails the test that asks for the count; the value returned covers
    // background saves only.
    qsizetype saves() const {
        EXPECT_TRUE(harness.messageIndex.blockingSaves.empty()) << "a title never blocks the window";
        return harness.messageIndex.backgroundSaves.size();
    }
};

} // namespace

// Every failed precondition ends the request silently, except the gate,
// which tells why the transcript is not committed.
TEST(TextServicesStateTitles, asksNothingWhenAPreconditionFails) {
    struct Case {
        const char* name;
        std::function<void(TitleScene&)> arrange;
        bool gateLine = false;
    };
    // Each entry spoils one condition of a note that otherwise qualifies. The last one sets only
    // the mark for a manual edit and no title, so the mark alone is enough to refuse.
    const Case cases[] = {
        {"setting off", [](TitleScene& s) { s.state->setAutoGenerateTitleEnabled(false); }},
        {"no model selected", [](TitleScene& s) { s.model.selected = false; }},
        {"no language model at all", [](TitleScene& s) { s.state->textServices().languageModel = nullptr; }},
        {"in the Recycle Bin", [](TitleScene& s) { s.note().setIsDeleted(true); }},
        {"no speech",
         [](TitleScene& s) { s.note().setTranscriptionStatus(MessageTranscriptionStatus::noSpeech); }, true},
        {"short dictation", [](TitleScene& s) { s.note().setText(u"Buy milk. Call Anna."_s); }},
        {"title edited by hand", [](TitleScene& s) { s.note().setTitleWasManuallyEdited(true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TitleScene scene(titleNote());
        c.arrange(scene);
        // Capturing starts after the arrangement, so that changing the note or the settings cannot
        // add lines to the ones compared.
        LogCapture log;
        scene.generate();
        EXPECT_TRUE(scene.model.calls.empty());
        EXPECT_FALSE(scene.note().isGeneratingTitle());
        EXPECT_EQ(scene.note().title(), std::nullopt);
        // The gate writes the id in upper case and without braces, while QUuid gives lower case,
        // so it is converted before the comparison.
        const QString id = scene.note().id().toString(QUuid::WithoutBraces).toUpper();
        const QStringList expected = c.gateLine
                                         ? QStringList {u"[DerivedWork] auto_title skipped: message "_s + id +
                                                        u" ended no_speech"_s}
                                         : QStringList {};
        // The whole list is compared, so the silent cases fail on any line at all, and the gate
        // case on a second one.
        EXPECT_EQ(titleLines(log), expected);
    }
}

// An imported file keeps its file name as its title only while the user asks
// for that; a short meeting note qualifies whatever its length.
TEST(TextServicesStateTitles, importedFileNameAndMeetingsDecideOverTheTitle) {
    {
        // The note has text enough for a title, so the setting for file names is the only thing
        // that stops the request.
        TitleScene scene(titleNote(MessageSourceType::imported, u"Board meeting.m4a"_s));
        scene.state->setUseSourceFilenameForImportedFiles(true);
        scene.generate();
        EXPECT_TRUE(scene.model.calls.empty());
    }
    {
        // The same note with the setting off goes to the model, and the scripted default answer
        // becomes its title.
        TitleScene scene(titleNote(MessageSourceType::imported, u"Board meeting.m4a"_s));
        scene.state->setUseSourceFilenameForImportedFiles(false);
        scene.generate();
        EXPECT_EQ(scene.model.calls.size(), 1u);
        EXPECT_EQ(scene.note().title(), u"Quarterly planning"_s);
    }
    {
        // Six characters would be too little for a dictation. The note is a meeting by its source
        // and by its session id, and the request goes through.
        TitleScene scene(titleNote(MessageSourceType::meeting, std::nullopt, u"Short."_s));
        scene.note().setMeetingSessionID(QUuid::createUuid());
        scene.generate();
        EXPECT_EQ(scene.model.calls.size(), 1u);
    }
}

// The model sees the excerpt in the title prompt with the title's limit and
// time-out; the sanitised answer is saved and the flag is up only meanwhile.
TEST(TextServicesStateTitles, savesTheSanitizedTitleAndClearsTheFlag) {
    TitleScene scene(titleNote());
    // The expected title loses four things: the "Title: " label, the curly quotes, the full stop
    // inside them and the second line.
    scene.model.answer = u"Title: \u201CQuarterly planning review.\u201D\nSecond line"_s;
    bool flagWhileWorking = false;
    // Sampled during the call, because the flag is down again once generate() returns.
    scene.model.whileWorking = [&] { flagWhileWorking = scene.note().isGeneratingTitle(); };
    LogCapture log;
    scene.generate();

    ASSERT_EQ(scene.model.calls.size(), 1u);
    // The expected prompt is built with the same excerpt and prompt functions, so this checks that
    // they are applied in that order to the note's text, not what they produce.
    EXPECT_EQ(scene.model.calls[0].prompt, titlePrompt(titleExcerpt(kLongText)));
    EXPECT_EQ(scene.model.calls[0].maxTokens, 30);
    EXPECT_EQ(scene.model.calls[0].timeoutSeconds, 15.0);
    EXPECT_TRUE(flagWhileWorking);
    EXPECT_FALSE(scene.note().isGeneratingTitle());
    EXPECT_EQ(scene.note().title(), u"Quarterly planning review"_s);
    // A generated title must not count as a manual edit, since that mark would block later
    // requests for this note.
    EXPECT_FALSE(scene.note().titleWasManuallyEdited());
    EXPECT_EQ(scene.saves(), 1);
    // Compared with the judging function's own lines: they must all be logged, with nothing added.
    EXPECT_EQ(titleLines(log), judgeGeneratedTitle(scene.model.answer).logLines);
}

// The note is marked as getting its title until the index holds it; a
// state gone before the answer is left alone.
TEST(TextServicesStateTitles, theFlagStaysUntilTheTitlesSaveAnswers) {
    TitleScene scene(titleNote());
    // Takes back the immediate answer set by the scene, so the save stays open until the test
    // completes it.
    scene.harness.messageIndex.backgroundSaveResult.reset();
    scene.model.answer = u"Quarterly planning review"_s;
    scene.generate();
    // The title is shown before the index has confirmed it; only the flag waits for the save.
    EXPECT_EQ(scene.note().title(), u"Quarterly planning review"_s);
    EXPECT_TRUE(scene.note().isGeneratingTitle());
    ASSERT_EQ(scene.harness.messageIndex.waitingBackgroundSaves(), 1);
    ASSERT_TRUE(scene.harness.messageIndex.completeBackgroundSave(true));
    EXPECT_FALSE(scene.note().isGeneratingTitle());

    TitleScene gone(titleNote());
    gone.harness.messageIndex.backgroundSaveResult.reset();
    gone.model.answer = u"Quarterly planning review"_s;
    gone.generate();
    // Destroys the state while its title request still waits for the save. The harness stays, so
    // the save can be answered afterwards, and the resumed work must notice that its state is
    // gone.
    gone.state.reset();
    EXPECT_TRUE(gone.harness.messageIndex.completeBackgroundSave(true));
}

// Empty and overlong titles change nothing but the log; 80 characters fit.
TEST(TextServicesStateTitles, appliesOnlyTitlesOfOneToEightyCharacters) {
    struct Case {
        QString answer;
        std::optional<QString> title;
        QString lastLine;
    };
    // The first answer opens a think block that never ends, so all of it is dropped and the length
    // is 0. The next two stand on either side of the limit: 81 characters are refused with their
    // length in the log, 80 are taken whole. An empty last line means that the log is not checked.
    const Case cases[] = {
        {u"<think>which language is this"_s, std::nullopt, u"[AutoTitle] rejected: empty=true, len=0"_s},
        {QString(81, u'x'), std::nullopt, u"[AutoTitle] rejected: empty=false, len=81"_s},
        {QString(80, u'x'), QString(80, u'x'), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer.toStdString());
        TitleScene scene(titleNote());
        scene.model.answer = c.answer;
        LogCapture log;
        scene.generate();
        EXPECT_EQ(scene.note().title(), c.title);
        // A refused title must not cause a save either, so the count follows from whether a title
        // is expected.
        EXPECT_EQ(scene.saves(), c.title ? 1 : 0);
        EXPECT_FALSE(scene.note().isGeneratingTitle());
        if (!c.lastLine.isEmpty()) {
            // Ends the test when nothing was logged, because back() needs at least one line.
            ASSERT_FALSE(titleLines(log).isEmpty());
            EXPECT_EQ(titleLines(log).back(), c.lastLine);
        }
    }
}

// What the user does while the model writes wins over the generated title.
TEST(TextServicesStateTitles, keepsWhatChangedWhileTheModelWorked) {
    struct Case {
        const char* name;
        std::function<void(Message&, VirevidState&)> meanwhile;
        std::optional<QString> title;
        bool renamedLine = false;
    };
    // A rename with the manual mark is respected without a log line. A title that differs from the
    // one at the start but has no mark is respected too, and is logged. In the other two cases the
    // note itself has no new title; its deletion or the changed setting makes the answer unwanted.
    const Case cases[] = {
        {"renamed by hand",
         [](Message& note, VirevidState&) {
             note.setTitle(u"My own"_s);
             note.setTitleWasManuallyEdited(true);
         },
         u"My own"_s},
        {"title changed without the mark", [](Message& note, VirevidState&) { note.setTitle(u"Other"_s); },
         u"Other"_s, true},
        {"moved to the Recycle Bin", [](Message& note, VirevidState&) { note.setIsDeleted(true); }, std::nullopt},
        {"file name asked for", [](Message&, VirevidState& state) { state.setUseSourceFilenameForImportedFiles(true); },
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The note is imported and has a file name, because the last case depends on both: the
        // setting has no bearing on a plain recording.
        TitleScene scene(titleNote(MessageSourceType::imported, u"Board meeting.m4a"_s));
        scene.model.whileWorking = [&] { c.meanwhile(scene.note(), *scene.state); };
        LogCapture log;
        scene.generate();
        // Shows that the request got as far as the model. Without it, a request refused at the
        // start would also satisfy the checks below.
        ASSERT_EQ(scene.model.calls.size(), 1u);
        EXPECT_EQ(scene.note().title(), c.title);
        // The callbacks change the note directly and save nothing, so a save counted here could
        // only come from the generated title.
        EXPECT_EQ(scene.saves(), 0);
        EXPECT_FALSE(scene.note().isGeneratingTitle());
        EXPECT_EQ(titleLines(log).contains(titleRenamedMeanwhileLine()), c.renamedLine);
    }
}

// A completion that fails or runs out of time leaves the title and tells why.
TEST(TextServicesStateTitles, failedCompletionKeepsTheTitleAndClearsTheFlag) {
    // One error comes from running out of time and one from loading the model; both must end the
    // same way.
    for (const LLMServiceError& error : {LLMServiceError::generationTimeout(), LLMServiceError::loadFailed(u"bad"_s)}) {
        SCOPED_TRACE(error.code().toStdString());
        TitleScene scene(titleNote());
        // A title without the manual mark does not stop a new request, so the model is still asked
        // and the old title is at stake when it fails.
        scene.note().setTitle(u"Before"_s);
        scene.model.failure = error;
        LogCapture log;
        scene.generate();
        EXPECT_EQ(scene.note().title(), u"Before"_s);
        EXPECT_FALSE(scene.note().isGeneratingTitle());
        EXPECT_EQ(scene.saves(), 0);
        // The reason shown to the user is also what the log gives, as the only line.
        EXPECT_EQ(titleLines(log), QStringList {titleCompletionFailedLine(error.userText())});
    }
}

// The flag is cleared on the note in the Recycle Bin too, and an unknown id
// changes nothing.
TEST(TextServicesStateTitles, clearMessageFlagReachesNotesInTheRecycleBin) {
    TitleScene scene(titleNote());
    // Both flags go up on a deleted note, so each step below can show that one flag is cleared and
    // the other left alone.
    scene.note().setIsDeleted(true);
    scene.note().setIsGeneratingTitle(true);
    scene.note().setIsPolishing(true);
    // A fresh random id matches no note, so the call must return without touching the one that is
    // there.
    scene.state->textServices().clearMessageFlag(QUuid::createUuid(), TextServicesState::MessageFlag::isPolishing);
    EXPECT_TRUE(scene.note().isPolishing());
    scene.state->textServices().clearMessageFlag(scene.note().id(), TextServicesState::MessageFlag::isPolishing);
    EXPECT_FALSE(scene.note().isPolishing());
    EXPECT_TRUE(scene.note().isGeneratingTitle());
    scene.state->textServices().clearMessageFlag(scene.note().id(),
                                                 TextServicesState::MessageFlag::isGeneratingTitle);
    EXPECT_FALSE(scene.note().isGeneratingTitle());
}

#ifdef MURMUR_HAVE_LLM_MODEL_GEN
namespace {
// Adds nothing to its base; the service just needs an activity object to be built with.
class TitleApplicationActivity final : public ApplicationActivity {};
} // namespace

// Over the real service and library: a generated model that answers the
// letter "a" at every step gives a long note a saved title of one line.
TEST(TextServicesStateTitles, longNoteGetsASavedOneLineTitleFromTheRealModel) {
    LLMModelManagerGround ground;
    LlmModelShape shape = LlmModelShape::tiny();
    shape.zero_final_norm = true;
    // The last check of this test depends on this token: the title has to start with it.
    shape.first_token = "a";
    // The folder has to exist before the model file can be written into it.
    QDir().mkpath(ground.llmFolder());
    const QString id = LLMModelCatalogue::kGemma4E4BID.toString();
    // The file is named after the catalogue id, and the size returned here goes into the catalogue
    // entry below, so that entry and file agree.
    const auto size = writeLlmModel((ground.llmFolder() + u'/' + id + u".gguf"_s).toStdString(), shape, 20261231);
    LLMModelManager models(ground.services(
        LLMModelManagerGround::catalogueOf({LLMModelManagerGround::modelOfSize(static_cast<qint64>(size), id)})));
    const std::optional<LLMModel> model = models.findModel(id);
    // The optional is dereferenced in the next statement, so a model that is not found has to end
    // the test here.
    ASSERT_TRUE(model);
    models.selectModel(*model);
    TitleApplicationActivity activity;
    LibLlama::Options twoThreads;
    twoThreads.activeProcessorCount = 2;
    LLMService service(
        LLMService::Services {models, ground.clock, ground.clock, activity, llamaBridgeFunctions(), twoThreads});
    // Adapts the service to the interface the state asks for. It is declared before the state that
    // will point to it, so it outlives that state when the test ends.
    LLMServiceCompletion completion(service, models);

    StateHarness harness;
    auto state = harness.makeState();
    // Three times the usual text, 3900 characters, so the excerpt and the prompt are made from a
    // really long note.
    setLibrary(*state, {titleNote(MessageSourceType::recorded, std::nullopt, kLongText.repeated(3))});
    state->setAutoGenerateTitleEnabled(true);
    state->textServices().languageModel = &completion;
    harness.messageIndex.backgroundSaveResult = true;
    Message& note = *state->messages().front();
    state->textServices().generateAutoTitleIfEnabled(note.id());
    // Unlike the scripted model, the real service has not answered when the call returns, so the
    // flag is still up.
    EXPECT_TRUE(note.isGeneratingTitle());
    // The flag is the last thing to change, after the title is set and its save has answered, so
    // waiting for it covers the whole request.
    ASSERT_TRUE(spinUntil([&] { return !note.isGeneratingTitle(); }));

    ASSERT_TRUE(note.title().has_value());
    EXPECT_FALSE(note.title()->isEmpty());
    // These checks give bounds instead of one exact title, so they hold for any number of repeated
    // letters the limits let through.
    EXPECT_LE(note.title()->size(), 80);
    EXPECT_FALSE(note.title()->contains(u'\n'));
    EXPECT_TRUE(note.title()->startsWith(u'a'));
    EXPECT_EQ(harness.messageIndex.backgroundSaves.size(), 1);
    // Waits until the model is unloaded, while the service, the manager and the folder with the
    // file still exist.
    runTask(service.unload());
}
#endif
