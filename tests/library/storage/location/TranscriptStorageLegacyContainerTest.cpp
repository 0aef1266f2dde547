/*
 * Checks whether a library inside the legacy container may be used for this launch or the default
 * folder takes its place. A storage object probes reading and writing once per path and remembers
 * the verdict, so the order of calls matters: the first question uses up the injected file fault
 * and later ones must answer from memory. A second storage on the same fixture plays the next
 * launch. After a refusal, the first save into the default library leaves a marker file there, and
 * that marker alone makes later launches refuse the container.
 */
#include "fakes/library/TranscriptStorageFixture.h"
#include "library/storage/diagnostics/MessageIndexDiagnostics.h"
#include "library/storage/location/LocationTestSupport.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

#include <latch>
#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace {


class TranscriptStorageLegacyContainer : public ::testing::Test {
protected:
    TranscriptStorageFixture fixture;
    // Built from the fixture, so it must stay declared after it: members are initialised in order
    // of declaration.
    QString containerLibrary = fixture.legacyContainer() + u"/Data/Documents/Murmurscribe"_s;

    // Builds the whole log line, so that counting it shows how often a verdict was announced.
    QString verdictLine(const QString& verdict) const {
        return u"[Storage] library in the App Store build's container: %1 (this launch)"_s.arg(verdict);
    }
    // The marker lies in the default library and not in the container, where writing is refused.
    QString marker() const { return fixture.defaultLibrary() + u"/.murmurscribe-legacy-fallback"_s; }
};

} // namespace

TEST_F(TranscriptStorageLegacyContainer, unwritableContainerLibraryFallsBackAndTheFirstSaveMakesItSticky) {
    makeFolder(containerLibrary);
    writeFile(containerLibrary + u"/messages.json"_s);
    fixture.settings.seed(kPathKey, containerLibrary);
    {
        auto storage = fixture.makeStorage();
        LogCapture log;
        // The read probe passes; creating the write-check file is refused.
        fixture.fileOps.failNext(FileOps::Op::open, EACCES, 1);
        EXPECT_EQ(storage->baseDirectoryURL(), fixture.defaultLibrary());
        // The fault was spent by the call above. A fresh probe would now succeed and return true,
        // so false proves that the verdict was remembered.
        EXPECT_FALSE(storage->isLegacyContainerLibraryUsable(containerLibrary));
        EXPECT_EQ(storage->activeLegacyFallbackReason(), u"write_refused"_s);
        EXPECT_EQ(log.count(verdictLine(u"legacy_container=fallback(write_refused)"_s)), 1);
        EXPECT_EQ(storage->messageIndexDiagnostics().fields().legacyContainerDecision,
                  u"legacy_container=fallback(write_refused)"_s);

        storage->syncStoredPathWithBookmark();
        EXPECT_TRUE(log.contains(u"[Storage] configured library is inside the App Store build's container and macOS "
                                 u"refuses writing to it — default folder used this launch (MQ-446, "
                                 u"reason=write_refused)"_s));
        // The fallback lasts for this launch only; the container path stays configured and can be
        // judged again later.
        EXPECT_EQ(fixture.settings.values().value(kPathKey).toString(), containerLibrary) << "nothing is stored";

        // A save to another folder is no reason for a marker, even while the fallback is active.
        storage->noteDefaultLibrarySave(u"/somewhere/else"_s);
        EXPECT_FALSE(QFileInfo::exists(marker()));
        makeFolder(fixture.defaultLibrary());
        // The trailing slash must not keep the path from being recognised as the default library.
        storage->noteDefaultLibrarySave(fixture.defaultLibrary() + u"/"_s);
        EXPECT_TRUE(QFileInfo::exists(marker()));
        EXPECT_TRUE(log.contains(u"[Storage] default library received its first save while the container library is "
                                 u"refused — kept from now on (marker written)"_s));
        log.clear();
        storage->noteDefaultLibrarySave(fixture.defaultLibrary());
        EXPECT_EQ(log.lines().size(), 0) << "the marker is written once";
    }

    // The next launch refuses the container library from the marker alone.
    fixture.fileOps.clearFaults();
    auto next = fixture.makeStorage();
    LogCapture log;
    // A write check ends by deleting its file, so the number of unlink calls stands for the number
    // of write checks. With the faults cleared such a check would pass, so the sticky refusal can
    // come only from the marker.
    const int unlinksBefore = fixture.fileOps.count(FileOps::Op::unlink);
    EXPECT_EQ(next->baseDirectoryURL(), fixture.defaultLibrary());
    EXPECT_EQ(next->activeLegacyFallbackReason(), u"sticky"_s);
    EXPECT_EQ(fixture.fileOps.count(FileOps::Op::unlink), unlinksBefore) << "no write check";
    EXPECT_TRUE(log.contains(verdictLine(u"legacy_container=fallback(sticky)"_s)));
}

