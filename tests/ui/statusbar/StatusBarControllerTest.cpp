/*
 * Runs the status bar controller against a fake clock, fake hot keys and a fake status item, and
 * checks its text, its keys, its item and the feedback after a copy. Changes of the app state show
 * in the text at once, while updateStatusText() queues its text for the GUI thread. Keys and item
 * are set up on the first turn after construction. Tests therefore call settle() for queued work
 * and advance the clock for timed work.
 */
#include "ui/statusbar/StatusBarController.h"

#include "fakes/core/FakeClock.h"
#include "fakes/platform/FakeStatusItem.h"
#include "fakes/platform/hotkeys/FakeGlobalHotKeys.h"
#include "models/ModelLoadDiagnosticPhase.h"
#include "state/StateHarness.h"
#include "library/record/Message.h"
#include "state/VirevidState.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "ui/statusbar/StatusBarHotKeys.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// With `make` false no controller exists until create() is called, so a test can first change the
// state, swap the item or start a log capture.
struct ControllerHarness {
    // `seed` writes the settings the state reads when it is made.
    explicit ControllerHarness(bool make = true, std::function<void(FakeSettingsStore&)> seed = {}) {
        if (seed)
            seed(harness.settings);
        state = harness.makeState();
        if (make)
            create();
    }
    void create() {
        // The permission callback reads `granted` when it is called, so a test may flip it later.
        // The item goes in as a raw pointer that the harness keeps owning, so replace `item`
        // before this call and not after it.
        controller = std::make_unique<StatusBarController>(StatusBarController::Services{
            .state = *state,
            .timers = clock,
            .hotKeys = hotKeys,
            .hasAccessibilityPermission = [this] { return granted; },
            .toggleDictation = [this] { ++dictations; },
            .item = item.get(),
            .beep = [this] { ++beeps; },
        });
    }
    // What was queued to the GUI thread runs.
    static void settle() {
        // Several passes, so that an event posted while one pass runs still gets its chance in a
        // later one.
        for (int turn = 0; turn < 3; ++turn)
            QCoreApplication::processEvents();
    }
    QString text() const { return controller->statusText(); }

    StateHarness harness;
    std::unique_ptr<VirevidState> state;
    FakeClock clock;
    FakeGlobalHotKeys hotKeys;
    bool granted = false;
    int dictations = 0;
    int beeps = 0;
    std::unique_ptr<FakeStatusItem> item = std::make_unique<FakeStatusItem>();
    // Declared last and so destroyed first, while the state, clock, keys and item it was given
    // still exist.
    std::unique_ptr<StatusBarController> controller;
};

} // namespace

// The first text is the model's status; "Ready" once it loaded.
TEST(StatusBarController, startsWithTheModelStatus) {
    ControllerHarness h(false);
    h.state->setModelFirstTimeLoad(true);
    LogCapture log;
    h.create();
    EXPECT_TRUE(log.contains(u"StatusBarController: Initializing with VirevidState"_s));
    EXPECT_EQ(h.text(), u"Loading model...(first time will take 20s-1min)"_s);
    h.state->setModelFirstTimeLoad(false);
    h.controller->refreshModelStatus();
    EXPECT_EQ(h.text(), u"Loading model..."_s);
    // No settle() is needed here: the text follows the state within the setter's call.
    h.state->setModelLoaded(true);
    EXPECT_TRUE(h.controller->isModelLoaded());
    EXPECT_EQ(h.text(), u"Ready"_s);
}

// A text never changes at once; the copied text goes back to "Not
// Recording" 2 s later unless something else came meanwhile, and only the
// exact text does.
TEST(StatusBarController, theCopiedTextRevertsAfterTwoSecondsUnlessReplaced) {
    struct Case {
        QString first;
        std::optional<QString> second;
        QString after;
    };
    // The second case puts "Recording" in at 1 s, and the pending revert must leave it alone at 2
    // s. The third differs in one lower-case letter, which is enough for it to stay.
    const Case cases[] = {
        {u"Transcription copied to clipboard"_s, std::nullopt, u"Not Recording"_s},
        {u"Transcription copied to clipboard"_s, u"Recording"_s, u"Recording"_s},
        {u"transcription copied to clipboard"_s, std::nullopt, u"transcription copied to clipboard"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first.toStdString());
        ControllerHarness h;
        h.controller->updateStatusText(c.first);
        EXPECT_NE(h.text(), c.first) << "queued, not set at once";
        h.settle();
        EXPECT_EQ(h.text(), c.first);
        h.clock.advance(1.0);
        if (c.second) {
            h.controller->updateStatusText(*c.second);
            h.settle();
        }
        // The checks sit on both sides of the limit: 1.0 + 0.99 = 1.99 s still shows the text, and
        // another 0.02 makes 2.01 s, when the revert is due.
        h.clock.advance(0.99);
        h.settle();
        EXPECT_EQ(h.text(), c.second.value_or(c.first)) << "not before the 2 s";
        h.clock.advance(0.02);
        h.settle();
        EXPECT_EQ(h.text(), c.after);
    }
}

