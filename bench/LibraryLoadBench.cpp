// Start-up and quit of a large library: the deferred initialisation loads a
// generated index of 100,000 and 300,000 notes into the app-wide state over
// the real library store. Reported: the time until the list is published,
// the GUI thread's longest block (the largest gap between the ticks of a
// 5 ms timer on it) and, of it, the home list's hand-over (its rows taken
// from the published list, as the open window's list does), and the quit's
// save with nothing changed, with one note changed (the first save after the
// load) and with one more changed, once the start-up's sweeps are over (so
// that the memory after the saves is theirs); and the resident memory the loaded list
// adds, per note, with the home list and without it,
// beside the index's own bytes per note; and the whole process's resident
// memory against the index's bytes.
// Then the same library seen from outside: the real program starts on a
// private X server with a private home holding the generated index, and a
// client of its own pings the program's window (_NET_WM_PING, answered on
// its GUI thread). Reported: the time from the program's start until its
// window answers after it logged the loaded list (the list is then drawn),
// and the longest gap between two answers from the first answer until a few
// seconds after the start-up completed.
// The program is given a short recording to import on its command line, as a
// file opened from outside is: the import runs once the start-up completed,
// inside the span the ping watches, and the program's resident memory is read
// after the list was drawn and after the import's saves. The program then
// starts again over the same library with the automatic deletion of notes
// older than a year on, which moves the library's oldest notes to the
// Recycle Bin after the start-up. The longest gap is also reported by phase:
// during the load, the import and the deletion.
// The reference of the list's time is a plain parse of the same file in this
// process (QJsonDocument::fromJson of its bytes, read from the page cache):
// the document every note is decoded from, without the notes.
// Arguments: the note counts to measure (default 100,000 and 300,000), for
// instance `library_load_bench 2000` for a short run. With
// MURMUR_BENCH_PROGRAM_LOG_DIR set, the program's log of each run is kept
// there, timed, to tell what a long gap was.
#include "BenchGoal.h"
#include "BenchSmoke.h"
#include "ProcessProbes.h"
#include "EventLoopStallProbe.h"
#include "X11WindowPing.h"
#include "support/IsolatedHome.h"
#include "support/PrivateXvfb.h"
#include "state/StateHarness.h"
#include "state/VirevidState.h"
#include "core/Clock.h"
#include "core/LinuxFileOps.h"
#include "diagnostics/PersistenceBenchmark.h"
#include "fakes/platform/FakeBookmarks.h"
#include "fakes/platform/FakeDialogService.h"
#include "library/record/Message.h"
#include "state/library/LibraryOperations.h"
#include "state/library/LibraryState.h"
#include "state/library/StateLibraryLifecycle.h"
#include "state/library/imports/ImportLeftovers.h"
#include "state/library/TerminationFlushOutcome.h"
#include "library/storage/TranscriptStorage.h"
#include "ui/mainwindow/HomeMessageListModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// About 660 bytes a row, as in the libraries this was measured on.
// `aged` notes were made over a year before now. In the order the program
// stores a library it grew, one note after the other: oldest first.
QList<std::shared_ptr<Message>> makeNotes(int count, int aged = 0) {
    constexpr MessageSourceType sources[] = {MessageSourceType::fnQuick, MessageSourceType::recorded,
                                             MessageSourceType::imported, MessageSourceType::meeting};
    constexpr double kOverAYear = 400.0 * 24 * 3600;
    const double agedAt = SystemClock::shared().nowSeconds() - kOverAYear;
    QList<std::shared_ptr<Message>> notes;
    notes.reserve(count);
    for (int i = 0; i < count; ++i) {
        const double createdAt = i >= count - aged ? agedAt - i : 1'772'600'760.0 - i;
        auto note = std::make_shared<Message>(QUuid::createUuid(), u"2026-03-04 05:06"_s, createdAt,
                                              sources[i % 4], std::nullopt);
        const QString text = u"Note %1: we agreed to move the release to Thursday and to write the notes up "
                             "before the review, so that everyone has read them. The open questions go to the "
                             "tracker, and the figures of the last quarter are checked again."_s.arg(i);
        note->setText(text);
        note->setRawText(text);
        note->setAudioFileURLString(u"file:///library/Audio/Recorded/%1.wav"_s.arg(i));
        note->setCachedAudioDuration(4.0 + i % 60);
        note->setTitle(u"Release planning %1"_s.arg(i));
        note->setTranscriptionStatus(MessageTranscriptionStatus::normal);
        notes.append(std::move(note));
    }
    std::reverse(notes.begin(), notes.end());
    return notes;
}

