/*
 * Exercises loading, reloading, saving and repairing the note library against a real store in a
 * temporary home folder. Tests put a messages.json in place or save a note through the state, then
 * drive the lifecycle through loadMessages (start-up) or reloadMessagesFromStorage (reload).
 * Results are read from four places: the state's message list, the index bytes on disk, the calls
 * recorded by the fake repair steps, and the benchmark and log records. Time comes from the
 * fixture's clock, so delayed saves fall due only when a test advances it, while reloads and
 * background saves also need the event loop to be spun. A start-up load requires the onboarding
 * setting or a stored library bookmark; a reload runs without either, and a save is accepted only
 * after the index has been loaded.
 */
#include "state/library/StateLibraryLifecycle.h"

#include "app/AppDelegate.h"
#include "app/AppRuntime.h"
#include "app/WindowScenes.h"
#include "state/StateHarness.h"
#include "state/VirevidState.h"
#include "state/library/LibraryState.h"
#include "state/textservices/TextServicesState.h"
#include "core/Error.h"
#include "core/InFlightEditFlusher.h"
#include "core/Log.h"
#include "core/TaskHandle.h"
#include "fakes/library/FakeLibraryRepairSteps.h"
#include "fakes/library/ReloadAndWait.h"
#include "support/SpinUntil.h"
#include "fakes/library/TranscriptStorageFixture.h"
#include "fakes/platform/FakeScreenCaptureAccess.h"
#include "library/record/Message.h"
#include "library/record/MessageRow.h"
#include "state/library/LibraryContext.h"
#include "state/library/LibraryNeighbours.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "ui/design/ThemeManager.h"
#include "fakes/platform/FakeDesktopAppearance.h"
#include "ui/shell/ShellViewModel.h"
#include "state/import/MediaImportState.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <QThread>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The repair steps in their fixed order.
const QStringList kAllRepairSteps = {
    u"replayPendingPermanentDeletions"_s,     u"recoverInterruptedMeetingSessions"_s,
    u"reattachPendingMeetingMicrophoneTracks"_s, u"reconcileMeetingMessageMirrors"_s,
    u"recoverInterruptedVideoImports"_s,      u"recoverInterruptedAudioImports"_s,
    u"recoverUnindexedRecordings"_s,          u"cleanupOrphanedProcessingMessages"_s,
    u"recoverInterruptedReTranscriptions"_s,  u"cleanupOrphanedVideoExtractionFiles"_s,
    u"cleanupStaleImportResidue"_s,
};

// Takes the list by value, so removing a name leaves kAllRepairSteps and the caller's list as they
// were. Calls can be nested to drop several names, and the order of the remaining ones is kept.
QStringList without(QStringList names, const QString& name) {
    names.removeAll(name);
    return names;
}

// A meeting capture that runs when the test says so; nothing else.
class CaptureSwitch final : public NullMeetingLibraryServices {
public:
    bool capturing = false;

    bool isCapturing() const override { return capturing; }
};

// Counts the cancellations of running video imports; `onCancel` runs inside.
class VideoImportCancels final : public NullNoteWorkControl {
public:
    int cancelCount = 0;
    std::function<void()> onCancel;

    void cancelActiveVideoImports() override {
        // Counted before the callback runs, so `onCancel` already sees this cancellation included.
        // With no callback set, only the count changes.
        ++cancelCount;
        if (onCancel)
            onCancel();
    }
};

// Keeps the order in which the sweeps were recorded, so comparing the result with kAllRepairSteps
// checks the sequence as well as the presence of each phase.
QStringList phaseNames(const PersistenceBenchmark::LoadRecord& load) {
    QStringList names;
    for (const PersistenceBenchmark::Sweep& sweep : load.sweeps)
        names.append(sweep.name);
    return names;
}

// Each call creates a fresh id, so two notes with identical title, time and text still count as
// different notes. Tests therefore match notes by id or by pointer, not by their text.
std::shared_ptr<Message> makeLifecycleNote(MessageSourceType source = MessageSourceType::recorded) {
    auto note = std::make_shared<Message>(QUuid::createUuid(), u"2026-01-01 10:00"_s, 1'767'261'600.0, source,
                                          std::nullopt);
    note->setText(u"first words"_s);
    note->setRawText(u"first words"_s);
    return note;
}

// The app-wide state over a real library store in a fixture home folder;
// the other services are fakes.
class StateLibraryLifecycleTest : public ::testing::Test {
protected:
    // The flusher is shared by the whole process, so a "pendingSave" entry left by an earlier test
    // is removed before this one starts. Attaching has to wait for the constructor body: the state
    // is built with a reference to the lifecycle, and the lifecycle then needs the finished state.
    StateLibraryLifecycleTest() {
        InFlightEditFlusher::shared().remove(u"pendingSave"_s);
        QDir().mkpath(fixture.defaultLibrary());
        lifecycle.attach(LibraryContext{*state, *storage, meetings, work, fixture.clock, fixture.clock});
        lifecycle.setRepairSteps(steps);
    }
    // The order matters. The global pointer is cleared first, because a test may have set it to
    // this state, and the flusher entry goes before the state it may refer to. The state is then
    // destroyed while storage still exists, and the last wait lets queued writes end before the
    // fixture and its folder go away.
    ~StateLibraryLifecycleTest() override {
        AppRuntime::setState(nullptr);
        InFlightEditFlusher::shared().remove(u"pendingSave"_s);
        state.reset();
        storage->waitForPendingSaves();
    }

