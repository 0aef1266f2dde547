/*
 * Checks the two records that decide whether a container index is merged again: a fingerprint
 * built from the file's size and modification time, and a list of message IDs already brought
 * over. Both live in the settings store, so the tests write real files in a temporary folder, set
 * their times by hand and compare against a fake store. The last test pins the text form of the
 * migration outcomes.
 */
#include "library/storage/migration/ContainerMigrationBookkeeping.h"

#include "fakes/core/FaultInjectingFileOps.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "library/storage/migration/ContainerMigrationOutcome.h"
#include "library/storage/migration/LegacyMigrationSettings.h"
#include "support/PrintTo.h"
#include "support/TempDir.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// ASSERT needs a function returning void, and a failure leaves just this helper, so the calling
// test goes on.
void setModificationTime(const QString& path, time_t seconds, long nanoseconds) {
    // The first entry is the access time, the second the modification time, and both get the same
    // value.
    const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

TEST(ContainerMigrationBookkeeping, fingerprintIsSizeAndShortestModificationTime) {
    TempDir dir;
    const QString file = dir.file(u"messages.json"_s);
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("[1,2]");
    // Closed before the time is set, because a later flush would move the modification time again.
    out.close();
    FaultInjectingFileOps ops;

    struct Case {
        time_t seconds;
        long nanoseconds;
        QString expected;
    };
    // The file holds the 5 bytes "[1,2]". Trailing zeros of the fraction are dropped, so
    // 250'000'000 ns gives ".25", but one digit stays, so a whole second ends in ".0".
    const Case cases[] = {
        {1'700'000'000, 0, u"5-1700000000.0"_s},
        {1'700'000'000, 500'000'000, u"5-1700000000.5"_s},
        {1'700'000'000, 250'000'000, u"5-1700000000.25"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        setModificationTime(file, c.seconds, c.nanoseconds);
        EXPECT_EQ(containerIndexFingerprint(file, ops), std::optional<QString>(c.expected));
    }
    EXPECT_FALSE(containerIndexFingerprint(dir.file(u"absent.json"_s), ops));
    // The file exists here, yet a refused stat gives no fingerprint, just as an absent file does.
    ops.failNext(FileOps::Op::stat, EACCES);
    EXPECT_FALSE(containerIndexFingerprint(file, ops));
}

TEST(ContainerMigrationBookkeeping, handledOnlyWhenTheStoredFingerprintMatches) {
    TempDir dir;
    const QString file = dir.file(u"messages.json"_s);
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("[]");
    out.close();
    setModificationTime(file, 1'600'000'000, 0);
    FaultInjectingFileOps ops;
    FakeSettingsStore settings;

    EXPECT_FALSE(isContainerMigrationHandled(file, settings, ops));
    // "[]" is 2 bytes long, hence the leading 2.
    settings.setValue(u"containerMigrationHandledFingerprint"_s, u"2-1600000000.0"_s);
    EXPECT_TRUE(isContainerMigrationHandled(file, settings, ops));
    // The size stays 2, so one second of difference is enough to make the index unhandled.
    setModificationTime(file, 1'600'000'001, 0);
    EXPECT_FALSE(isContainerMigrationHandled(file, settings, ops));
    // Without a fingerprint nothing counts as handled.
    settings.setValue(u"containerMigrationHandledFingerprint"_s, QString());
    EXPECT_FALSE(isContainerMigrationHandled(dir.file(u"absent.json"_s), settings, ops));
}

TEST(ContainerMigrationBookkeeping, recordsTheSortedUnionOfMigratedIDs) {
    FakeSettingsStore settings;
    // An empty list must not even create the key.
    recordContainerMigratedMessageIDs({}, settings);
    EXPECT_FALSE(settings.contains(u"containerMigratedMessageIDs"_s));

    recordContainerMigratedMessageIDs({u"C"_s, u"A"_s}, settings);
    // "A" comes in twice and is kept once, and the order of arrival C, A, B is lost to sorting.
    recordContainerMigratedMessageIDs({u"B"_s, u"A"_s}, settings);
    EXPECT_EQ(LegacyMigrationSettings::containerMigratedMessageIDs(settings),
              (QStringList{u"A"_s, u"B"_s, u"C"_s}));
}

TEST(ContainerMigrationOutcome, textsNameTheOutcome) {
    using Kind = ContainerMigrationOutcome::Kind;
    const std::pair<ContainerMigrationOutcome, QString> cases[] = {
        {ContainerMigrationOutcome::of(Kind::notNeeded), u"container_migration=not_needed"_s},
        {ContainerMigrationOutcome::of(Kind::readRefused), u"container_migration=read_refused"_s},
        {ContainerMigrationOutcome::of(Kind::readFailed), u"container_migration=read_failed"_s},
        {ContainerMigrationOutcome::of(Kind::targetUnreadable), u"container_migration=target_unreadable"_s},
        {ContainerMigrationOutcome::of(Kind::writeFailed), u"container_migration=write_failed"_s},
        {ContainerMigrationOutcome::of(Kind::done), u"container_migration=done"_s},
        {ContainerMigrationOutcome::partial(3), u"container_migration=partial(3)"_s},
    };
    for (const auto& [outcome, text] : cases)
        EXPECT_EQ(containerMigrationOutcomeText(outcome), text);
}

} // namespace
