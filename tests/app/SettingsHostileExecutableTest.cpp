// The real program over settings files as users and damaged disks leave them.
#include "app/BuildConstants.h"
#include "library/record/Message.h"
#include "library/record/MessageRow.h"
#include "support/AppProcess.h"
#include "support/IsolatedHome.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString kInitializationCompletedLine = u"VirevidState initialization completed"_s;
// Printed by the 3-second fallback of the start, well after the first
// automatic deletion has run.
const QString kLateFallbackLine = u"VirevidState initialization already completed or in progress, skipping"_s;
// Expected once when the stored period is no known one, and not at all when it can be read.
const QString kPeriodHeldLine =
    u"[VirevidState] stored autoDeletePeriod cannot be read; no automatic deletion until a period is chosen"_s;
const QString kUpdateChecksOffLine = u"[Updater] automatic update checks are off: the settings could not be read"_s;
const QString kNoUpdateServerLine = u"[Updater] this build has no update server: updates are off"_s;

// lstat looks at the path itself, not at what a link there points to. The mask drops the file
// type, so 0100600 comes back as 0600. A missing path gives 0, which equals none of the modes
// expected below.
mode_t hostileModeOf(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

// An empty result stands for an empty file as well as for one that cannot be opened.
QByteArray hostileReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The library index with one note made two years ago.
QUuid writeIndexWithTwoYearOldNote(const IsolatedHome& home) {
    // Counted back from the clock, so the note is a full year past the "One Year" period whenever
    // the test runs.
    const double twoYearsAgo = QDateTime::currentDateTimeUtc().addYears(-2).toSecsSinceEpoch();
    const Message note(QUuid::createUuid(), u"2024-01-01 10:00"_s, twoYearsAgo, MessageSourceType::recorded,
                       std::nullopt);
    QDir().mkpath(home.libraryFolder());
    QFile index(home.indexFile());
    const QByteArray bytes = QJsonDocument(QJsonArray{messageRowJson(note)}).toJson(QJsonDocument::Compact);
    // Throws because gtest's ASSERT macros need a void function and this one returns the id. A
    // short write must stop the test: a cut-off index would no longer hold the note.
    if (!index.open(QIODevice::WriteOnly) || index.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write the library index");
    return note.id();
}

// One program with a home of its own. Making it and starting it are separate steps, so that a case
// can put its files into the home first. terminate() needs an earlier start(), as app is null
// until then.
struct HostileRun {
    explicit HostileRun(const char* caseName) : name(caseName) {}
    void start() {
        app = std::make_unique<AppProcess>(home.environment());
        app->start();
    }
    // NormalExit with code 0 shows that the program handles SIGTERM and shuts down; a process
    // killed by the signal would be reported as CrashExit. A failed ASSERT here leaves only this
    // method, and the caller goes on.
    void terminate() {
        app->sendSignal(SIGTERM);
        ASSERT_TRUE(app->waitForExit());
        EXPECT_EQ(app->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app->exitCode(), 0);
    }

    const char* name;
    IsolatedHome home;
    // Declared after home and so destroyed before it: the process object goes while its folder
    // still exists.
    std::unique_ptr<AppProcess> app;
};

} // namespace

// The readable period is the check that the fixture can show a deletion.
TEST(SettingsHostileExecutable, anUnreadableRetentionPeriodSendsNoNoteToTheRecycleBin) {
    struct Case {
        const char* name;
        QByteArray period;
        bool moved;
    };
    const Case cases[] = {{"a period that is none", "Forever", false}, {"a readable period", "One Year", true}};
    // All programs are started before the first is waited for, so their start-up waits overlap.
    // The vector holds pointers, so growing it never moves a home in use.
    std::vector<std::unique_ptr<HostileRun>> runs;
    std::vector<QUuid> notes;
    for (const Case& c : cases) {
        auto run = std::make_unique<HostileRun>(c.name);
        run->home.writeSettings("[General]\nautoDeleteEnabled=true\nautoDeletePeriod=" + c.period + "\n");
        // The modes are set wide on purpose, whatever the umask: 0600 and 0700 found at the end
        // can then only be the program's work.
        ASSERT_EQ(::chmod(QFile::encodeName(run->home.settingsFile()).constData(), 0644), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(QFileInfo(run->home.settingsFile()).path()).constData(), 0755), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(run->home.home.file(u"config"_s)).constData(), 0755), 0);
        notes.push_back(writeIndexWithTwoYearOldNote(run->home));
        run->start();
        runs.push_back(std::move(run));
    }

    for (size_t i = 0; i < runs.size(); ++i) {
        const Case& c = cases[i];
        HostileRun& run = *runs[i];
        SCOPED_TRACE(c.name);
        // A count of 0 proves something only once the deletion has had its chance, hence the wait
        // for the late line.
        ASSERT_TRUE(run.app->waitForLine(kLateFallbackLine));
        EXPECT_EQ(run.app->count(u"Moved 1 old messages to Recycle Bin"_s), c.moved ? 1 : 0);
        EXPECT_EQ(run.app->count(kPeriodHeldLine), c.moved ? 0 : 1);
        run.terminate();

        // Read after the exit, when the program can no longer be writing the index. The row stays
        // in both cases, as a move to the bin only marks it.
        const QJsonArray rows = QJsonDocument::fromJson(hostileReadAll(run.home.indexFile())).array();
        ASSERT_EQ(rows.size(), 1);
        const QJsonObject row = rows.first().toObject();
        EXPECT_EQ(QUuid::fromString(row.value(u"id"_s).toString()), notes[i]);
        EXPECT_EQ(row.contains(u"deletedAt"_s), c.moved);
        // A row without the field reads as false, so the note that was kept need not carry it.
        EXPECT_EQ(row.value(u"isDeleted"_s).toBool(), c.moved);

        const QByteArray settings = hostileReadAll(run.home.settingsFile());
        // Even a period the program cannot use stays in the file as the user left it.
        EXPECT_TRUE(settings.contains("\nautoDeletePeriod=" + c.period + "\n")) << settings.toStdString();
        // The file holds the vocabulary: it and its own folder are made
        // private to the user, the config folder above is left as it was.
        EXPECT_EQ(hostileModeOf(run.home.settingsFile()), mode_t(0600));
        EXPECT_EQ(hostileModeOf(QFileInfo(run.home.settingsFile()).path()), mode_t(0700));
        EXPECT_EQ(hostileModeOf(run.home.home.file(u"config"_s)), mode_t(0755));
    }
}