using bench::decimal;

// The private home of the program's own run, which the in-process store
// uses too.
struct Home {
    IsolatedHome isolated;
    QString path() const { return isolated.home.path(); }
    QString documents() const { return isolated.home.file(u"Documents"_s); }
    QString library() const { return isolated.libraryFolder(); }
};

struct Store {
    FakeSettingsStore settings;
    FakeDialogService dialogs;
    FakeBookmarks bookmarks;
    PersistenceBenchmark benchmark{SystemClock::shared(), true};
    std::unique_ptr<TranscriptStorage> storage;

    explicit Store(const Home& home) {
        storage = std::make_unique<TranscriptStorage>(TranscriptStorageEnvironment{
            .settings = settings,
            .fileOps = LinuxFileOps::shared(),
            .dialogs = dialogs,
            .bookmarks = bookmarks,
            .clock = SystemClock::shared(),
            .benchmark = benchmark,
            .homePath = home.path(),
            .documentsPath = home.documents(),
            .legacyContainerPath = home.path() + u"/Library/Containers/com.corvalune.Quietledger"_s,
            .temporaryPath = home.path() + u"/tmp"_s,
            .persistenceOptimizationsEnabled = true,
            .hostedByTestRunner = false,
            .flushPendingSaves = {},
        });
        storage->setLegacyDataMigrated(true);
    }
};

