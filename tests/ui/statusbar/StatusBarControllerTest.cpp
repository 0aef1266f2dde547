#include "ui/statusbar/StatusBarController.h"

#include "fakes/core/FakeClock.h"
#include "fakes/platform/hotkeys/FakeGlobalHotKeys.h"
#include "models/ModelLoadDiagnosticPhase.h"
#include "state/StateHarness.h"
#include "state/VirevidState.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "ui/statusbar/StatusBarHotKeys.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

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
        controller = std::make_unique<StatusBarController>(StatusBarController::Services{
            .state = *state,
            .timers = clock,
            .hotKeys = hotKeys,
            .hasAccessibilityPermission = [this] { return granted; },
            .toggleRecording = [this](bool grant) { toggles.push_back(grant); },
            .copyLastTranscription = [this](const QString& trigger) { copies.append(trigger); },
        });
    }
    // What was queued to the GUI thread runs.
    static void settle() {
        for (int turn = 0; turn < 3; ++turn)
            QCoreApplication::processEvents();
    }
    QString text() const { return controller->statusText(); }

    StateHarness harness;
    std::unique_ptr<VirevidState> state;
    FakeClock clock;
    FakeGlobalHotKeys hotKeys;
    bool granted = false;
    std::vector<bool> toggles;
    QStringList copies;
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

    h.state->setHasRecordedAudio(true);
    h.state->setRecording(false);
    EXPECT_EQ(h.text(), u"Processing"_s) << "the recorded audio is on its way";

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
    EXPECT_EQ(h.copies, QStringList{u"shortcut"_s});

    h.controller->setToggleRecordingHotKeyEnabled(true);
    h.granted = true;
    ASSERT_TRUE(h.hotKeys.press(29, 0x100));
    h.settle();
    EXPECT_EQ(h.toggles, std::vector<bool>{true});
}
