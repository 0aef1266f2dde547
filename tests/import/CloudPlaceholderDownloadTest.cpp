/*
 * Checks how a cloud placeholder is resolved to its real file and how long the import waits for
 * the download. The tests script the statuses that a fake reports, and drive() runs the download
 * as a coroutine on a fake clock in half-second steps, recording its end as a path, an error or a
 * cancel. Waited times are therefore exact and can be compared as they are. The last test puts the
 * status reader for local files against a real temporary folder.
 */
#include "import/CloudPlaceholderDownload.h"

#include "core/CancelledError.h"
#include "core/LinuxFileOps.h"
#include "core/PosixError.h"
#include "fakes/core/FakeClock.h"
#include "fakes/platform/FakeCloudFileStatus.h"
#include "support/RunTask.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;
using Status = CloudFileStatus::DownloadStatus;

namespace {

const QByteArray kCloud = "/home/u/Library/Mobile Documents/com~apple~CloudDocs/";
const QByteArray kLocal = "/home/u/Music/";

// Drives the download on the fake clock: each pending half-second sleep is
// run out by advancing the clock, so no test waits for real time.
struct DownloadRun {
    // Set only when the download returned a path; an error fills the domain and code instead, and
    // a cancel sets just its flag.
    std::optional<QByteArray> path;
    QString domain;
    qint64 code = 0;
    bool cancelled = false;
    double waitedSeconds = 0;
};

DownloadRun drive(FakeCloudFileStatus& status, FakeClock& clock, const QByteArray& url, std::stop_source* stop = nullptr,
          double stopAfterSeconds = -1) {
    DownloadRun run;
    bool done = false;
    // The lambda captures nothing and gets everything as parameters: captures would live in the
    // lambda object, which is gone at the end of this statement, while parameters are kept in the
    // coroutine frame. The two references point to locals that outlive the loop.
    auto body = [](QCoro::Task<QByteArray> task, DownloadRun& out, bool& finished) -> QCoro::Task<> {
        try {
            out.path = co_await std::move(task);
        } catch (const CancelledError&) {
            out.cancelled = true;
        } catch (const Error& error) {
            out.domain = error.errorDomain();
            out.code = error.domainCode();
        }
        finished = true;
    }(CloudPlaceholderDownload::downloadIfNeeded(url, status, clock, clock, stop ? stop->get_token() : std::stop_token{}),
      run, done);
    // The loop below is bounded at 2,000 steps, which is 1,000 s of fake time and well past the
    // 600.5 s that the longest case needs.
    const double start = clock.monotonicSeconds();
    // Each step lets the coroutine register its next sleep, then runs it out.
    for (int step = 0; !done && step < 2'000; ++step) {
        QCoreApplication::processEvents();
        if (done)
            break;
        // Checked before the clock moves, so the stop arrives while the coroutine sleeps. A
        // negative stopAfterSeconds means that no stop is requested.
        if (stop && stopAfterSeconds >= 0 && clock.monotonicSeconds() - start >= stopAfterSeconds)
            stop->request_stop();
        clock.advance(std::chrono::milliseconds(500));
        QCoreApplication::processEvents();
    }
    runTask(std::move(body));
    run.waitedSeconds = clock.monotonicSeconds() - start;
    return run;
}

} // namespace

