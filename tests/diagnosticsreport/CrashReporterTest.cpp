/*
 * Checks the way of a crash report from the folder it is left in to the upload. shouldAsk picks
 * new reports by birth time and moves a cursor and a prompt date in the settings; checkAtLaunch
 * shows the prompt and retries the pending list; uploadPendingReports redacts, posts and clears
 * entries. The fixture puts fakes in place of clock, dialogs, settings and transport, but the
 * reports are real files in a temporary folder. Since this state belongs to the fixture, a second
 * reporter made in the same test finds what the first one left and plays the next launch.
 */
#include "diagnosticsreport/CrashReporter.h"

#include "core/StoredJson.h"
#include "diagnosticsreport/CrashReporterSettings.h"
#include "diagnosticsreport/CrashUploadTransport.h"
#include "fakes/core/FakeClock.h"
#include "fakes/core/ForwardingFileOps.h"
#include "fakes/platform/FakeDialogService.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Seconds since 1970, as FakeClock is given them. The settings and the birth times count from the
// reference date instead, so tests go through crashReferenceNow() and never mix this value with
// those.
constexpr double kCrashNow1970 = 1'800'000'000.0;
constexpr double kCrashDay = 86'400.0;

double crashReferenceNow() { return StoredJson::referenceDateSecondsFrom1970(kCrashNow1970); }

// The real file calls, with birth times the test chose for the files it
// names: the real ones of files made in a row may be equal.
class CrashBirthTimeFileOps final : public ForwardingFileOps {
public:
    void setBirthTime(const QString& path, double referenceSeconds) {
        // Keyed by the encoded bytes, because statx receives a char path. A birth time is found
        // only when the caller passes the same full path that was registered here.
        m_births.insert(QFile::encodeName(path), referenceSeconds);
    }
    int statx(int directoryFd, const char* path, int flags, unsigned int mask, struct statx* info) override {
        const int result = ForwardingFileOps::statx(directoryFd, path, flags, mask, info);
        const auto found = m_births.constFind(QByteArray(path));
        // A failed call keeps its error, so a missing file does not come to life through a
        // registered birth time. Files the test did not name keep the real answer.
        if (result == 0 && found != m_births.cend()) {
            const double since1970 = StoredJson::secondsSince1970FromReferenceDate(*found);
            // The mask bit tells the caller that the birth time is valid. It is set here because
            // the file system under the temporary folder may not report one.
            info->stx_mask |= STATX_BTIME;
            // The fraction is cut off and the nanoseconds are zeroed, so birth times fall on whole
            // seconds; ages used in tests should therefore be whole numbers too.
            info->stx_btime.tv_sec = static_cast<qint64>(since1970);
            info->stx_btime.tv_nsec = 0;
        }
        return result;
    }

private:
    QHash<QByteArray, double> m_births;
};

// Answers each post with the next scripted status (200 when none is left)
// and records what it was given.
class FakeCrashUploadTransport final : public CrashUploadTransport {
public:
    struct Post {
        QUrl endpoint;
        QByteArray body;
        QString appVersion;
    };
    QCoro::Task<int> post(QUrl endpoint, QByteArray body, QString appVersion) override {
        // Recorded before the status is chosen, so failed posts are counted in posts as well.
        posts.push_back({std::move(endpoint), std::move(body), std::move(appVersion)});
        int status = 200;
        // Statuses are consumed in the order of the posts: {500, 200} fails the first report and
        // accepts the second, and any further one gets 200.
        if (!statuses.empty()) {
            status = statuses.front();
            statuses.pop_front();
        }
        co_return status;
    }

    std::vector<Post> posts;
    std::deque<int> statuses;
};

struct CrashToast {
    QString text;
    double seconds = 0;
};

class CrashReporterTest : public ::testing::Test {
protected:
    // The members are initialised before this body runs, so folder already holds its path here.
    CrashReporterTest() { QDir().mkpath(folder); }