TEST(SettingsHostileExecutable, theSettingsFileItCreatesIsPrivateToTheUser) {
    HostileRun run("fresh home");
    // With no folder there beforehand, the modes checked below come from the program's own
    // creation of it.
    ASSERT_FALSE(QFileInfo::exists(QFileInfo(run.home.settingsFile()).path()));
    run.start();
    ASSERT_TRUE(run.app->waitForLine(kInitializationCompletedLine));
    run.terminate();

    EXPECT_EQ(hostileModeOf(run.home.settingsFile()), mode_t(0600));
    EXPECT_EQ(hostileModeOf(QFileInfo(run.home.settingsFile()).path()), mode_t(0700));
    // A missing file is a first start and must not be reported as settings that could not be read.
    EXPECT_EQ(run.app->count(kUpdateChecksOffLine), 0);
}

// Root opens any file, so "unreadable" here is what stands at the path.
TEST(SettingsHostileExecutable, settingsThatCannotBeReadStartNoAutomaticUpdateCheckAndMakeNoIdentifier) {
    // The section header is never closed and control bytes follow. The key in the middle serves as
    // a marker: it tells the old content from a settings file written anew.
    const QByteArray garbled = "[General\nautomaticallyChecksForUpdates=false\n\x01\x02";
    struct Case {
        const char* name;
        std::function<void(const IsolatedHome&)> prepare;
        std::function<void(const IsolatedHome&)> expectLeftAsItWas;
    };
    const Case cases[] = {
        {"a folder", [](const IsolatedHome& home) { QDir().mkpath(home.settingsFile()); },
         [](const IsolatedHome& home) { EXPECT_TRUE(QFileInfo(home.settingsFile()).isDir()); }},
        {"a link that loops",
         [](const IsolatedHome& home) {
             QDir().mkpath(QFileInfo(home.settingsFile()).path());
             // The link names itself, so opening it fails for any user, while its target can still
             // be read and compared afterwards.
             QFile::link(home.settingsFile(), home.settingsFile());
         },
         [](const IsolatedHome& home) {
             EXPECT_EQ(QFileInfo(home.settingsFile()).symLinkTarget(), home.settingsFile());
         }},
        {"garbled", [&](const IsolatedHome& home) { home.writeSettings(garbled); },
         [&](const IsolatedHome& home) {
             const QDir folder(QFileInfo(home.settingsFile()).path());
             // Exactly one copy set aside is expected from one start, with the bytes unchanged.
             const QStringList aside = folder.entryList({u"Murmurscribe.conf.unreadable-*"_s}, QDir::Files);
             ASSERT_EQ(aside.size(), 1);
             EXPECT_EQ(hostileReadAll(folder.filePath(aside.first())), garbled);
             // Holds as well when no new settings file was written, since that reads as empty.
             EXPECT_FALSE(hostileReadAll(home.settingsFile()).contains("automaticallyChecksForUpdates"));
         }},
    };
    std::vector<std::unique_ptr<HostileRun>> runs;
    for (const Case& c : cases) {
        auto run = std::make_unique<HostileRun>(c.name);
        c.prepare(run->home);
        run->start();
        runs.push_back(std::move(run));
    }

    for (size_t i = 0; i < runs.size(); ++i) {
        HostileRun& run = *runs[i];
        SCOPED_TRACE(run.name);
        ASSERT_TRUE(run.app->waitForLine(kInitializationCompletedLine));
        // A build from source has no update server and starts no updater at all.
        const bool hasUpdateServer = !QByteArrayView(BuildConstants::kUpdateFeedHost).isEmpty();
        // Exactly one of the two lines is due, depending on whether the build names an update
        // host.
        EXPECT_EQ(run.app->count(kUpdateChecksOffLine), hasUpdateServer ? 1 : 0);
        EXPECT_EQ(run.app->count(kNoUpdateServerLine), hasUpdateServer ? 0 : 1);
        run.terminate();

        // Looked at only after the exit, so that what the program writes while shutting down
        // counts too.
        cases[i].expectLeftAsItWas(run.home);
        // Walks the whole config folder, hidden files and subfolders included, so an identifier
        // stored outside the settings file would be found as well.
        QDirIterator files(run.home.home.file(u"config"_s), QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            EXPECT_FALSE(hostileReadAll(path).contains("analyticsDeviceId")) << path.toStdString();
        }
    }
}