// Which file a URL stands for: a placeholder stub names its real sibling.
TEST(CloudPlaceholderDownload, resolvesAPlaceholderToItsRealName) {
    struct Case {
        QByteArray url;
        QByteArray target;
    };
    // A stub has a leading dot, the ending .icloud in lower case and at least one character
    // between them: .x.icloud gives x, while .icloud alone would leave nothing and stays as it is.
    const Case cases[] = {
        {"/d/.Interview.m4a.icloud", "/d/Interview.m4a"},
        {"/d/.song.mp3.icloud", "/d/song.mp3"},
        {"/d/.x.icloud", "/d/x"},
        {"/d/.x.ICLOUD", "/d/.x.ICLOUD"},
        {"/d/x.icloud", "/d/x.icloud"},
        {"/d/.icloud", "/d/.icloud"},
        {"/d/song.mp3", "/d/song.mp3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        EXPECT_EQ(CloudPlaceholderDownload::downloadTarget(c.url), c.target);
    }
    // A stub counts in any folder, not just below the cloud folder, and the folder's name is
    // matched with its case.
    EXPECT_TRUE(CloudPlaceholderDownload::isICloudDrivePath(kCloud + "a.m4a"));
    EXPECT_TRUE(CloudPlaceholderDownload::isICloudDrivePath("/d/.a.icloud"));
    EXPECT_FALSE(CloudPlaceholderDownload::isICloudDrivePath("/d/mobile documents/a.m4a"));
}

// The algorithm on the statuses that a placeholder-keeping folder reports.
TEST(CloudPlaceholderDownload, waitsForTheDownloadOnlyWhenNeeded) {
    struct Case {
        const char* name;
        QByteArray url;
        std::function<void(FakeCloudFileStatus&)> script;
        std::optional<QByteArray> path;
        // 0 stands for success, -1 for a file that is not there and -2 for a download that ran out
        // of time.
        qint64 code;
        int requests;
        double waited;
    };
    const Case cases[] = {
        {"current: at once, no request", kCloud + "a.m4a",
         [](FakeCloudFileStatus& s) { s.setStatuses(kCloud + "a.m4a", {Status::current}); }, kCloud + "a.m4a", 0, 0, 0},
        {"a stub becomes current", kCloud + ".song.mp3.icloud",
         [](FakeCloudFileStatus& s) {
             // The first status is read before the request and the others at 0.5 s and 1.0 s,
             // which gives one request and 1.0 s of waiting.
             s.setStatuses(kCloud + "song.mp3", {Status::notDownloaded, Status::notDownloaded, Status::current});
         },
         kCloud + "song.mp3", 0, 1, 1.0},
        {"downloaded but not current", kCloud + "a.m4a",
         [](FakeCloudFileStatus& s) { s.setStatuses(kCloud + "a.m4a", {Status::downloaded, Status::current}); },
         kCloud + "a.m4a", 0, 1, 0.5},
        {"a local file outside the cloud: no request", kLocal + "a.m4a",
         [](FakeCloudFileStatus& s) { s.setFile(kLocal + "a.m4a", 10); }, kLocal + "a.m4a", 0, 0, 0},
        {"a stub outside the cloud without its sibling", kLocal + ".x.icloud",
         [](FakeCloudFileStatus& s) { s.setFile(kLocal + ".x.icloud", 200); }, kLocal + ".x.icloud", 0, 0, 0},
        {"nothing there outside the cloud", kLocal + "gone.m4a", [](FakeCloudFileStatus&) {}, std::nullopt, -1, 0, 0},
        {"a file that gains bytes before it is current", kCloud + "a.m4a",
         [](FakeCloudFileStatus& s) {
             s.setStatuses(kCloud + "a.m4a", {Status::notDownloaded});
             // The status stays notDownloaded throughout; the one byte found at the first poll is
             // enough to accept the file after 0.5 s.
             s.setFile(kCloud + "a.m4a", 1);
         },
         kCloud + "a.m4a", 0, 1, 0.5},
        {"a zero-byte file is polled until current", kCloud + "a.m4a",
         [](FakeCloudFileStatus& s) {
             // With no bytes in the file only the status counts: the polls at 0.5, 1.0 and 1.5 s
             // go on waiting, and the one at 2.0 s ends it.
             s.setStatuses(kCloud + "a.m4a", {Status::notDownloaded, Status::notDownloaded, Status::notDownloaded,
                                              Status::notDownloaded, Status::current});
             s.setFile(kCloud + "a.m4a", 0);
         },
         kCloud + "a.m4a", 0, 1, 2.0},
        {"no status in the cloud folder still asks", kCloud + "a.m4a",
         [](FakeCloudFileStatus& s) { s.setStatuses(kCloud + "a.m4a", {std::nullopt, Status::current}); },
         kCloud + "a.m4a", 0, 1, 0.5},
        {"a download that never completes", kCloud + "a.m4a",
         [](FakeCloudFileStatus& s) { s.setStatuses(kCloud + "a.m4a", {Status::notDownloaded}); }, std::nullopt, -2,
         1, 600.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeCloudFileStatus status;
        FakeClock clock;
        c.script(status);
        const DownloadRun run = drive(status, clock, c.url);
        EXPECT_EQ(run.path, c.path);
        EXPECT_EQ(run.code, c.code);
        if (c.code != 0) {
            EXPECT_EQ(run.domain, u"VirevidState"_s);
        }
        EXPECT_EQ(status.downloadRequests.size(), c.requests);
        EXPECT_DOUBLE_EQ(run.waitedSeconds, c.waited);
    }
}

// Exactly 600 s of waiting is still in time; the texts are fixed.
TEST(CloudPlaceholderDownload, theTimeoutCountsMonotonicTimeAfterTheRequest) {
    FakeCloudFileStatus status;
    FakeClock clock;
    // Index n is read at n times 0.5 s, so the current status at index 1,201 is met at 600.5 s.
    // The case above that never completes gives up at that same moment, which shows that the
    // status is looked at before the time limit is judged.
    QList<std::optional<Status>> statuses(1'201, Status::notDownloaded);
    statuses.append(Status::current);
    status.setStatuses(kCloud + "a.m4a", statuses);
    // The first read answers before the request; the 1,200th poll, at
    // exactly 600 s, is not yet current and does not give up, so the next
    // one finds the file.
    const DownloadRun run = drive(status, clock, kCloud + "a.m4a");
    EXPECT_EQ(run.path, kCloud + "a.m4a");
    EXPECT_DOUBLE_EQ(run.waitedSeconds, 600.5);

    EXPECT_EQ(CloudDownloadError(CloudDownloadError::Kind::fileNotFound).userText(), u"File not found"_s);
    EXPECT_EQ(CloudDownloadError(CloudDownloadError::Kind::timedOut).userText(),
              u"iCloud download timed out after 10 minutes"_s);
}

// A refused request is passed on as it came; a stop during a wait ends the
// call as cancelled without another status read.
TEST(CloudPlaceholderDownload, passesOnARefusalAndEndsOnAStop) {
    {
        FakeCloudFileStatus status;
        FakeClock clock;
        status.setStatuses(kCloud + "a.m4a", {Status::notDownloaded});
        status.refuseDownloads(std::make_exception_ptr(PosixError(EACCES, u"download", u"x"_s)));
        const DownloadRun run = drive(status, clock, kCloud + "a.m4a");
        EXPECT_EQ(run.domain, u"posix"_s);
        EXPECT_EQ(run.code, EACCES);
    }
    {
        FakeCloudFileStatus status;
        FakeClock clock;
        status.setStatuses(kCloud + "a.m4a", {Status::notDownloaded});
        std::stop_source stop;
        const DownloadRun run = drive(status, clock, kCloud + "a.m4a", &stop, 2.0);
        EXPECT_TRUE(run.cancelled);
        EXPECT_LE(run.waitedSeconds, 2.5);
        // One read before the request and polls at 0.5, 1.0, 1.5 and 2.0 s make five. The stop
        // comes at 2.0 s, after that poll, and drive() still advances the clock once more, hence
        // the bound of 2.5 s.
        const int readsAtStop = status.statusReads;
        EXPECT_EQ(readsAtStop, 1 + 4);
    }
}

// On Linux an existing regular file is current and anything else has no
// status, so a local import never waits; a request always fails.
TEST(LocalCloudFileStatus, saysCurrentForARegularFileAndRefusesEveryDownload) {
    QTemporaryDir root;
    const QByteArray file = QFile::encodeName(root.filePath(u"a.m4a"_s));
    const QByteArray fifo = QFile::encodeName(root.filePath(u"pipe"_s));
    const QByteArray missing = QFile::encodeName(root.filePath(u"gone.m4a"_s));
    {
        // The inner scope closes the file, so its three bytes are written out before the size is
        // asked for.
        QFile out(QFile::decodeName(file));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("abc");
    }
    // A FIFO exists but is no regular file. Opening one to read normally blocks until a writer
    // comes, so its status has to be found without opening it.
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    LocalCloudFileStatus status(std::make_shared<LinuxFileOps>());

    EXPECT_EQ(status.downloadingStatus(file), Status::current);
    EXPECT_EQ(status.downloadingStatus(fifo), std::nullopt);
    EXPECT_EQ(status.downloadingStatus(missing), std::nullopt);
    EXPECT_EQ(status.fileSize(file), 3);

    try {
        status.startDownloading(missing);
        ADD_FAILURE() << "a missing file was requested";
    } catch (const PosixError& error) {
        EXPECT_EQ(error.errorNumber(), ENOENT);
    }
    try {
        status.startDownloading(fifo);
        ADD_FAILURE() << "a FIFO was requested";
    } catch (const Error& error) {
        EXPECT_EQ(error.userText(), u"not a regular file"_s);
    }

    // A missing file outside any cloud folder: -1 at once, no wait.
    FakeClock clock;
    bool failed = false;
    try {
        // Nothing advances this clock, so a download that went to sleep on it would not come back;
        // that this call and the one below return shows that neither waits.
        runTask(CloudPlaceholderDownload::downloadIfNeeded(missing, status, clock, clock));
    } catch (const CloudDownloadError& error) {
        failed = error.domainCode() == -1;
    }
    EXPECT_TRUE(failed);
    EXPECT_EQ(runTask(CloudPlaceholderDownload::downloadIfNeeded(file, status, clock, clock)), file);
}