    // A report file named as the handler names them, born `age` seconds
    // before the test's now.
    QString addReport(const QString& stamp, double age, const QByteArray& content = "{\n\"pid\": 42\n}\n") {
        const QString path = folder + u"/murmurscribe-"_s + stamp + u".ips"_s;
        writeFile(path, content);
        // The age is turned into a reference date by subtraction: an age of 60 means born 60
        // seconds before now, and a smaller age is a newer report. The date in the file name plays
        // no part in this.
        files.setBirthTime(path, crashReferenceNow() - age);
        return path;
    }
    static void writeFile(const QString& path, const QByteArray& content) {
        QFile file(path);
        // In a void helper a failed ASSERT leaves only the helper; the calling test carries on
        // with the file missing.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // The base configuration, with an upload host and a user's home folder and login for the
    // redaction. Tests that need another setup take a copy and change single fields.
    CrashReporter::Config config() const {
        return {folder, u"murmurscribe"_s, {u"2.1"_s, u"45"_s}, u"https://crash.example"_s,
                u"/home/ada"_s, u"ada"_s, false};
    }
    std::unique_ptr<CrashReporter> makeReporter(CrashReporter::Config with) {
        // The toast callback captures this, so a reporter must not outlive the fixture. Each call
        // makes a new reporter over the same fakes.
        return std::make_unique<CrashReporter>(
            CrashReporter::Services{settings, clock, files, dialogs, transport,
                                    [this](const QString& text, double seconds) {
                                        toasts.push_back({text, seconds});
                                    }},
            std::move(with));
    }
    std::unique_ptr<CrashReporter> makeReporter() { return makeReporter(config()); }

    // Read from the settings rather than from a reporter, so it shows what the next launch would
    // find.
    QStringList pending() const { return CrashReporterSettings::pendingUploads.read(settings); }

    TempDir root;
    // Built from root, so root has to stay declared above it.
    QString folder = root.path() + u"/DiagnosticReports"_s;
    CrashBirthTimeFileOps files;
    FakeSettingsStore settings;
    FakeClock clock{kCrashNow1970};
    FakeDialogService dialogs;
    FakeCrashUploadTransport transport;
    std::vector<CrashToast> toasts;
};

TEST_F(CrashReporterTest, shouldAskDecidesOnCursorDeclinesAndTheLastPrompt) {
    using Kind = CrashReportDecision::Kind;
    // Ages are in seconds before now, and an absent optional means that the setting is not written
    // at all.
    struct Case {
        const char* name;
        std::vector<double> reportAges;
        std::optional<double> cursorAge;
        std::optional<double> lastAskAge;
        QString declines;
        QString version;
        Kind kind;
        // Indices into the reports, in the order offered.
        std::vector<int> offered;
        // The cursor afterwards, as an age; none: the now of the check.
        std::optional<double> cursorAfterAge;
    };
    // Reports are offered newest first and at most three at a time: of the ages 500, 400, 100, 300
    // and 200, the offer is 100, 200, 300, which are indices 2, 4 and 3. The cursor goes to the
    // newest report found, even when no prompt follows, as after a prompt ten hours ago. A prompt
    // exactly a day old no longer holds back the next. A cap counts for its own version only.
    const Case cases[] = {
        {"first launch with old reports", {3 * kCrashDay, 2 * kCrashDay}, {}, {}, {}, u"2.1"_s,
         Kind::cursorCreated, {}, 0.0},
        {"nothing newer than the cursor", {3 * kCrashDay}, 2 * kCrashDay, {}, {}, u"2.1"_s, Kind::nothingNew, {},
         2 * kCrashDay},
        {"two new a day after the last prompt", {600, 60}, kCrashDay, kCrashDay, {}, u"2.1"_s, Kind::ask, {1, 0},
         60.0},
        {"five new: the three newest", {500, 400, 100, 300, 200}, kCrashDay, {}, {}, u"2.1"_s, Kind::ask,
         {2, 4, 3}, 100.0},
        {"a prompt ten hours ago", {60}, kCrashDay, 10 * 3600.0, {}, u"2.1"_s, Kind::askedRecently, {}, 60.0},
        {"capped for this version", {60}, kCrashDay, {}, u"2.1:capped"_s, u"2.1"_s, Kind::declinesCapped, {},
         60.0},
        {"capped for an older version", {60}, kCrashDay, {}, u"2.1:capped"_s, u"2.2"_s, Kind::ask, {0}, 60.0},
        {"one decline for this version", {60}, kCrashDay, {}, u"2.1:1"_s, u"2.1"_s, Kind::ask, {0}, 60.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one fixture, so reports and settings of the row before are cleared first;
        // a leftover report would be offered again or move the cursor. Birth times kept in files
        // do no harm, since addReport sets them anew for each name it reuses.
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        settings = FakeSettingsStore();
        QStringList paths;
        for (size_t i = 0; i < c.reportAges.size(); ++i)
            paths.append(addReport(u"2026-12-0%1-101500"_s.arg(i + 1), c.reportAges[i]));
        if (c.cursorAge)
            CrashReporterSettings::seenCursor.write(settings, crashReferenceNow() - *c.cursorAge);
        if (c.lastAskAge)
            CrashReporterSettings::lastAskDate.write(settings, crashReferenceNow() - *c.lastAskAge);
        if (!c.declines.isEmpty())
            CrashReporterSettings::declines.write(settings, c.declines);
        // Taken before the call, because shouldAsk itself writes the date when it decides to ask.
        const double lastAskBefore = CrashReporterSettings::lastAskDate.read(settings);

        const CrashReportDecision decision = CrashReporter::shouldAsk(files, folder, u"murmurscribe", settings,
                                                                      c.version, crashReferenceNow());
        QStringList offered;
        for (const int index : c.offered)
            offered.append(paths.at(index));
        EXPECT_EQ(decision, (CrashReportDecision{c.kind, offered}));
        EXPECT_DOUBLE_EQ(CrashReporterSettings::seenCursor.read(settings), crashReferenceNow() - *c.cursorAfterAge);
        // Only a prompt moves the last prompt's date.
        EXPECT_DOUBLE_EQ(CrashReporterSettings::lastAskDate.read(settings),
                         c.kind == Kind::ask ? crashReferenceNow() : lastAskBefore);
    }
}

// The two older of five were marked seen with the rest and are never offered.
TEST_F(CrashReporterTest, reportsLeftOutOfAPromptAreNeverOfferedAgain) {
    // The reports below are 100 to 500 seconds old and so all newer than this cursor. The first
    // check offers the three newest and moves the cursor to the one aged 100, which leaves those
    // aged 400 and 500 behind it.
    CrashReporterSettings::seenCursor.write(settings, crashReferenceNow() - kCrashDay);
    for (int i = 0; i < 5; ++i)
        addReport(u"2026-12-0%1-101500"_s.arg(i + 1), 100.0 * (i + 1));
    EXPECT_EQ(CrashReporter::shouldAsk(files, folder, u"murmurscribe", settings, u"2.1"_s, crashReferenceNow()).kind,
              CrashReportDecision::Kind::ask);
    // Two days on, the last prompt no longer stands in the way, so nothingNew can only come from
    // the cursor.
    EXPECT_EQ(CrashReporter::shouldAsk(files, folder, u"murmurscribe", settings, u"2.1"_s,
                                       crashReferenceNow() + 2 * kCrashDay)
                  .kind,
              CrashReportDecision::Kind::nothingNew);
}

TEST(CrashReporter, recordDeclineCountsPerVersionAndCapsAtTheSecond) {
    struct Case {
        QString stored;
        QString version;
        QString expected;
    };
    // The stored value is the version, a colon and a count or the word capped. For the same
    // version 1 becomes capped, and so does 7; a count that cannot be read starts over at 1.
    // Another version replaces the entry, so only one version is remembered at a time.
    const Case cases[] = {
        {{}, u"2.1"_s, u"2.1:1"_s},
        {u"2.1:1"_s, u"2.1"_s, u"2.1:capped"_s},
        {u"2.1:"_s, u"2.1"_s, u"2.1:1"_s},
        {u"2.1:x"_s, u"2.1"_s, u"2.1:1"_s},
        {u"2.1:7"_s, u"2.1"_s, u"2.1:capped"_s},
        {u"2.1:capped"_s, u"2.2"_s, u"2.2:1"_s},
        // "2.1" is not the version of "2.10:1".
        {u"2.10:1"_s, u"2.1"_s, u"2.1:1"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toStdString() + " " + c.version.toStdString());
        FakeSettingsStore settings;
        // A null string leaves the setting unwritten, which is the very first decline.
        if (!c.stored.isNull())
            CrashReporterSettings::declines.write(settings, c.stored);
        CrashReporter::recordDecline(settings, c.version);
        EXPECT_EQ(CrashReporterSettings::declines.read(settings), c.expected);
    }
}

TEST(CrashReporter, redactUserPathsBlanksOnlyTheUsersOwnFolder) {
    struct Case {
        QString text;
        QString expected;
    };
    // A match has to end where the folder name ends: /home/ada is replaced before a slash, a quote
    // or the end of the text, but /home/adam is left alone. In the last row both the configured
    // home and the form built from the login become /home/USER.
    const Case cases[] = {
        {u"at /home/ada/src/x.cpp and /home/ada"_s, u"at /home/USER/src/x.cpp and /home/USER"_s},
        {u"\"/home/ada\""_s, u"\"/home/USER\""_s},
        // Other users' folders stay as they are.
        {u"/home/bob/notes /home/adam/x"_s, u"/home/bob/notes /home/adam/x"_s},
        // The login's own form, when the home folder lies elsewhere.
        {u"/srv/users/ada/a /home/ada/b"_s, u"/home/USER/a /home/USER/b"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const QString home = c.text.startsWith(u"/srv"_s) ? u"/srv/users/ada"_s : u"/home/ada"_s;
        EXPECT_EQ(CrashReporter::redactUserPaths(c.text, home, u"ada"_s), c.expected);
    }
    // A home of / would match the start of every absolute path, so it must not be replaced. A null
    // home and login leave the text as it is.
    EXPECT_EQ(CrashReporter::redactUserPaths(u"/a/b"_s, u"/"_s, {}), u"/a/b"_s);
    EXPECT_EQ(CrashReporter::redactUserPaths(u"/a/b"_s, {}, {}), u"/a/b"_s);
}

TEST_F(CrashReporterTest, sendsEachReportRedactedWithTheVersionAndThanksOnceForANewBatch) {
    const QString first = addReport(u"2026-12-01-101500"_s, 60, "{\"pid\": 1, \"at\": \"/home/ada/x\"}");
    const QString second = addReport(u"2026-12-02-101500"_s, 30);
    // The first report meets the 500 and the second the 200, so one failure must not stop the rest
    // of the batch.
    transport.statuses = {500, 200};
    const auto reporter = makeReporter();
    // The true marks a batch the user has just agreed to, which is what allows the thanks.
    runTask(reporter->uploadPendingReports({first, second}, true));

    ASSERT_EQ(transport.posts.size(), 2u);
    EXPECT_EQ(transport.posts[0].endpoint, QUrl(u"https://crash.example/report"_s));
    EXPECT_EQ(transport.posts[0].appVersion, u"2.1 (45)"_s);
    EXPECT_EQ(transport.posts[0].body, QByteArray("{\"pid\": 1, \"at\": \"/home/USER/x\"}"));
    // The 500 stays for the next launch; the sent one is gone from the list.
    EXPECT_EQ(pending(), QStringList{first});
    // One toast for the batch, although only one of the two reports got through.
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].text, u"Crash report sent — thank you!"_s);
    EXPECT_DOUBLE_EQ(toasts[0].seconds, 2.5);
}

TEST_F(CrashReporterTest, aReportThatFailedIsSentAtTheNextLaunchWithoutAToast) {
    const QString report = addReport(u"2026-12-01-101500"_s, 60);
    // With the cursor at now the report does not count as new, so the next launch retries it from
    // the pending list without a prompt.
    CrashReporterSettings::seenCursor.write(settings, crashReferenceNow());
    transport.statuses = {500};
    // The temporary reporter lives until the whole statement ends, so it is still there while
    // runTask runs the upload.
    runTask(makeReporter()->uploadPendingReports({report}, true));
    EXPECT_EQ(pending(), QStringList{report});
    EXPECT_TRUE(toasts.empty());

    const auto nextLaunch = makeReporter();
    nextLaunch->checkAtLaunch();
    // checkAtLaunch hands back no task to wait for, so the test spins until the list is empty.
    // nextLaunch is a named variable so that the reporter stays alive meanwhile.
    ASSERT_TRUE(spinUntil([&] { return pending().isEmpty(); }));
    EXPECT_EQ(transport.posts.size(), 2u);
    EXPECT_TRUE(toasts.empty());
    EXPECT_EQ(dialogs.count(), 0);
}

TEST_F(CrashReporterTest, dropsReportsTooLargeUnreadableOrNotUtf8) {
    // The bound itself is allowed and one byte more is not, so the two files differ by a single
    // byte.
    const QString limit = addReport(u"2026-12-01-101500"_s, 60, QByteArray(CrashReporter::kMaxReportBytes, 'a'));
    const QString large =
        addReport(u"2026-12-02-101500"_s, 50, QByteArray(CrashReporter::kMaxReportBytes + 1, 'a'));
    const QString huge = addReport(u"2026-12-03-101500"_s, 40, QByteArray(3 * 1024 * 1024, 'a'));
    // The byte 0xE9 followed by t is not valid UTF-8, so this report cannot be read as text for
    // redaction.
    const QString latin1 = addReport(u"2026-12-04-101500"_s, 30, "{\"pid\": 1, \"x\": \"\xe9t\xe9\"}");
    const QString gone = folder + u"/murmurscribe-2026-12-05-101500.ips"_s;
    const auto reporter = makeReporter();

    runTask(reporter->uploadPendingReports({large, huge, latin1, gone}, true));
    EXPECT_TRUE(transport.posts.empty());
    // Dropped means taken off the list: a report that can never be sent would otherwise be tried
    // again at each launch.
    EXPECT_TRUE(pending().isEmpty());
    // Nothing of the newly agreed batch was sent.
    EXPECT_TRUE(toasts.empty());

    // A report of exactly the limit still goes.
    runTask(reporter->uploadPendingReports({limit}, true));
    ASSERT_EQ(transport.posts.size(), 1u);
    // The filler contains no path, so redaction leaves the size unchanged.
    EXPECT_EQ(transport.posts[0].body.size(), CrashReporter::kMaxReportBytes);
}

// The pending list is a setting; what it names is read only when it is one
// of our reports in our folder.
TEST_F(CrashReporterTest, dropsPendingPathsThatAreNotOwnReportsUnread) {
    // The regular files hold this readable, small report, so their content gives no ground for
    // refusal and only the path can.
    const QByteArray report = "{\"pid\": 7}";
    const QString outside = root.path() + u"/murmurscribe-2026-12-01-101500.ips"_s;
    writeFile(outside, report);
    // Starts with the report folder but leads back out of it, to the same file as outside;
    // comparing prefixes alone would let it through.
    const QString throughDots = folder + u"/../murmurscribe-2026-12-01-101500.ips"_s;
    const QString link = folder + u"/murmurscribe-2026-12-02-101500.ips"_s;
    // The link has a proper name in the proper folder, yet its target lies outside.
    ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(link).constData()), 0);
    const QString fifo = folder + u"/murmurscribe-2026-12-03-101500.ips"_s;
    // Opening a FIFO for reading blocks while nobody writes to it, so a reporter that simply
    // opened this path would hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString otherName = folder + u"/notes.txt"_s;
    writeFile(otherName, report);
    const QString otherProgram = folder + u"/otherprogram-2026-12-04-101500.ips"_s;
    writeFile(otherProgram, report);
    const QString hidden = folder + u"/.murmurscribe-2026-12-05-101500.ips"_s;
    writeFile(hidden, report);
    const QString relative = u"murmurscribe-2026-12-06-101500.ips"_s;
    const QStringList paths{outside, throughDots, link, fifo, otherName, otherProgram, hidden, relative};
    // Stored first, so that the empty list at the end shows the entries were removed and not just
    // skipped.
    CrashReporterSettings::pendingUploads.write(settings, paths);

    runTask(makeReporter()->uploadPendingReports(paths, false));
    EXPECT_TRUE(transport.posts.empty());
    EXPECT_TRUE(pending().isEmpty());
}