// Two texts from one worker thread arrive in their order.
TEST(StatusBarController, textsFromAnotherThreadKeepTheirOrder) {
    ControllerHarness h;
    // The main thread is blocked in wait() while the worker posts, so both texts are still queued
    // when settle() runs. The last one posted must be the one that remains; a swapped order would
    // leave "Transcribing...".
    std::unique_ptr<QThread> worker(QThread::create([&h] {
        h.controller->updateStatusText(u"Transcribing..."_s);
        h.controller->updateStatusText(u"Processing audio..."_s);
    }));
    worker->start();
    ASSERT_TRUE(worker->wait(QDeadlineTimer(60'000)));
    h.settle();
    EXPECT_EQ(h.text(), u"Processing audio..."_s);
}

// The load's error and its slow phases win over "Ready" while nothing
// records; a recording keeps its own text.
TEST(StatusBarController, theStatusFollowsTheLoadButNotDuringARecording) {
    ControllerHarness h;
    h.state->setModelLoadError(u"Model file missing"_s);
    EXPECT_EQ(h.text(), u"Model file missing"_s);
    h.state->setModelLoadError(std::nullopt);
    h.state->setModelLoaded(true);
    EXPECT_EQ(h.text(), u"Ready"_s);

    h.state->setModelLoaded(false);
    // The model must count as not loaded here, or "Ready" could stand in for the phase text. The
    // plain loading phase is tested together with the taking-long flag.
    h.state->setModelLoadDiagnosticPhase(ModelLoadDiagnosticPhase::firstOptimization);
    EXPECT_EQ(h.text(), modelLoadDiagnosticPhaseLoadingText(ModelLoadDiagnosticPhase::firstOptimization));
    h.state->setModelLoadDiagnosticPhase(ModelLoadDiagnosticPhase::loading);
    h.state->setModelLoadTakingLong(true);
    EXPECT_EQ(h.text(), modelLoadDiagnosticPhaseLoadingText(ModelLoadDiagnosticPhase::loading));
    h.state->setModelLoadTakingLong(false);
    h.state->setModelLoaded(true);

    h.state->setRecording(true);
    EXPECT_TRUE(h.controller->isRecording());
    EXPECT_EQ(h.text(), u"Recording"_s);
    h.state->setModelLoadError(u"Model file missing"_s);
    EXPECT_EQ(h.text(), u"Recording"_s) << "the error waits for the recording's end";

    // Recorded audio still waiting when the recording stops gives "Processing" instead of the
    // model's status, although an error is set.
    h.state->setHasRecordedAudio(true);
    h.state->setRecording(false);
    EXPECT_EQ(h.text(), u"Processing"_s) << "the recorded audio is on its way";

    // The same stop without audio brings the status back. The model is loaded and the error is
    // still set, so this also shows that the error wins over "Ready".
    h.state->setHasRecordedAudio(false);
    h.state->setRecording(true);
    h.state->setRecording(false);
    EXPECT_EQ(h.text(), u"Model file missing"_s) << "nothing pending and a model loaded: the status comes back";
}

// The keys come on the first turn: the toggle key only with the switch on,
// the copy key whenever a copy shortcut is stored; presses reach the
// actions.
TEST(StatusBarController, registersTheKeysOnItsFirstTurn) {
    ControllerHarness h(false, [](FakeSettingsStore& settings) {
        settings.seed(u"copyLastTranscriptionShortcut"_s, QVariantMap{{u"keyCode"_s, 8}, {u"modifierFlags"_s, 0x300}});
    });
    // Switched off before the controller exists, so the first turn finds a stored copy shortcut
    // but no permission to register the toggle key.
    h.state->setKeyboardShortcutsEnabled(false);
    LogCapture log;
    h.create();
    EXPECT_EQ(h.hotKeys.registeredCount(), 0u) << "not before the first turn";
    h.settle();
    EXPECT_TRUE(log.contains(u"StatusBarController: Setting up status bar async"_s));
    EXPECT_FALSE(h.controller->hotKeys().isToggleRegistered());
    ASSERT_TRUE(h.controller->hotKeys().isCopyRegistered());
    ASSERT_TRUE(h.hotKeys.press(8, 0x300));
    h.settle();
    EXPECT_EQ(h.beeps, 1) << "a copy by key with nothing to copy beeps";

    // Takes effect at once: the press below finds the key registered before any settle(). The
    // dictation itself is counted after settle().
    h.controller->setToggleRecordingHotKeyEnabled(true);
    h.granted = true;
    ASSERT_TRUE(h.hotKeys.press(29, 0x100));
    h.settle();
    EXPECT_EQ(h.dictations, 1) << "with the grant the toggle key dictates";
}

namespace {

// Replaces the whole message list, so this note is the one a copy of the last transcription finds.
void putNote(VirevidState& state, const QString& text) {
    auto note = std::make_shared<Message>(QUuid::createUuid(), u"2026-12-17 10:00"_s, 1.0, MessageSourceType::recorded,
                                          std::nullopt);
    note->setText(text);
    state.setMessages({note});
}

} // namespace

// The item comes once, on the first turn, with the app mark and the tool
// tip; a desktop without an item gets the error line and the menu anyway.
TEST(StatusBarController, createsTheItemOnceWithTheAppMark) {
    for (const bool available : {true, false}) {
        SCOPED_TRACE(available ? "a desktop with a tray" : "no tray");
        ControllerHarness h(false);
        h.item = std::make_unique<FakeStatusItem>(available);
        LogCapture log;
        h.create();
        h.settle();
        const QString button = available ? u"StatusBarController: Setting up status bar button with the app mark"_s
                                         : u"StatusBarController: ERROR - Could not get status bar button"_s;
        EXPECT_TRUE(log.contains(button));
        EXPECT_TRUE(log.contains(u"StatusBarController: Status bar setup completed"_s));
        EXPECT_EQ(h.item->imageNames(), QStringList{u"murmurscribe.waveform"_s});
        EXPECT_FALSE(h.item->image().isNull()) << "the mark's glyph draws";
        EXPECT_EQ(h.item->toolTip(), u"Murmurscribe"_s);
        EXPECT_EQ(h.item->menuSets(), 1);

        // A repeated call must not build a second item. The log count covers the first turn and
        // this call together, so it stays at 1.
        h.controller->createStatusItem();
        EXPECT_EQ(log.count(u"StatusBarController: Creating status bar item"_s), 1) << "once";
    }
}

// A copy by key: the floating recorder's done state confirms it when the
// panel was hidden; otherwise the item shows the check mark until 1.2 s
// after the last copy. A copy from the menu says nothing more.
TEST(StatusBarController, aCopyByKeyIsConfirmedByThePanelOrTheCheckMark) {
    ControllerHarness h;
    h.settle();
    putNote(*h.state, u"the newest words"_s);

    // The fake panel answers that it showed its done state, so the item keeps its single image.
    // With false, below, the check mark has to take over.
    h.harness.floatingRecorder.doneIfHiddenShows = true;
    h.controller->copyLastTranscription(u"shortcut"_s);
    EXPECT_EQ(h.harness.pasteboard.string(), u"the newest words"_s);
    EXPECT_EQ(h.harness.floatingRecorder.doneIfHiddenRequests, 1);
    EXPECT_EQ(h.item->imageNames().size(), 1) << "the panel's done state is the confirmation";

    h.harness.floatingRecorder.doneIfHiddenShows = false;
    h.controller->copyLastTranscription(u"shortcut"_s);
    EXPECT_EQ(h.item->image().name, u"checkmark.circle"_s);
    EXPECT_EQ(h.item->toolTip(), u"Copied"_s);
    // The copies come at 0 s and 1.0 s. At 2.0 s the mark still stands, though the first copy's
    // time ended at 1.2 s; the second's ends at 2.2 s, so at 2.3 s the app mark is back.
    h.clock.advance(1.0);
    h.controller->copyLastTranscription(u"shortcut"_s);
    h.clock.advance(1.0);
    EXPECT_EQ(h.item->image().name, u"checkmark.circle"_s) << "1.2 s after the last copy, not the first";
    h.clock.advance(0.3);
    EXPECT_EQ(h.item->image().name, u"murmurscribe.waveform"_s);
    EXPECT_EQ(h.item->toolTip(), u"Murmurscribe"_s);

    // Comparing the length of the image history also catches a check mark that came and went. The
    // panel was asked by the three shortcut copies and not by this one.
    const int images = h.item->imageNames().size();
    h.controller->copyLastTranscription(u"menu"_s);
    EXPECT_EQ(h.item->imageNames().size(), images);
    EXPECT_EQ(h.harness.floatingRecorder.doneIfHiddenRequests, 3);
    EXPECT_EQ(h.beeps, 0);
}

// Nothing to copy, or a write that failed: the beep and no check mark.
TEST(StatusBarController, aCopyThatFindsNothingOrFailsBeeps) {
    ControllerHarness h;
    h.settle();
    h.controller->copyLastTranscription(u"shortcut"_s);
    EXPECT_EQ(h.beeps, 1);
    putNote(*h.state, u"words"_s);
    // Now there is a note to copy, so the second beep can come only from the failed write.
    h.harness.pasteboard.failNextWrite = true;
    h.controller->copyLastTranscription(u"shortcut"_s);
    EXPECT_EQ(h.beeps, 2);
    EXPECT_EQ(h.item->imageNames(), QStringList{u"murmurscribe.waveform"_s});
}

// Without a tray the missing check mark must not stop the copy: the text reaches the pasteboard,
// and the log says why no feedback was shown.
TEST(StatusBarController, theCheckMarkIsSkippedWithoutAnItem) {
    ControllerHarness h(false);
    h.item = std::make_unique<FakeStatusItem>(false);
    h.create();
    h.settle();
    putNote(*h.state, u"words"_s);
    LogCapture log;
    h.controller->copyLastTranscription(u"shortcut"_s);
    EXPECT_TRUE(log.contains(u"[CopyLastTranscription] feedback skipped: status item unavailable"_s));
    EXPECT_EQ(h.harness.pasteboard.string(), u"words"_s) << "the copy itself happened";
}