    // Called from the initializer of `state`, so the members it reads (harness, fixture,
    // lifecycle, storage) must be declared above `state`.
    VirevidStateServices services() {
        return harness.servicesWith(fixture.settings, fixture.clock, lifecycle, *storage);
    }

    QString indexPath() const { return fixture.defaultLibrary() + u"/messages.json"_s; }

    // ASSERT_TRUE leaves only this helper, not the calling test. If the file cannot be opened, the
    // failure is recorded and the test carries on with the old index.
    void writeIndex(const QByteArray& bytes) {
        QFile file(indexPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    // Builds the rows with the same messageRowJson conversion for each note, so the index can be
    // written without the state or its saving rules being involved.
    void writeIndex(const QList<std::shared_ptr<Message>>& notes) {
        QJsonArray rows;
        for (const std::shared_ptr<Message>& note : notes)
            rows.append(messageRowJson(*note));
        writeIndex(QJsonDocument(rows).toJson(QJsonDocument::Compact));
    }
    // A missing or unreadable index gives empty bytes, which textsOnDisk in turn reports as an
    // empty hash.
    QByteArray indexBytes() const {
        QFile file(indexPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The texts of the notes on disk, by note id.
    QHash<QUuid, QString> textsOnDisk() const {
        // Parses the file anew on every call instead of asking the state, so it shows what was
        // really written. Rows sharing an id would collapse into one entry holding the last row's
        // text.
        QHash<QUuid, QString> texts;
        const QJsonArray rows = QJsonDocument::fromJson(indexBytes()).array();
        for (const QJsonValue& row : rows) {
            const std::shared_ptr<Message> note = messageFromRow(row.toObject(), fixture.clock);
            texts.insert(note->id(), note->text());
        }
        return texts;
    }
    // Counts renames, the step that puts a newly written index in place. The total runs from the
    // start of the test and includes the save in loadWithOneSavedNote, so callers compare it with
    // an earlier value.
    int indexWrites() const { return fixture.fileOps.count(FileOps::Op::rename); }

    // Background saves resume on the GUI thread through its event loop.
    void waitForCoalescedSaves() {
        // The count is asserted again afterwards because spinUntil may give up at its time limit;
        // the second check turns that into a clear failure.
        spinUntil([&] { return state->library().scheduledSaveInFlightCount == 0; });
        ASSERT_EQ(state->library().scheduledSaveInFlightCount, 0) << "the coalesced save did not end";
    }

    // The library folder's index as the state's own list: loaded, then one note saved.
    std::shared_ptr<Message> loadWithOneSavedNote() {
        // The reload must come first, since saves are refused until an index has been loaded. The
        // returned note is the very object in the state's list, so editing it afterwards changes
        // the list in memory but not the file.
        EXPECT_TRUE(reloadAndWait(lifecycle));
        const std::shared_ptr<Message> note = makeLifecycleNote();
        state->setMessages({note});
        EXPECT_TRUE(state->library().saveMessages());
        return note;
    }

    // Declared first, so it is built before the other members and destroyed after them.
    LogCapture log;
    TranscriptStorageFixture fixture;
    StateHarness harness;
    std::unique_ptr<TranscriptStorage> storage = fixture.makeStorage();
    FakeLibraryRepairSteps steps;
    CaptureSwitch meetings;
    VideoImportCancels work;
    StateLibraryLifecycle lifecycle{*storage};
    // Declared last because its initializer hands out references to the members above. Reverse
    // destruction would also remove it first, which the destructor does explicitly so that it can
    // wait for saves afterwards.
    std::unique_ptr<VirevidState> state = std::make_unique<VirevidState>(services(), true);
};

} // namespace

TEST_F(StateLibraryLifecycleTest, startupLoadPublishesTheIndexAndTimesIt) {
    const std::shared_ptr<Message> active = makeLifecycleNote(MessageSourceType::recorded);
    const std::shared_ptr<Message> deleted = makeLifecycleNote(MessageSourceType::imported);
    // A deleted note is still loaded and published, but not counted. With one active recorded note
    // and one deleted imported note, the list holds 2, while the cached counts are 1 for all, 1
    // for recorded and 0 for imported.
    deleted->setIsDeleted(true);
    writeIndex({active, deleted});
    fixture.settings.setValue(u"hasCompletedOnboarding"_s, true);
    // Set to something other than the default so that the comparison below proves that a good load
    // resets the retry state.
    state->library().libraryAutoReloadRetry = {true, true};

    lifecycle.loadMessages(true);

    ASSERT_EQ(state->messages().size(), 2);
    EXPECT_EQ(state->messages().at(0)->id(), active->id());
    EXPECT_TRUE(state->library().hasLoadedMessageIndex);
    EXPECT_EQ(state->library().libraryAutoReloadRetry, LibraryAutoReloadRetryPolicy{});
    EXPECT_EQ(state->activeMessageIDsSnapshot, QList<QUuid>{active->id()});
    EXPECT_EQ(state->cachedMessageCounts.value(MessageFilterOption::all), 1);
    EXPECT_EQ(state->cachedMessageCounts.value(MessageFilterOption::recorded), 1);
    EXPECT_EQ(state->cachedMessageCounts.value(MessageFilterOption::imported), 0);
    EXPECT_TRUE(log.contains(u"VirevidState: Loaded 2 messages"_s));
    ASSERT_EQ(fixture.benchmark.loads().size(), 1);
    EXPECT_EQ(fixture.benchmark.loads().at(0).label, u"startup-load"_s);
    EXPECT_FALSE(fixture.benchmark.pendingLoad().has_value());
}

TEST_F(StateLibraryLifecycleTest, startupLoadWaitsForOnboardingUnlessALibraryBookmarkIsStored) {
    writeIndex({makeLifecycleNote()});

    // The onboarding setting is never written in this test. The first call must therefore stop
    // before it opens a benchmark load or runs a repair, although a readable index is waiting.
    lifecycle.loadMessages(true);
    EXPECT_TRUE(log.contains(u"VirevidState: Skipping message load (onboarding not completed)"_s));
    EXPECT_TRUE(state->messages().isEmpty());
    EXPECT_FALSE(state->library().hasLoadedMessageIndex);
    EXPECT_TRUE(fixture.benchmark.loads().isEmpty()) << "no load was opened";
    EXPECT_TRUE(steps.calls().isEmpty());

    const QByteArray bookmark("library");
    fixture.bookmarks.resolutions.insert(bookmark, {QUrl::fromLocalFile(fixture.defaultLibrary()), false});
    fixture.bookmarks.recordedPaths.insert(bookmark, fixture.defaultLibrary());
    // The bookmark resolves to the same folder that already holds the index. Only the existence of
    // a stored bookmark changes between the two calls, and that alone lets the second one load.
    storage->setBaseDirectoryBookmark(bookmark);
    lifecycle.loadMessages(true);
    EXPECT_EQ(state->messages().size(), 1);
    EXPECT_TRUE(state->library().hasLoadedMessageIndex);
}

// Nothing may overwrite an index that could not be read: the list in memory
// stays, and every save is refused with the file left byte for byte.
TEST_F(StateLibraryLifecycleTest, anUndecodableIndexPublishesNothingAndKeepsSavesRefused) {
    struct Case {
        const char* name;
        bool startup;
        QString refusal;
        QString benchmarkLabel;
    };
    const Case cases[] = {
        {"startup", true, u"VirevidState: Refusing startup recovery because messages.json could not be decoded"_s,
         u"startup-load"_s},
        {"reload", false, u"VirevidState: Reload cancelled because messages.json could not be decoded"_s,
         u"reload"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // This is well-formed JSON, but an object where the index must be an array. The whole file
        // is refused, unlike an array with single bad rows, which is salvaged.
        const QByteArray garbage("{\"not\": \"an array\"}");
        writeIndex(garbage);
        fixture.settings.setValue(u"hasCompletedOnboarding"_s, true);
        const std::shared_ptr<Message> inMemory = makeLifecycleNote();
        state->setMessages({inMemory});
        // Starts as false so that the later check shows the refused load did not set it. The
        // refusal of saves at the end of the loop depends on the flag staying that way.
        state->library().hasLoadedMessageIndex = false;
        const QUuid runningImport = QUuid::createUuid();
        state->mediaImport().activeAudioImportIDs = {runningImport};
        state->mediaImport().cancelledAudioImportIDs.clear();
        steps.clear();
        log.clear();

        // For the reload case, a true result means only that the reload ended; its completion also
        // runs when the index is refused and nothing is published.
        if (c.startup)
            lifecycle.loadMessages(true);
        else
            ASSERT_TRUE(reloadAndWait(lifecycle));

        EXPECT_EQ(log.count(c.refusal), 1);
        EXPECT_EQ(state->messages(), QList<std::shared_ptr<Message>>{inMemory});
        EXPECT_FALSE(state->library().hasLoadedMessageIndex);
        // A refused load is still opened and closed in the benchmark under its label, but it has
        // no sweeps because no repair ran. The records pile up over both cases, hence last().
        ASSERT_FALSE(fixture.benchmark.loads().isEmpty());
        EXPECT_EQ(fixture.benchmark.loads().last().label, c.benchmarkLabel);
        EXPECT_FALSE(fixture.benchmark.pendingLoad().has_value());
        EXPECT_TRUE(fixture.benchmark.loads().last().sweeps.isEmpty());
        // Only the scan a reload always stops; no repair, no cancelled import.
        EXPECT_EQ(steps.calls(), c.startup ? QStringList() : QStringList{u"cancelUnindexedRecovery"_s});
        EXPECT_EQ(work.cancelCount, 0);
        EXPECT_TRUE(state->mediaImport().cancelledAudioImportIDs.isEmpty());

        // Both ways of writing are tried, the ordinary save and the flush at termination. Either
        // one would replace the unreadable file with the one note in memory, so the bytes are
        // compared last.
        EXPECT_FALSE(state->library().saveMessages());
        EXPECT_EQ(state->library().terminationFlush(), TerminationFlushOutcome::skipped);
        EXPECT_EQ(indexBytes(), garbage);
    }
}

TEST_F(StateLibraryLifecycleTest, aBurstOfEditsWithinTheWindowWritesTheIndexOnce) {
    const std::shared_ptr<Message> note = loadWithOneSavedNote();
    const int writesBefore = indexWrites();

    // Every request restarts the 0.8 s window. The loop ends 1.0 s after the first request, so a
    // window fixed at that request would already have run out; the tenth request, made at 0.9 s,
    // falls due at 1.7 s. Advancing the clock by another 2.0 s passes that point and gives a
    // single write, logged with mutations=10, one for each request.
    for (int edit = 1; edit <= 10; ++edit) {
        note->setText(u"edit %1"_s.arg(edit));
        state->library().scheduleCoalescedSave(0.8);
        fixture.clock.advance(0.1);
    }
    EXPECT_EQ(indexWrites(), writesBefore) << "nothing is written inside the window";
    fixture.clock.advance(2.0);
    waitForCoalescedSaves();

    EXPECT_EQ(indexWrites() - writesBefore, 1);
    EXPECT_EQ(textsOnDisk().value(note->id()), u"edit 10"_s);
    EXPECT_TRUE(log.contains(u"[MessagePersistence] event=coalesced-flush mutations=10 succeeded=true"_s));
    EXPECT_FALSE(InFlightEditFlusher::shared().contains(u"pendingSave"_s));
}

TEST_F(StateLibraryLifecycleTest, resigningActiveWritesThePendingSaveExceptUnderATestHost) {
    // Both passes share one fixture and one state. The first leaves its save pending on purpose,
    // so the flush at the end of the loop body settles it before the second pass loads the library
    // again.
    for (const bool hostedByTestRunner : {true, false}) {
        SCOPED_TRACE(hostedByTestRunner);
        const std::shared_ptr<Message> note = loadWithOneSavedNote();
        note->setText(u"typed before switching away"_s);
        state->library().scheduleCoalescedSave(0.8);

        FakeDesktopAppearance desktop;
        ThemeManager theme(fixture.settings, desktop);
        ShellViewModel shell(theme, {});
        WindowScenes scenes(harness.windows, shell, hostedByTestRunner);
        FakeScreenCaptureAccess screenCapture;
        AppDelegate delegate(AppDelegate::Services{fixture.settings, harness.windows, scenes, harness.voiceTyping,
                                                   harness.meetings, screenCapture, fixture.clock,
                                                   hostedByTestRunner});
        // The delegate's services do not include the state, so it is made available through
        // AppRuntime. This is a plain pointer, which the fixture's destructor clears before it
        // frees the state.
        AppRuntime::setState(state.get());

        delegate.applicationDidResignActive();

        // The disk is read directly after the call, without spinning the event loop or advancing
        // the clock. The write must therefore be complete when applicationDidResignActive returns;
        // under a test host the save stays pending instead.
        const bool written = textsOnDisk().value(note->id()) == u"typed before switching away"_s;
        EXPECT_EQ(written, !hostedByTestRunner);
        EXPECT_EQ(static_cast<bool>(state->library().pendingSaveWork), hostedByTestRunner);
        state->library().flushCoalescedSave();
    }
}

TEST_F(StateLibraryLifecycleTest, quittingWritesTheLatestListEvenWithASavePending) {
    const std::shared_ptr<Message> note = loadWithOneSavedNote();
    note->setText(u"typed just before quitting"_s);
    state->library().scheduleCoalescedSave(0.8);
    const std::shared_ptr<Message> added = makeLifecycleNote();
    // The second note joins the list after the save was scheduled. It can reach the disk only if
    // the flush writes the list as it is when quitting, not as it was when the save was requested.
    state->setMessages({note, added});

    // The outcome is `succeeded` although the log reports the termination write as skipped:
    // flushing the pending save has already stored everything, so nothing is left to write.
    EXPECT_EQ(state->library().terminationFlush(), TerminationFlushOutcome::succeeded);

    const QHash<QUuid, QString> texts = textsOnDisk();
    EXPECT_EQ(texts.value(note->id()), u"typed just before quitting"_s);
    EXPECT_TRUE(texts.contains(added->id()));
    EXPECT_FALSE(state->library().pendingSaveWork);
    // The flush of the pending save already wrote the latest list.
    EXPECT_TRUE(log.contains(u"[MessagePersistence] event=termination-flush skipped reason=unchanged"_s));
}

// The list in memory reaches the index it came from before the reload reads
// that index again; running audio imports count as cancelled.
TEST_F(StateLibraryLifecycleTest, aReloadWritesPendingEditsFirstAndCancelsRunningImports) {
    const std::shared_ptr<Message> note = loadWithOneSavedNote();
    note->setText(u"not yet saved"_s);
    // The clock is never advanced in this test, so the delayed save cannot fall due by itself. The
    // new text can reach the file only because the reload writes it before reading.
    state->library().scheduleCoalescedSave(0.8);
    const QUuid runningImport = QUuid::createUuid();
    state->mediaImport().activeAudioImportIDs.insert(runningImport);
    log.clear();

    ASSERT_TRUE(reloadAndWait(lifecycle));

    ASSERT_EQ(state->messages().size(), 1);
    EXPECT_NE(state->messages().at(0), note) << "a new list from disk";
    EXPECT_EQ(state->messages().at(0)->text(), u"not yet saved"_s);
    EXPECT_TRUE(state->mediaImport().cancelledAudioImportIDs.contains(runningImport));
    EXPECT_TRUE(log.contains(u"VirevidState: Reloaded 1 messages"_s));
    EXPECT_EQ(fixture.benchmark.loads().last().label, u"reload"_s);
}

// The index is read off the GUI thread: the list arrives on a later turn,
// its notes live on the GUI thread, and a save of the old list made while
// the file was read sends the load back to read it again, so no change is lost.
TEST_F(StateLibraryLifecycleTest, aReloadReadsOffTheGuiThreadAndReadsAgainAfterASaveMeanwhile) {
    const std::shared_ptr<Message> note = loadWithOneSavedNote();
    bool done = false;
    log.clear();

    // The completion is delivered through the event loop, and this thread does not return to it
    // before the save below. The save therefore always lands before the read list can be
    // published, however fast the read is.
    lifecycle.reloadMessagesFromStorage([&] { done = true; });
    EXPECT_FALSE(done);
    EXPECT_TRUE(lifecycle.isReloadInFlight());
    EXPECT_EQ(state->messages(), QList<std::shared_ptr<Message>>{note}) << "nothing published yet";
    note->setText(u"saved while the index was read"_s);
    ASSERT_TRUE(state->library().saveMessages());

    ASSERT_TRUE(spinUntil([&] { return done; }));
    EXPECT_FALSE(lifecycle.isReloadInFlight());
    ASSERT_EQ(state->messages().size(), 1);
    EXPECT_NE(state->messages().at(0), note);
    EXPECT_EQ(state->messages().at(0)->text(), u"saved while the index was read"_s);
    EXPECT_EQ(state->messages().at(0)->thread(), QThread::currentThread());
    // One repeated read and one "Reloaded" line: the result of the first read is thrown away
    // without being published, and the second read finds no further save and ends the load.
    EXPECT_EQ(log.count(u"VirevidState: The index was saved while it was being read — reading it again"_s), 1);
    EXPECT_EQ(log.count(u"VirevidState: Reloaded 1 messages"_s), 1);
}

// A note made while the index is read, which the file does not hold yet
// (its save was refused), is not lost when the read list replaces the old one.
TEST_F(StateLibraryLifecycleTest, aNoteMadeDuringTheReadStaysInTheList) {
    const std::shared_ptr<Message> saved = loadWithOneSavedNote();
    bool done = false;
    log.clear();

    lifecycle.reloadMessagesFromStorage([&] { done = true; });
    const std::shared_ptr<Message> made = makeLifecycleNote();
    // Only the list in memory changes here and nothing is saved. Afterwards `made` is still the
    // same object at the front, while `saved` is matched by its id and replaced by the copy read
    // from disk. It is not counted as kept, so the log says 1.
    state->setMessages({made, saved});

    ASSERT_TRUE(spinUntil([&] { return done; }));
    ASSERT_EQ(state->messages().size(), 2);
    EXPECT_EQ(state->messages().at(0), made);
    EXPECT_EQ(state->messages().at(1)->id(), saved->id());
    EXPECT_EQ(log.count(u"VirevidState: Kept 1 note(s) made while the index was being read"_s), 1);
}

// A request made while a load runs gets a load of its own after it; every
// completion runs once, in order.
TEST_F(StateLibraryLifecycleTest, aReloadAskedForDuringAnotherGetsALoadOfItsOwn) {
    writeIndex(QList<std::shared_ptr<Message>>{makeLifecycleNote()});
    QStringList done;
    log.clear();

    lifecycle.reloadMessagesFromStorage([&] { done.append(u"first"_s); });
    lifecycle.reloadMessagesFromStorage([&] { done.append(u"second"_s); });
    lifecycle.reloadMessagesFromStorage([&] { done.append(u"third"_s); });

    ASSERT_TRUE(spinUntil([&] { return done.size() == 3; }));
    EXPECT_EQ(done, (QStringList{u"first"_s, u"second"_s, u"third"_s}));
    // Three requests cause two loads. The second and third both arrive while the first load is
    // running, and a single load after it serves them together; their completions still run in the
    // order of the requests.
    EXPECT_EQ(log.count(u"VirevidState: Reloaded 1 messages"_s), 2);
    EXPECT_FALSE(lifecycle.isReloadInFlight());
}

// Every step sees the list just published, is timed on its own, and the
// residue clean-up is given the current time. A reload stops the start-up's
// scan first and then runs the whole sequence again, a new scan included.
TEST_F(StateLibraryLifecycleTest, repairsRunInTheirFixedOrderOnThePublishedListEachTimedAsAPhase) {
    writeIndex({makeLifecycleNote(), makeLifecycleNote()});
    fixture.settings.setValue(u"hasCompletedOnboarding"_s, true);
    QList<qsizetype> listSizes;
    // Advancing the clock inside a single step makes the timing visible: 0.25 s must appear as 250
    // ms in that step's sweep and as 0 in the others. The list size noted at each step must be 2,
    // which shows that publishing comes before the first repair.
    steps.onStep = [&](const QString& step) {
        listSizes.append(state->messages().size());
        if (step == u"recoverInterruptedAudioImports"_s)
            fixture.clock.advance(0.25);
    };

    lifecycle.loadMessages(true);

    EXPECT_EQ(steps.calls(), kAllRepairSteps);
    EXPECT_EQ(listSizes, QList<qsizetype>(kAllRepairSteps.size(), 2));
    // The audio step moved the clock before the clean-up ran, so this equality also shows that the
    // time is taken after that step and not once at the start of the load.
    EXPECT_EQ(steps.residueNow, fixture.clock.nowSeconds());
    ASSERT_EQ(fixture.benchmark.loads().size(), 1);
    const PersistenceBenchmark::LoadRecord load = fixture.benchmark.loads().at(0);
    EXPECT_EQ(phaseNames(load), kAllRepairSteps);
    for (const PersistenceBenchmark::Sweep& sweep : load.sweeps) {
        SCOPED_TRACE(sweep.name.toStdString());
        EXPECT_DOUBLE_EQ(sweep.ms, sweep.name == u"recoverInterruptedAudioImports"_s ? 250.0 : 0.0);
    }

    steps.clear();
    ASSERT_TRUE(reloadAndWait(lifecycle));
    EXPECT_EQ(steps.calls(), QStringList{u"cancelUnindexedRecovery"_s} + kAllRepairSteps);
    EXPECT_EQ(phaseNames(fixture.benchmark.loads().last()), kAllRepairSteps);
}

TEST_F(StateLibraryLifecycleTest, aReloadRepairsOneStepATurnAndCallsBackAfterTheLastStep) {
    writeIndex({makeLifecycleNote(), makeLifecycleNote()});
    fixture.settings.setValue(u"hasCompletedOnboarding"_s, true);
    // Each step posts an event; the window's events of that turn are handled
    // before the next step, so each such event comes right after its step.
    QStringList order;
    steps.onStep = [&](const QString& step) {
        order.append(step);
        // The queued call runs on a later turn, so `step` is captured by value; the reference is
        // valid only during this callback. `order` is captured by reference and must outlive the
        // queued events, which is why the wait below includes the last one.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [&order, step] { order.append(u"turn after "_s + step); },
            Qt::QueuedConnection);
    };
    const auto done = std::make_shared<bool>(false);
    lifecycle.reloadMessagesFromStorage([&order, done] {
        order.append(u"done"_s);
        *done = true;
    });
    // Until the last step's event too: none may outlive the test.
    const QString lastTurn = u"turn after "_s + kAllRepairSteps.last();
    ASSERT_TRUE(spinUntil([&] { return *done && order.contains(lastTurn); }, std::chrono::seconds(30)));

    // The scan of an earlier load is cancelled before the read.
    QStringList expected{u"cancelUnindexedRecovery"_s, u"turn after cancelUnindexedRecovery"_s};
    for (const QString& step : kAllRepairSteps)
        expected << step << u"turn after "_s + step;
    // The completion comes right after the last step, in its turn.
    expected.insert(expected.size() - 1, u"done"_s);
    EXPECT_EQ(order, expected);
    EXPECT_EQ(phaseNames(fixture.benchmark.loads().last()), kAllRepairSteps);
}

// A step can be left out in two ways, which is why calls and phases are listed separately. During
// a capture, meeting recovery is not called but its phase is still timed; a scan that was not
// asked for has no phase at all. A deferred start-up during a capture thus makes 9 of the 11 calls
// but records 10 phases.
TEST_F(StateLibraryLifecycleTest, meetingRecoveryWaitsForARunningCaptureAndTheScanRunsOnlyWhenAsked) {
    struct Case {
        const char* name;
        bool reload;
        bool recoverUnindexedRecordings;
        bool capturing;
        QStringList calls;
        QStringList phases;
    };
    const QString sessions = u"recoverInterruptedMeetingSessions"_s;
    const QString scan = u"recoverUnindexedRecordings"_s;
    const QString cancelScan = u"cancelUnindexedRecovery"_s;
    const Case cases[] = {
        {"deferred start-up", false, false, false, without(kAllRepairSteps, scan), without(kAllRepairSteps, scan)},
        {"start-up during a capture", false, true, true, without(kAllRepairSteps, sessions), kAllRepairSteps},
        {"deferred start-up during a capture", false, false, true,
         without(without(kAllRepairSteps, scan), sessions), without(kAllRepairSteps, scan)},
        {"reload during a capture", true, true, true, QStringList{cancelScan} + without(kAllRepairSteps, sessions),
         kAllRepairSteps},
    };
    writeIndex({makeLifecycleNote()});
    fixture.settings.setValue(u"hasCompletedOnboarding"_s, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        steps.clear();
        meetings.capturing = c.capturing;

        // A reload takes no scan argument and always includes the scan, so
        // `recoverUnindexedRecordings` is used only by the start-up cases.
        if (c.reload)
            ASSERT_TRUE(reloadAndWait(lifecycle));
        else
            lifecycle.loadMessages(c.recoverUnindexedRecordings);

        EXPECT_EQ(steps.calls(), c.calls);
        ASSERT_FALSE(fixture.benchmark.loads().isEmpty());
        EXPECT_EQ(phaseNames(fixture.benchmark.loads().last()), c.phases);
    }
}

// Undecodable rows are set aside; the rest is a good load.
TEST_F(StateLibraryLifecycleTest, aSalvagedIndexIsPublishedAndRepairedInFull) {
    const std::shared_ptr<Message> good = makeLifecycleNote();
    QJsonArray rows;
    rows.append(messageRowJson(*good));
    // A row whose id is a number cannot become a note. It is quarantined while the good row beside
    // it is published, and the load counts as complete: the loaded flag is set and every repair
    // runs.
    rows.append(QJsonObject{{u"id"_s, 42}});
    writeIndex(QJsonDocument(rows).toJson(QJsonDocument::Compact));
    fixture.settings.setValue(u"hasCompletedOnboarding"_s, true);

    lifecycle.loadMessages(true);

    EXPECT_TRUE(storage->didQuarantineMessageRows());
    ASSERT_EQ(state->messages().size(), 1);
    EXPECT_EQ(state->messages().at(0)->id(), good->id());
    EXPECT_TRUE(state->library().hasLoadedMessageIndex);
    EXPECT_EQ(steps.calls(), kAllRepairSteps);
    EXPECT_TRUE(log.contains(u"VirevidState: Loaded 1 messages"_s));
}

TEST_F(StateLibraryLifecycleTest, aReloadCancelsRunningImportsBeforeTheNewListIsPublished) {
    writeIndex({makeLifecycleNote()});
    const QUuid runningImport = QUuid::createUuid();
    state->mediaImport().activeAudioImportIDs.insert(runningImport);
    QStringList stepsAtVideoCancel;
    // Copies the step calls at the moment of the cancellation. Reading them after the reload would
    // show the repairs too and say nothing about the order.
    work.onCancel = [&] { stepsAtVideoCancel = steps.calls(); };
    bool cancelledWhenPublished = false;
    // The check runs inside the change signal, when the new list is published. If the signal never
    // came, the flag would stay false and the test would fail. The connection is cut after the
    // reload because the lambda refers to local variables.
    const QMetaObject::Connection published = QObject::connect(state.get(), &VirevidState::messagesChanged, [&] {
        cancelledWhenPublished = work.cancelCount == 1 && state->mediaImport().cancelledAudioImportIDs.contains(runningImport);
    });

    ASSERT_TRUE(reloadAndWait(lifecycle));
    QObject::disconnect(published);

    EXPECT_TRUE(cancelledWhenPublished);
    EXPECT_EQ(stepsAtVideoCancel, QStringList{u"cancelUnindexedRecovery"_s}) << "the scan stops first, no repair yet";
    EXPECT_EQ(state->messages().size(), 1);
}

// The lines count what the index held; a repair that removes a note does not
// change them. At start-up the line comes before the repairs, at reload after.
TEST_F(StateLibraryLifecycleTest, loadLinesCountTheNotesAsLoaded) {
    writeIndex({makeLifecycleNote(), makeLifecycleNote()});
    fixture.settings.setValue(u"hasCompletedOnboarding"_s, true);
    // Writing each step into the same log as the load lines makes their order comparable. The
    // clean-up drops one of two notes from the list in memory without asking for a save, and the
    // reload is still expected to count 2.
    steps.onStep = [&](const QString& step) {
        logLine(u"step "_s + step);
        if (step == u"cleanupOrphanedProcessingMessages"_s && state->messages().size() > 1)
            state->setMessages({state->messages().first()});
    };

    lifecycle.loadMessages(true);
    EXPECT_EQ(state->messages().size(), 1);
    ASSERT_TRUE(reloadAndWait(lifecycle));
    EXPECT_EQ(state->messages().size(), 1);

    const QStringList lines = log.lines();
    const qsizetype loaded = lines.indexOf(u"VirevidState: Loaded 2 messages"_s);
    const qsizetype reloaded = lines.indexOf(u"VirevidState: Reloaded 2 messages"_s);
    // The steps appear twice in the log, once for each load. indexOf finds the first step of the
    // start-up and lastIndexOf the last step of the reload, so each load line is compared with its
    // own sequence.
    const qsizetype firstStep = lines.indexOf(u"step replayPendingPermanentDeletions"_s);
    const qsizetype lastStep = lines.lastIndexOf(u"step cleanupStaleImportResidue"_s);
    // indexOf gives -1 for a missing line, and -1 would pass the "less than" check below, so
    // presence is asserted first.
    ASSERT_GE(loaded, 0);
    ASSERT_GE(reloaded, 0);
    EXPECT_LT(loaded, firstStep);
    EXPECT_GT(reloaded, lastStep);
}

TEST_F(StateLibraryLifecycleTest, aStepThatFailsIsLoggedAndTheSequenceGoesOn) {
    writeIndex({makeLifecycleNote()});
    fixture.settings.setValue(u"hasCompletedOnboarding"_s, true);
    // The error is thrown from inside the fifth step. That step still counts as called and timed,
    // the six after it still run, and the error's code and detail end up in the log line.
    steps.onStep = [](const QString& step) {
        if (step == u"recoverInterruptedVideoImports"_s)
            throw Error(u"video_recovery_failed"_s, QString(), u"reason=test"_s);
    };

    lifecycle.loadMessages(true);

    EXPECT_EQ(steps.calls(), kAllRepairSteps);
    EXPECT_EQ(phaseNames(fixture.benchmark.loads().last()), kAllRepairSteps);
    EXPECT_TRUE(log.contains(
        u"[Recovery] step=recoverInterruptedVideoImports failed code=video_recovery_failed detail=reason=test"_s));
}

// Attached to the state alone, the library's Recycle Bin stops the run of
// the note being transcribed, whether or not the stop button is offered.
TEST_F(StateLibraryLifecycleTest, recyclingTheNoteBeingTranscribedCancelsItsRun) {
    // Replaces the context from the fixture's constructor, so cancellation goes through the state
    // itself and not through the `work` and `meetings` fakes.
    lifecycle.attach(*state, fixture.clock);
    const std::shared_ptr<Message> transcribing = loadWithOneSavedNote();
    const std::shared_ptr<Message> other = makeLifecycleNote();
    state->setMessages({transcribing, other});
    state->refreshMessageIndexCaches();
    state->setActiveBackend(u"parakeet"_s);
    auto run = std::make_shared<TaskHandle>();
    state->parakeetTranscriptionTask = run;
    state->setCurrentTranscribingMessage(transcribing);
    // Makes sure that the stop button is not on offer here. The cancellation expected below can
    // then not depend on it.
    ASSERT_FALSE(state->canCancelTranscription());

    ASSERT_TRUE(lifecycle.moveToRecycleBin({other}));
    EXPECT_FALSE(run->isCancelled()) << "another note's move leaves the run alone";

    ASSERT_TRUE(lifecycle.moveToRecycleBin({transcribing}));
    EXPECT_TRUE(run->isCancelled());
    EXPECT_TRUE(log.contains(u"Cancelling transcription because its message owner moved to the Recycle Bin"_s));
}

// Attached to the state alone, the Recycle Bin ends the translation of the
// note it moves, and only that one.
TEST_F(StateLibraryLifecycleTest, recyclingTheNoteBeingTranslatedEndsTheAttempt) {
    lifecycle.attach(*state, fixture.clock);
    const std::shared_ptr<Message> translating = loadWithOneSavedNote();
    const std::shared_ptr<Message> other = makeLifecycleNote();
    state->setMessages({translating, other});
    state->refreshMessageIndexCaches();
    // An attempt in progress is spread over three values: the active attempt, the pending note id
    // and the translating flag. They are set by hand here, and moving the note must clear all
    // three, or the state would go on showing a translation with no owner.
    state->textServices().beginTranslationAttempt(*translating, u"es"_s);
    state->setPendingTranslationMessageId(translating->id());
    state->setTranslating(true);

    ASSERT_TRUE(lifecycle.moveToRecycleBin({other}));
    EXPECT_TRUE(state->isTranslating());
    ASSERT_TRUE(lifecycle.moveToRecycleBin({translating}));
    EXPECT_FALSE(state->isTranslating());
    EXPECT_EQ(state->pendingTranslationMessageId(), std::nullopt);
    EXPECT_FALSE(state->textServices().activeTranslationAttempt);
}

// Attached to the state alone, a reload marks the running video imports
// cancelled before the new list arrives, and the Recycle Bin cancels the
// video import of the note it moves.
TEST_F(StateLibraryLifecycleTest, theStateAloneCancelsVideoImportsOnReloadAndRecycle) {
    lifecycle.attach(*state, fixture.clock);
    const std::shared_ptr<Message> note = loadWithOneSavedNote();
    // This id belongs to no note in the list, so the reload has to find the import among the
    // running ones and not by walking the messages.
    const QUuid runningVideoImport = QUuid::createUuid();
    state->mediaImport().beginVideoImport(runningVideoImport);

    ASSERT_TRUE(reloadAndWait(lifecycle));
    EXPECT_TRUE(state->mediaImport().cancelledVideoImportIDs.contains(runningVideoImport));

    // The reload replaced the list with new objects, so the note to recycle is fetched again. Its
    // import begins only after the reload, which means that its cancellation can come only from
    // the move to the Recycle Bin.
    const std::shared_ptr<Message> loaded = state->messages().at(0);
    state->mediaImport().beginVideoImport(loaded->id());
    ASSERT_TRUE(lifecycle.moveToRecycleBin({loaded}));
    EXPECT_TRUE(state->mediaImport().cancelledVideoImportIDs.contains(loaded->id()));
}