TEST_F(CrashReporterTest, thePromptSendsOnTheFirstButtonAndDeclinesOnTheSecond) {
    CrashReporterSettings::seenCursor.write(settings, crashReferenceNow() - kCrashDay);
    const QString report = addReport(u"2026-12-01-101500"_s, 60);
    const auto reporter = makeReporter();
    reporter->checkAtLaunch();
    ASSERT_EQ(dialogs.count(), 1);
    const AlertSpec& alert = dialogs.last();
    EXPECT_EQ(alert.title, u"Murmurscribe quit unexpectedly last time"_s);
    EXPECT_FALSE(alert.message.isEmpty());
    EXPECT_EQ(alert.buttons, (QStringList{u"Send Report"_s, u"Don't Send"_s}));
    // Index 1 is Don't Send, so Escape never sends a report.
    EXPECT_EQ(alert.escapeButtonIndex, 1);
    EXPECT_EQ(alert.style, AlertSpec::Style::informational);
    dialogs.press(0);
    // The upload goes on after the button press, and the toast comes once the batch is done, so
    // the test waits for it before counting posts.
    ASSERT_TRUE(spinUntil([&] { return toasts.size() == 1; }));
    EXPECT_EQ(transport.posts.size(), 1u);
    EXPECT_TRUE(pending().isEmpty());
    // A second call in the same launch does nothing.
    addReport(u"2026-12-02-101500"_s, 30);
    // With a fresh report and the prompt date reset, only the once-per-launch rule is left to keep
    // the second call from asking.
    CrashReporterSettings::lastAskDate.write(settings, 0);
    reporter->checkAtLaunch();
    EXPECT_EQ(dialogs.count(), 1);

    // A new reporter has not checked yet. The report aged 30 is newer than the cursor, which the
    // first prompt moved to the one aged 60, so it is offered now.
    const auto nextLaunch = makeReporter();
    nextLaunch->checkAtLaunch();
    ASSERT_EQ(dialogs.count(), 2);
    dialogs.press(1);
    // The decline is counted for version 2.1. The post count stays at one and nothing is queued,
    // so the declined report is not sent later either.
    EXPECT_EQ(CrashReporterSettings::declines.read(settings), u"2.1:1"_s);
    EXPECT_EQ(transport.posts.size(), 1u);
    EXPECT_TRUE(pending().isEmpty());
}

TEST_F(CrashReporterTest, offersAndSendsNothingWithoutAHostOrUnderATestRunner) {
    CrashReporterSettings::seenCursor.write(settings, crashReferenceNow() - kCrashDay);
    const QString report = addReport(u"2026-12-01-101500"_s, 60);
    // The same report is both new and pending, so each setup has something to offer and something
    // to send.
    CrashReporterSettings::pendingUploads.write(settings, {report});
    CrashReporter::Config sourceBuild = config();
    sourceBuild.endpointHost.clear();
    CrashReporter::Config testRunner = config();
    testRunner.hostedByTestRunner = true;
    for (CrashReporter::Config& with : {std::ref(sourceBuild), std::ref(testRunner)}) {
        makeReporter(with)->checkAtLaunch();
        EXPECT_EQ(dialogs.count(), 0);
        EXPECT_TRUE(transport.posts.empty());
        // The list and the cursor stay untouched, so a later launch with a host and no test runner
        // still finds the report.
        EXPECT_EQ(pending(), QStringList{report});
        EXPECT_DOUBLE_EQ(CrashReporterSettings::seenCursor.read(settings), crashReferenceNow() - kCrashDay);
    }
}

} // namespace
