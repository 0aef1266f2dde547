#pragma once

#include "StateHarness.h"
#include "state/VirevidState.h"
#include "library/record/Message.h"
#include "support/LogCapture.h"
#include "support/RunTask.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"
#include "state/recording/RecordingState.h"
#include "state/voicetyping/VoiceTypingState.h"

#include <QCoreApplication>
#include <QDir>

#include <gtest/gtest.h>

#include <memory>

// A state ready to record over the fake recorders, the fake library folders
// in a temporary folder and the fake note index. Transcriptions reach the
// Parakeet run, which ends each note at once: no engine is loaded.
class RecordingScene : public ::testing::Test {
protected:
    // A task started on the test's event loop, driven by the fake clock.
    struct Started {
        explicit Started(QCoro::Task<> task) : driver(runtask_detail::driveVoid(std::move(task), &error, &done)) {}
        bool done = false;
        std::exception_ptr error;
        QCoro::Task<> driver;
    };

    RecordingScene() {
        harness.library.audioDirectories.insert(MessageSourceType::recorded, folder.path() + QStringLiteral("/Recorded"));
        harness.library.audioDirectories.insert(MessageSourceType::fnQuick, folder.path() + QStringLiteral("/Quick"));
        harness.messageIndex.backgroundSaveResult = true;
    }

    void makeState() { setUpState(harness.makeState()); }

    void setUpState(std::unique_ptr<VirevidState> made) {
        state = std::move(made);
        state->setStatusBarController(harness.statusBar.create());
        state->setActiveBackend(QStringLiteral("parakeet"));
        state->setModelLoaded(true);
        state->setCanTranscribe(true);
    }

    static void settle() {
        for (int i = 0; i < 6; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }

    // An ordinary recording, or a dictation of the trigger-key session `fn`.
    // The model reads as loaded again: the engine-less run of the last note
    // failed its load.
    void startOrdinary() {
        state->setModelLoaded(true);
        runTask(state->recording().toggleRecord(false, std::nullopt, std::nullopt, false, false));
        ASSERT_TRUE(spinUntil([&] { return state->isRecording(); }));
    }
    void startDictation(const QUuid& fn) {
        state->setModelLoaded(true);
        state->voiceTyping().fnSessionID = fn;
        runTask(state->recording().toggleRecord(true, fn, std::nullopt, true, false));
        ASSERT_TRUE(spinUntil([&] { return state->isRecording(); }));
    }
    void stop(bool ownerStop = false, std::optional<QUuid> fn = std::nullopt) {
        runTask(state->recording().toggleRecord(false, fn, std::nullopt, false, ownerStop));
    }

    std::shared_ptr<Message> onlyNote() const {
        return state->messages().size() == 1 ? state->messages().front() : nullptr;
    }
    QString lastStatus() const {
        return harness.statusBar.lastStatusText();
    }

    TempDir folder;
    LogCapture log;
    StateHarness harness;
    std::unique_ptr<VirevidState> state;
};