TEST_F(TranscriptStorageLegacyContainer, unreadableContainerLibraryIsRefusedAsReadRefused) {
    makeFolder(containerLibrary);
    writeFile(containerLibrary + u"/messages.json"_s);
    fixture.settings.seed(kPathKey, containerLibrary);
    auto storage = fixture.makeStorage();
    fixture.fileOps.failNext(FileOps::Op::read, EPERM);
    // Asked with an extra "/./" at the end. The base folder is then looked up under the plain path
    // and must meet the same verdict, so the path is normalised before the verdict is remembered;
    // otherwise a second probe would run without a fault and accept the folder.
    EXPECT_FALSE(storage->isLegacyContainerLibraryUsable(containerLibrary + u"/./"_s));
    EXPECT_EQ(storage->activeLegacyFallbackReason(), u"read_refused"_s);
    EXPECT_EQ(storage->baseDirectoryURL(), fixture.defaultLibrary());
    EXPECT_TRUE(storage->isConfiguredLibraryInRefusedContainer());
}

TEST_F(TranscriptStorageLegacyContainer, missingContainerFolderIsInUseAndLeavesNoLibrary) {
    fixture.settings.seed(kPathKey, containerLibrary);
    auto storage = fixture.makeStorage();
    LogCapture log;
    // A missing container folder is not a refusal: there is no library for now, and the default
    // folder does not step in.
    EXPECT_EQ(storage->baseDirectoryURL(), std::nullopt);
    EXPECT_TRUE(storage->isLegacyContainerLibraryUsable(containerLibrary));
    EXPECT_EQ(log.count(verdictLine(u"legacy_container=in_use"_s)), 1) << "one verdict per path and launch";
    EXPECT_EQ(storage->activeLegacyFallbackReason(), std::nullopt);
    EXPECT_FALSE(storage->isConfiguredLibraryInRefusedContainer());
    EXPECT_EQ(storage->legacyContainerLibraryURL(), std::nullopt);
}

TEST_F(TranscriptStorageLegacyContainer, writableContainerLibraryIsUsedAndItsCheckFileRemoved) {
    makeFolder(containerLibrary);
    fixture.settings.seed(kPathKey, containerLibrary);
    auto storage = fixture.makeStorage();
    EXPECT_EQ(storage->baseDirectoryURL(), containerLibrary);
    EXPECT_TRUE(storage->isLibraryInsideAppContainer());
    // Hidden entries are listed as well, so a check file left behind under a dotted name would
    // also be noticed.
    EXPECT_TRUE(QDir(containerLibrary).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    storage->noteDefaultLibrarySave(fixture.defaultLibrary());
    EXPECT_FALSE(QFileInfo::exists(marker())) << "no fallback, no marker";
}

TEST_F(TranscriptStorageLegacyContainer, failedMarkerWriteIsTriedAgainAtTheNextSave) {
    makeFolder(containerLibrary);
    makeFolder(fixture.defaultLibrary());
    fixture.settings.seed(kPathKey, containerLibrary);
    auto storage = fixture.makeStorage();
    fixture.fileOps.failNext(FileOps::Op::open, EACCES, 1);
    ASSERT_FALSE(storage->isLegacyContainerLibraryUsable(containerLibrary));
    // The marker reaches its final name through a rename, so a failure at that step leaves no
    // marker at all. The failed attempt must not count as written, or the next save would skip it.
    fixture.fileOps.failNext(FileOps::Op::rename, ENOSPC);
    storage->noteDefaultLibrarySave(fixture.defaultLibrary());
    EXPECT_FALSE(QFileInfo::exists(marker()));
    storage->noteDefaultLibrarySave(fixture.defaultLibrary());
    EXPECT_TRUE(QFileInfo::exists(marker()));
}

TEST_F(TranscriptStorageLegacyContainer, twoThreadsAskingAtOnceRunOneWriteCheckAndLogOnce) {
    makeFolder(containerLibrary);
    auto storage = fixture.makeStorage();
    LogCapture log;
    // Holds each thread until both have arrived, so that the two questions overlap as closely as
    // possible.
    std::latch start(2);
    // Each thread writes only its own element, and the elements are read after both joins, so the
    // array needs no lock.
    bool answers[2] = {false, false};
    const auto ask = [&](int index) {
        start.arrive_and_wait();
        answers[index] = storage->isLegacyContainerLibraryUsable(containerLibrary);
    };
    std::thread first(ask, 0);
    std::thread second(ask, 1);
    first.join();
    second.join();
    EXPECT_TRUE(answers[0]);
    EXPECT_TRUE(answers[1]);
    EXPECT_EQ(fixture.fileOps.count(FileOps::Op::unlink), 1) << "one write check";
    EXPECT_EQ(log.count(verdictLine(u"legacy_container=in_use"_s)), 1);
}