// Resident bytes of the process, from /proc/self/statm.
qint64 residentBytes() {
    QFile statm(u"/proc/self/statm"_s);
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

bool runUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

bool writeLibrary(const Home& home, int count, int aged = 0) {
    QDir().mkpath(home.library());
    Store writer(home);
    writer.storage->setLoadedIndexFolder(home.library());
    if (!writer.storage->saveMessages(makeNotes(count, aged), false)) {
        std::fprintf(stderr, "the generated index could not be written\n");
        return false;
    }
    return true;
}

// The goals of a run; false when one was missed (never in a smoke run).
struct Goals {
    bool held = true;
    void check(const bench::Goal& goal, double figure) { held = bench::timedGoalHolds(bench::reportGoal(goal, figure)) && held; }
};

Goals goals;

bool measure(int count) {
    Home home;
    if (!writeLibrary(home, count))
        return false;
    const qint64 indexBytes = QFileInfo(home.library() + u"/messages.json"_s).size();

    // What the generation left behind is given back before the baseline.
    malloc_trim(0);
    const qint64 residentBefore = residentBytes();
    Store store(home);
    StateLibraryLifecycle lifecycle(*store.storage);
    StateHarness harness;
    harness.settings.setValue(u"hasCompletedOnboarding"_s, true);
    auto state = std::make_unique<VirevidState>(
        harness.servicesWith(harness.settings, harness.clock, lifecycle, *store.storage), true);
    lifecycle.attach(*state, harness.clock);

    // The home list is there before the load, as in the window; its hand-over
    // is the time between the first and the last to hear of the new list.
    QElapsedTimer handOver;
    double handOverMs = 0;
    QObject::connect(state.get(), &VirevidState::messageIndexCachesRefreshed, [&] { handOver.start(); });
    auto rows = std::make_unique<HomeMessageListModel>(*state);
    auto searchRows = std::make_unique<HomeSearchFilterModel>(*rows);
    QObject::connect(state.get(), &VirevidState::messageIndexCachesRefreshed, [&] {
        handOverMs = std::max(handOverMs, static_cast<double>(handOver.nsecsElapsed()) / 1e6);
    });

    QElapsedTimer sinceStart;
    double listedMs = -1;
    double longestBlockMs = 0;
    {
        bench::EventLoopStallProbe meter(5);
        meter.start();
        QTimer::singleShot(0, state.get(), [&] {
            sinceStart.start();
            state->completeInitialization();
        });
        const bool listed = runUntil(
            [&] {
                if (listedMs < 0 && state->messages().size() == count)
                    listedMs = static_cast<double>(sinceStart.nsecsElapsed()) / 1e6;
                return listedMs >= 0 && state->isInitializationCompleted();
            },
            120'000);
        if (!listed) {
            std::fprintf(stderr, "the list was not published\n");
            return false;
        }
        // What the load posted for later turns counts as well.
        runUntil([] { return false; }, 300);
        longestBlockMs = meter.stop();
    }
    // The whole process against the index, as the program itself leaves it
    // once the load's follow-up work on the save queue is over.
    store.storage->waitForPendingSaves();
    const double residentPerIndexByte = static_cast<double>(residentBytes()) / static_cast<double>(indexBytes);
    // Where the memory is: the process before the load, the heap's blocks in
    // use (the notes, their texts, their rows), what the heap keeps freed.
    const struct mallinfo2 heap = mallinfo2();
    std::printf("library_load_rss notes=%d rss_mb=%s rss_per_index_bytes=%s before_load_mb=%s heap_in_use_mb=%s "
                "heap_free_kept_mb=%s\n",
                count, decimal(static_cast<double>(residentBytes()) / 1e6).c_str(),
                decimal(residentPerIndexByte).c_str(), decimal(static_cast<double>(residentBefore) / 1e6).c_str(),
                decimal(static_cast<double>(heap.uordblks + heap.hblkhd) / 1e6).c_str(),
                decimal(static_cast<double>(heap.fordblks) / 1e6).c_str());
    goals.check({"in-process resident memory after the load / index bytes", 3, "x"}, residentPerIndexByte);
    goals.check({"in-process GUI thread's longest block during the load", 100, "ms", bench::GoalBound::AtMost, 1},
                longestBlockMs);
    // Reading the file takes twice its size for a moment; only what stays counts.
    malloc_trim(0);
    const double residentWithListPerNote = static_cast<double>(residentBytes() - residentBefore) / count;
    const bool everyRow = rows->rowCount() == count && searchRows->rowCount() == count;
    searchRows.reset();
    rows.reset();
    malloc_trim(0);
    const double residentPerNote = static_cast<double>(residentBytes() - residentBefore) / count;

    // The start-up's sweeps (leftovers of imports, recordings the index
    // lacks) each go over every note's paths on a queue or the pool, and
    // give their working set back when they end. The saves below start once
    // they are over, so that what the saves leave is measured alone.
    QElapsedTimer settling;
    settling.start();
    const auto sweepsOver = [&lifecycle] {
        LibraryOperations* operations = lifecycle.operations();
        return (operations == nullptr || operations->importLeftovers().cleanupsInFlight() == 0) &&
               QThreadPool::globalInstance()->activeThreadCount() == 0;
    };
    const bool settled = runUntil(sweepsOver, 120'000);
    std::printf("library_load_settled sweeps_over=%d wait_ms=%lld rss_mb=%s\n", settled,
                static_cast<long long>(settling.elapsed()), decimal(static_cast<double>(residentBytes()) / 1e6).c_str());

    QElapsedTimer quit;
    quit.start();
    const TerminationFlushOutcome unchanged = state->library().terminationFlush();
    const double unchangedMs = static_cast<double>(quit.nsecsElapsed()) / 1e6;
    state->messages().front()->setTitle(u"Edited before the quit"_s);
    quit.restart();
    const TerminationFlushOutcome changed = state->library().terminationFlush();
    const double changedMs = static_cast<double>(quit.nsecsElapsed()) / 1e6;
    // The first save above may still wait for the encoder's warm-up, which
    // the load queued; a later one shows the save alone.
    state->messages().back()->setTitle(u"Edited again before the quit"_s);
    quit.restart();
    const TerminationFlushOutcome again = state->library().terminationFlush();
    const double againMs = static_cast<double>(quit.nsecsElapsed()) / 1e6;

    std::printf("library_load notes=%d index_mb=%s listed_ms=%s gui_longest_block_ms=%s list_hand_over_ms=%s "
                "list_rows_ok=%d quit_unchanged_ms=%s quit_unchanged_ok=%d quit_one_changed_ms=%s "
                "quit_one_changed_ok=%d quit_next_change_ms=%s quit_next_change_ok=%d index_bytes_per_note=%s "
                "resident_bytes_per_note=%s resident_with_list_bytes_per_note=%s\n",
                count, decimal(static_cast<double>(indexBytes) / 1e6).c_str(), decimal(listedMs).c_str(),
                decimal(longestBlockMs).c_str(), decimal(handOverMs).c_str(), everyRow, decimal(unchangedMs).c_str(),
                unchanged != TerminationFlushOutcome::failed, decimal(changedMs).c_str(),
                changed == TerminationFlushOutcome::succeeded, decimal(againMs).c_str(),
                again == TerminationFlushOutcome::succeeded,
                decimal(static_cast<double>(indexBytes) / count).c_str(), decimal(residentPerNote).c_str(),
                decimal(residentWithListPerNote).c_str());
    std::fflush(stdout);
    // The blocking save of one changed note, as leaving a note's page, the
    // window losing the focus and the load's repairs make it: the GUI thread
    // waits for all of it. (The quit's own save, above, writes the index
    // whole.)
    double blockingMs = 0;
    bool blockingSaved = true;
    for (const qsizetype at : {qsizetype(1), state->messages().size() / 2}) {
        state->messages()[at]->setTitle(u"Edited before leaving its page"_s);
        quit.restart();
        blockingSaved = state->library().saveMessages() && blockingSaved;
        blockingMs = std::max(blockingMs, static_cast<double>(quit.nsecsElapsed()) / 1e6);
    }
    std::printf("library_load_blocking_save longest_of_two_ms=%s saved=%d\n", decimal(blockingMs).c_str(),
                blockingSaved);
    goals.check({"blocking save of one changed note (GUI thread blocked)", 100, "ms", bench::GoalBound::AtMost, 1},
                blockingMs);
    store.storage->waitForPendingSaves();
    const struct mallinfo2 saved = mallinfo2();
    std::printf("library_load_rss_after_saves rss_mb=%s heap_in_use_mb=%s heap_free_kept_mb=%s\n",
                decimal(static_cast<double>(residentBytes()) / 1e6).c_str(),
                decimal(static_cast<double>(saved.uordblks + saved.hblkhd) / 1e6).c_str(),
                decimal(static_cast<double>(saved.fordblks) / 1e6).c_str());
    goals.check({"in-process resident memory after three saves / index bytes", 3, "x"},
                static_cast<double>(residentBytes()) / static_cast<double>(indexBytes));
    state.reset();
    store.storage->waitForPendingSaves();
    return true;
}

// A plain parse of the index: its bytes read and parsed into a JSON document.
double plainParseMs(const QString& path) {
    QElapsedTimer timer;
    timer.start();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    return document.isArray() ? ms : -1;
}

// Two seconds of a quiet 440 Hz tone, 16-bit mono at 16 kHz.
bool writeRecording(const QString& path) {
    constexpr int kRate = 16000;
    constexpr int kSamples = 2 * kRate;
    QByteArray data;
    data.reserve(kSamples * 2);
    for (int i = 0; i < kSamples; ++i) {
        const auto sample = static_cast<qint16>(2000.0 * std::sin(2.0 * M_PI * 440.0 * i / kRate));
        data.append(static_cast<char>(sample & 0xff));
        data.append(static_cast<char>((sample >> 8) & 0xff));
    }
    const auto little = [](quint32 value, int bytes) {
        QByteArray out;
        for (int n = 0; n < bytes; ++n)
            out.append(static_cast<char>((value >> (8 * n)) & 0xff));
        return out;
    };
    const auto le32 = [&little](quint32 value) { return little(value, 4); };
    const auto le16 = [&little](quint32 value) { return little(value, 2); };
    QByteArray wav = "RIFF" + le32(36 + static_cast<quint32>(data.size())) + "WAVEfmt " + le32(16) + le16(1) +
                     le16(1) + le32(kRate) + le32(kRate * 2) + le16(2) + le16(16) + "data" +
                     le32(static_cast<quint32>(data.size())) + data;
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(wav) == wav.size();
}

// One start of the real program over the library, its window pinged from
// outside from the load's start until a few seconds after the start-up
// completed and its last index write after that.
struct OutsideRun {
    QByteArray output;
    double startedAtMs = 0;
    std::optional<double> loadingAtMs;
    std::optional<double> loadedAtMs;
    std::optional<double> initialisedAtMs;
    std::optional<double> listedAtMs;
    // When each watched line was first seen.
    QHash<QByteArray, double> seenAtMs;
    double startupLongestGapMs = 0;
    qint64 listedResidentKb = -1;
    qint64 endResidentKb = -1;
    qint64 endAnonKb = -1;
    // The index's whole writes after the start-up completed, and the saves
    // appended to its journal instead.
    qsizetype writes = 0;
    qsizetype journalAppends = 0;
};

// `loaded` is the line of the published list.
bool runOutside(const QString& display, const QProcessEnvironment& env, const QByteArray& loaded,
                const QStringList& arguments, const QList<QByteArray>& watched, X11WindowPing& ping, OutsideRun& run) {
    QProcess app;
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::MergedChannels);
    const QByteArray initialised = "VirevidState initialization completed";
    const QByteArray loading = "Completing deferred VirevidState initialization";
    // The saves of what the program does after its start-up are the index's
    // writes from then on.
    const QByteArray written = "[MessagePersistence] event=write ";
    const QByteArray journaled = "[MessagePersistence] event=journal-append ";
    qsizetype writesAtStartUp = -1;
    qsizetype writesSeen = 0;
    qsizetype appendsAtStartUp = -1;
    qsizetype appendsSeen = 0;
    std::optional<double> lastWriteAtMs;
    QByteArray traced;
    QObject::connect(&app, &QProcess::readyReadStandardOutput, [&] {
        const QByteArray chunk = app.readAllStandardOutput();
        traced += "@" + QByteArray::number(ping.nowMs() - run.startedAtMs, 'f', 1) + "\n" + chunk;
        run.output += chunk;
        if (!run.loadingAtMs && run.output.contains(loading)) {
            run.loadingAtMs = ping.nowMs();
            // What the load does counts from here; the window's own start before it.
            run.startupLongestGapMs = ping.longestGapMs();
            ping.resetGaps();
        }
        if (!run.loadedAtMs && run.output.contains(loaded))
            run.loadedAtMs = ping.nowMs();
        if (!run.initialisedAtMs && run.output.contains(initialised))
            run.initialisedAtMs = ping.nowMs();
        for (const QByteArray& line : watched) {
            if (!run.seenAtMs.contains(line) && run.output.contains(line))
                run.seenAtMs.insert(line, ping.nowMs());
        }
        const qsizetype writes = run.output.count(written);
        const qsizetype appends = run.output.count(journaled);
        if (run.initialisedAtMs && writesAtStartUp < 0) {
            writesAtStartUp = writes;
            appendsAtStartUp = appends;
        }
        if (run.initialisedAtMs && (writes > writesSeen || appends > appendsSeen))
            lastWriteAtMs = ping.nowMs();
        writesSeen = writes;
        appendsSeen = appends;
    });
    run.startedAtMs = ping.nowMs();
    app.start(QStringLiteral(MURMURSCRIBE_EXECUTABLE), arguments);
    if (!app.waitForStarted(10'000)) {
        std::fprintf(stderr, "the program did not start on %s\n", qPrintable(display));
        return false;
    }
    ping.start(app.processId());
    constexpr double kSettleMs = 4000;
    constexpr double kWritesSettleMs = 8000;
    constexpr double kAtMostMs = 60'000;
    const bool done = runUntil(
        [&] {
            if (run.loadedAtMs && !run.listedAtMs && ping.lastAnswerMs() && *ping.lastAnswerMs() > *run.loadedAtMs)
                run.listedAtMs = *ping.lastAnswerMs();
            // Before the first save after the start-up.
            if (run.listedAtMs && run.initialisedAtMs && run.listedResidentKb < 0)
                run.listedResidentKb = bench::statusKilobytes("VmRSS:", app.processId());
            if (app.state() == QProcess::NotRunning)
                return true;
            if (!run.listedAtMs || !run.initialisedAtMs || ping.nowMs() - *run.initialisedAtMs < kSettleMs)
                return false;
            return ping.nowMs() - *run.initialisedAtMs > kAtMostMs ||
                   (lastWriteAtMs && ping.nowMs() - *lastWriteAtMs > kWritesSettleMs);
        },
        180'000);
    // What the program logged, each piece after the time it was read at
    // ("@<ms from the start>"), to tell what a long gap was.
    if (const QByteArray dir = qgetenv("MURMUR_BENCH_PROGRAM_LOG_DIR"); !dir.isEmpty()) {
        QFile out(QString::fromLocal8Bit(dir) + u"/library_load_outside-"_s +
                  (arguments.isEmpty() ? u"deletion"_s : u"import"_s) + u".log"_s);
        if (out.open(QIODevice::WriteOnly))
            out.write(traced);
    }
    run.endResidentKb = bench::statusKilobytes("VmRSS:", app.processId());
    run.endAnonKb = bench::statusKilobytes("RssAnon:", app.processId());
    run.writes = writesSeen - std::max<qsizetype>(writesAtStartUp, 0);
    run.journalAppends = appendsSeen - std::max<qsizetype>(appendsAtStartUp, 0);
    const bool ran = app.state() == QProcess::Running;
    ping.stop();
    app.kill();
    app.waitForFinished(10'000);
    if (!done || !ran || !run.listedAtMs || ping.answers() == 0) {
        std::fprintf(stderr, "the program's window never answered after the load (answers=%d)\n", ping.answers());
        std::fwrite(run.output.right(4000).constData(), 1, static_cast<std::size_t>(run.output.right(4000).size()),
                    stderr);
        return false;
    }
    return true;
}

std::string gapsOver50Ms(const X11WindowPing& ping, double startedAtMs) {
    std::string longGaps;
    for (const auto& [endMs, lengthMs] : ping.longGaps())
        longGaps += (longGaps.empty() ? "" : ",") + decimal(endMs - lengthMs - startedAtMs) + "+" + decimal(lengthMs);
    return longGaps;
}

// The real program over the generated library, its window pinged from
// outside: once with a recording to import, then again over the same library
// with the automatic deletion of notes older than a year on, which moves the
// library's oldest notes to the Recycle Bin after the start-up.
bool measureOutside(int count) {
    Home home;
    const int aged = std::clamp(count / 100, 1, 100);
    if (!writeLibrary(home, count, aged))
        return false;
    malloc_trim(0);
    try {
        home.isolated.writeSettings("[General]\nhasCompletedOnboarding=true\n");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return false;
    }

    std::unique_ptr<PrivateXvfb> xvfb;
    try {
        xvfb = std::make_unique<PrivateXvfb>();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "no X server for the outside ping: %s\n", error.what());
        return false;
    }
    QProcessEnvironment env = home.isolated.environment();
    env.insert(u"DISPLAY"_s, xvfb->display());
    env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    env.remove(u"QT_QUICK_BACKEND"_s);
    env.remove(u"WAYLAND_DISPLAY"_s);
    env.remove(u"AT_SPI_BUS_ADDRESS"_s);

    const QString indexPath = home.library() + u"/messages.json"_s;
    const double indexBytes = static_cast<double>(QFileInfo(indexPath).size());
    const double parseMs = plainParseMs(indexPath);
    const QString recording = home.path() + u"/Meeting excerpt.wav"_s;
    if (parseMs < 0 || !writeRecording(recording)) {
        std::fprintf(stderr, "the index did not parse or the recording could not be written\n");
        return false;
    }

    OutsideRun imported;
    X11WindowPing importPing(xvfb->display(), 5);
    if (!importPing.connected()) {
        std::fprintf(stderr, "the ping client could not reach the X server\n");
        return false;
    }
    const QByteArray loaded = "VirevidState: Reloaded " + QByteArray::number(count) + " messages";
    if (!runOutside(xvfb->display(), env, loaded, {recording}, {}, importPing, imported))
        return false;
    const double importEndMs = importPing.nowMs();
    std::printf("library_load_outside notes=%d window_answers_ms=%s load_starts_ms=%s listed_ms=%s "
                "gui_longest_gap_ms=%s longest_round_trip_ms=%s gaps_over_50ms=[%s] before_load_longest_gap_ms=%s "
                "answers=%d\n",
                count, decimal(importPing.firstAnswerMs() - imported.startedAtMs).c_str(),
                decimal(imported.loadingAtMs.value_or(-1) - imported.startedAtMs).c_str(),
                decimal(*imported.listedAtMs - imported.startedAtMs).c_str(), decimal(importPing.longestGapMs()).c_str(),
                decimal(importPing.longestRoundTripMs()).c_str(), gapsOver50Ms(importPing, imported.startedAtMs).c_str(),
                decimal(imported.startupLongestGapMs).c_str(), importPing.answers());
    const double listedRatio = (*imported.listedAtMs - imported.startedAtMs) / parseMs;
    std::printf("library_load_outside_memory notes=%d plain_parse_ms=%s listed_rss_mb=%s imported_rss_mb=%s "
                "imported_rss_anon_mb=%s import_index_writes=%lld import_journal_appends=%lld\n",
                count, decimal(parseMs).c_str(), decimal(static_cast<double>(imported.listedResidentKb) / 1e3).c_str(),
                decimal(static_cast<double>(imported.endResidentKb) / 1e3).c_str(),
                decimal(static_cast<double>(imported.endAnonKb) / 1e3).c_str(), static_cast<long long>(imported.writes),
                static_cast<long long>(imported.journalAppends));
    std::fflush(stdout);

    // The second start: the automatic deletion runs once the start-up completed.
    try {
        home.isolated.writeSettings(
            "[General]\nhasCompletedOnboarding=true\nautoDeleteEnabled=true\nautoDeletePeriod=One Year\n");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return false;
    }
    const QByteArray deleting = "Auto-deleting messages older than";
    const QByteArray moved = "Moved " + QByteArray::number(aged) + " old messages to Recycle Bin";
    OutsideRun deleted;
    X11WindowPing deletePing(xvfb->display(), 5);
    if (!deletePing.connected() ||
        !runOutside(xvfb->display(), env, "VirevidState: Reloaded ", {}, {deleting, moved}, deletePing, deleted))
        return false;
    if (!deleted.seenAtMs.contains(deleting) || !deleted.seenAtMs.contains(moved)) {
        std::fprintf(stderr, "the program did not move the %d old notes to the Recycle Bin\n", aged);
        std::fwrite(deleted.output.right(4000).constData(), 1,
                    static_cast<std::size_t>(deleted.output.right(4000).size()), stderr);
        return false;
    }
    const double deletionStartMs = deleted.seenAtMs.value(deleting);
    const double deletionEndMs = deleted.seenAtMs.value(moved);
    std::printf("library_load_outside_deletion notes=%d moved=%d deletion_ms=%s gaps_over_50ms=[%s] "
                "index_writes=%lld journal_appends=%lld\n",
                count, aged, decimal(deletionEndMs - deletionStartMs).c_str(),
                gapsOver50Ms(deletePing, deleted.startedAtMs).c_str(), static_cast<long long>(deleted.writes),
                static_cast<long long>(deleted.journalAppends));
    std::fflush(stdout);

    goals.check({"program's longest unanswered ping from the load to the import's end", 100, "ms",
                 bench::GoalBound::AtMost, 1},
                importPing.longestGapMs());
    goals.check({"program's longest unanswered ping during the load", 100, "ms", bench::GoalBound::AtMost, 1},
                importPing.longestGapWithinMs(*imported.loadingAtMs, *imported.initialisedAtMs));
    goals.check({"program's longest unanswered ping during the import", 100, "ms", bench::GoalBound::AtMost, 1},
                importPing.longestGapWithinMs(*imported.initialisedAtMs, importEndMs));
    goals.check({"program's longest unanswered ping during a deletion", 100, "ms", bench::GoalBound::AtMost, 1},
                deletePing.longestGapWithinMs(deletionStartMs, deletionEndMs));
    // A save appended to the journal writes the notes that changed, not
    // the index: the import's saves are counted apart, above.
    goals.check({"whole index writes of one import", 1, "", bench::GoalBound::AtMost, 0},
                static_cast<double>(imported.writes));
    goals.check({"program's list on screen / plain parse of the same file", 1.5, "x"}, listedRatio);
    goals.check({"program's resident memory with the list drawn / index bytes", 3, "x"},
                static_cast<double>(imported.listedResidentKb) * 1e3 / indexBytes);
    goals.check({"program's resident memory after the import / index bytes", 3, "x"},
                static_cast<double>(imported.endResidentKb) * 1e3 / indexBytes);
    return true;
}

// The note counts to measure: the arguments, or the two sizes of the aims.
QList<int> countsFrom(int argc, char** argv) {
    QList<int> counts;
    for (int i = 1; i < argc; ++i)
        if (const int count = std::atoi(argv[i]); count > 0)
            counts.append(count);
    return counts.isEmpty() ? bench::sized(QList<int>{100'000, 300'000}, QList<int>{100}) : counts;
}

} // namespace

int main(int argc, char** argv) {
    const bench::MachineLoad load;
    QCoreApplication app(argc, argv);
    for (const int count : countsFrom(argc, argv)) {
        if (!measure(count) || !measureOutside(count))
            return 1;
    }
    return goals.held ? 0 : 1;
}
