// The automatic reload of a library that reappears does not replace the
// note list under a note being recorded or transcribed: it waits for both.
#include "state/StateHarness.h"
#include "state/library/LibraryState.h"
#include "state/recording/RecordingState.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// A library that was missing at start and can be found again now.
struct ReturningLibrary {
    TempDir folder;
    StateHarness harness;
    std::unique_ptr<VirevidState> state;

    ReturningLibrary() {
        QFile index(folder.file(u"messages.json"_s));
        EXPECT_TRUE(index.open(QIODevice::WriteOnly) && index.write("[]") == 2);
        index.close();
        harness.library.requiresReload = true;
        harness.library.folderUnreachable = false;
        harness.library.baseDirectory = folder.path();
        state = harness.makeState();
        state->completeInitialization();
        harness.library.clearCalls();
    }
    int reloads() const { return harness.library.count(u"library.reloadMessagesFromStorage"_s); }
    void mounted() {
        state->handleLibraryMayHaveReappeared(VirevidState::LibraryReappearance::volumeMounted);
        runPostedWork();
    }
};

struct Busy {
    const char* name;
    std::function<void(VirevidState&, bool)> set;
};

const Busy kBusyStates[] = {
    {"recording", [](VirevidState& s, bool on) { s.setRecording(on); }},
    {"saving a stopped recording",
     [](VirevidState& s, bool on) {
         s.recording().recordingStopInProgress = on;
         if (!on)
             Q_EMIT s.recordingStopFinished();
     }},
    {"transcribing", [](VirevidState& s, bool on) { s.setTranscribing(on); }},
};

} // namespace

TEST(VirevidStateLibraryReload, theAutomaticReloadWaitsUntilNoNoteIsBeingWritten) {
    for (const Busy& busy : kBusyStates) {
        SCOPED_TRACE(busy.name);
        ReturningLibrary library;
        LogCapture log;
        busy.set(*library.state, true);
        library.mounted();
        EXPECT_EQ(library.reloads(), 0);
        EXPECT_EQ(log.countStartingWith(u"[Storage] library reachable again — the reload waits"_s), 1);

        busy.set(*library.state, false);
        runPostedWork();
        EXPECT_EQ(library.reloads(), 1);
        EXPECT_FALSE(library.state->library().libraryReloadWaitingForIdle.has_value());
    }
}

// A transcription that starts as the recording ends keeps the reload waiting
// until it ends too; the reload then runs once.
TEST(VirevidStateLibraryReload, theWaitingReloadRunsOnceAfterTheLastWriterEnds) {
    ReturningLibrary library;
    library.state->setRecording(true);
    library.mounted();
    library.mounted();
    library.state->setTranscribing(true);
    library.state->setRecording(false);
    runPostedWork();
    EXPECT_EQ(library.reloads(), 0);

    library.state->setTranscribing(false);
    runPostedWork();
    EXPECT_EQ(library.reloads(), 1);
    library.state->setRecording(true);
    library.state->setRecording(false);
    runPostedWork();
    EXPECT_EQ(library.reloads(), 1);
}
