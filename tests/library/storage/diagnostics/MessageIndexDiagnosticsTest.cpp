/*
 * Checks the record of how loading and saving the message index went, and the one-line summaries
 * made from it. The record and set calls change counters and last-seen errors, and the summaries
 * render them as text that is compared word for word. writeSummary adds up what has happened so
 * far, while saveFailureSummary names the latest failure's cause and so depends on the order of
 * the calls. The failures are made up in memory.
 */
#include "library/storage/diagnostics/MessageIndexDiagnostics.h"

#include "support/PrintTo.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

using IndexLoad = MessageIndexDiagnostics::IndexLoad;

// Builds a failure of two levels, a file step with the errno beneath it. It renders outermost
// first, with "<" before the cause: rename and EACCES give "file#rename<posix#EACCES".
StorageFailure fileFailure(const QString& step, int errorNumber) {
    StorageFailure failure;
    failure.domain = u"file"_s;
    failure.code = step;
    failure.errorNumber = errorNumber;
    failure.underlying = std::make_shared<const StorageFailure>(StorageFailure::posix(errorNumber));
    return failure;
}

} // namespace

TEST(MessageIndexDiagnostics, freshRecordRendersOnlyTheFixedPieces) {
    // The pieces seen here are there from the start, with zeros and "none"; others, such as
    // barrierRefusals, join once their event has happened.
    const MessageIndexDiagnostics diagnostics;
    EXPECT_EQ(diagnostics.writeSummary(), u"atomicFallbackWrites=0 failedWrites=0 lastDurableError=none "
                                          u"indexLoad=not_loaded refusedWrites=0 preserveError=none"_s);
    EXPECT_EQ(diagnostics.snapshotCacheSummary(), u"snapshotCache=not_used snapshotCacheMismatches=0"_s);
    EXPECT_EQ(diagnostics.saveFailureSummary(), u"unrecorded atomic_error=none durable_error=none barrier=none"_s);
}

TEST(MessageIndexDiagnostics, barrierRefusalNamesReasonAndIndexLoad) {
    MessageIndexDiagnostics diagnostics;
    diagnostics.recordBarrierRefusal(u"reload_required"_s);
    EXPECT_TRUE(diagnostics.writeSummary().endsWith(u" barrierRefusals=1 barrier=reload_required"_s))
        << diagnostics.writeSummary().toStdString();
    // A barrier cause also names the index load, which the other causes leave out.
    EXPECT_EQ(diagnostics.saveFailureSummary(),
              u"barrier atomic_error=none durable_error=none barrier=reload_required indexLoad=not_loaded"_s);
}

// The save barrier's newer reasons render exactly like the original two.
TEST(MessageIndexDiagnostics, rendersEveryBarrierReasonAsGiven) {
    for (const QString& reason : {u"reload_required"_s, u"no_base_directory"_s, u"index_undecodable"_s,
                                 u"index_not_loaded"_s}) {
        SCOPED_TRACE(reason.toStdString());
        MessageIndexDiagnostics diagnostics;
        diagnostics.setIndexLoad(IndexLoad::failed(u"read:posix#EIO"_s, u"file=present"_s));
        // A first refusal with a fixed reason shows that the count grows to 2 while the summaries
        // name the latest reason.
        diagnostics.recordBarrierRefusal(u"no_base_directory"_s);
        diagnostics.recordBarrierRefusal(reason);
        EXPECT_TRUE(diagnostics.writeSummary().endsWith(u" barrierRefusals=2 barrier="_s + reason));
        EXPECT_EQ(diagnostics.saveFailureSummary(), u"barrier atomic_error=none durable_error=none barrier="_s +
                                                        reason + u" indexLoad=failed(read:posix#EIO) file=present"_s);
    }
}

TEST(MessageIndexDiagnostics, failedWriteWithoutDurableAttemptKeepsEarlierDurableError) {
    MessageIndexDiagnostics diagnostics;
    // The durable attempt's error comes first, then that of the atomic write.
    diagnostics.recordFailedWrite(fileFailure(u"sync_file"_s, EIO), StorageFailure::posix(ENOSPC));
    // With no durable attempt, EIO stays from the call before, while EACCES replaces ENOSPC as the
    // atomic error. The durable error shown can therefore be older than the atomic one beside it.
    diagnostics.recordFailedWrite(std::nullopt, fileFailure(u"rename"_s, EACCES));

    EXPECT_EQ(diagnostics.saveFailureSummary(),
              u"write atomic_error=file#rename<posix#EACCES durable_error=file#sync_file<posix#EIO barrier=none"_s);
    EXPECT_EQ(diagnostics.writeSummary(),
              u"atomicFallbackWrites=0 failedWrites=2 lastDurableError=file#sync_file<posix#EIO "
              u"indexLoad=not_loaded refusedWrites=0 preserveError=none lastAtomicError=file#rename<posix#EACCES"_s);
}

// A full disk is the last failure's cause only while no failure of another
// cause follows it; the errno may sit anywhere in the failure's chain.
TEST(MessageIndexDiagnostics, saysWhetherTheLastFailedSaveRanOutOfSpace) {
    MessageIndexDiagnostics diagnostics;
    EXPECT_FALSE(diagnostics.fields().lastSaveFailureOutOfSpace);
    diagnostics.recordFailedWrite(std::nullopt, fileFailure(u"write"_s, ENOSPC));
    EXPECT_TRUE(diagnostics.fields().lastSaveFailureOutOfSpace);
    diagnostics.recordBarrierRefusal(u"reload_required"_s);
    EXPECT_FALSE(diagnostics.fields().lastSaveFailureOutOfSpace);
    // One of the two errors is enough, and a used-up quota (EDQUOT) counts like a full disk.
    diagnostics.recordFailedWrite(fileFailure(u"sync_file"_s, EDQUOT), fileFailure(u"rename"_s, EACCES));
    EXPECT_TRUE(diagnostics.fields().lastSaveFailureOutOfSpace);
    // EDQUOT is still kept as the last durable error, yet the answer turns false, since it goes by
    // the errors of this call.
    diagnostics.recordFailedWrite(std::nullopt, fileFailure(u"rename"_s, EACCES));
    EXPECT_FALSE(diagnostics.fields().lastSaveFailureOutOfSpace);
    diagnostics.recordFailedWrite(std::nullopt, StorageFailure::posix(EDQUOT));
    diagnostics.recordEncodeFailure(StorageFailure::json(u"not_finite"_s));
    EXPECT_FALSE(diagnostics.fields().lastSaveFailureOutOfSpace);
}

TEST(MessageIndexDiagnostics, encodeFailureAfterBarrierTakesOverTheCause) {
    MessageIndexDiagnostics diagnostics;
    diagnostics.recordBarrierRefusal(u"reload_required"_s);
    diagnostics.recordEncodeFailure(StorageFailure::json(u"not_finite"_s));

    // The cause is the last event's, so barrier goes back to "none" here; writeSummary below still
    // counts the refusal, as it keeps what happened before.
    EXPECT_EQ(diagnostics.saveFailureSummary(),
              u"encode atomic_error=none durable_error=none barrier=none encode_error=json#not_finite"_s);
    EXPECT_TRUE(diagnostics.writeSummary().endsWith(
        u" encodeFailures=1 encodeError=json#not_finite barrierRefusals=1 barrier=reload_required"_s))
        << diagnostics.writeSummary().toStdString();
}

TEST(MessageIndexDiagnostics, preserveFailureIsNamedInBothSummaries) {
    MessageIndexDiagnostics diagnostics;
    // Both count as refused writes, giving 2, and the second error replaces the first. Barrier
    // refusals have a counter of their own.
    diagnostics.recordPreserveFailure(u"file#rename<posix#EEXIST"_s);
    diagnostics.recordPreserveFailure(u"posix#EACCES"_s);
    EXPECT_EQ(diagnostics.saveFailureSummary(),
              u"preserve atomic_error=none durable_error=none barrier=none preserve_error=posix#EACCES"_s);
    EXPECT_EQ(diagnostics.writeSummary(), u"atomicFallbackWrites=0 failedWrites=0 lastDurableError=none "
                                          u"indexLoad=not_loaded refusedWrites=2 preserveError=posix#EACCES"_s);
}

TEST(MessageIndexDiagnostics, writeSummaryPlacesEveryOptionalPieceInOrder) {
    MessageIndexDiagnostics diagnostics;
    diagnostics.addNonDurableFallbackWrite(u"file#sync_file<posix#EIO"_s);
    // Counts a second fallback without an error, which leaves the one from the call above in
    // lastDurableError.
    diagnostics.addNonDurableFallbackWrite();
    diagnostics.setIndexLoad(IndexLoad::ok());
    diagnostics.setLibraryLocation(u"library_location=documents"_s);
    diagnostics.setStoredPathFallback(u"storedPathFallback=adopt"_s);
    diagnostics.setLegacyContainerDecision(u"legacyContainer=in_use"_s);
    diagnostics.setContainerMigration(u"containerMigration=done"_s);
    diagnostics.recordEncodeFailure(StorageFailure::json(u"not_finite"_s));
    diagnostics.recordBarrierRefusal(u"index_not_loaded"_s);
    // The atomic error is printed last, apart from the failedWrites count near the front. No
    // durable error is given, so the fallback's stays.
    diagnostics.recordFailedWrite(std::nullopt, StorageFailure::posix(ENOSPC));

    EXPECT_EQ(diagnostics.writeSummary(),
              u"atomicFallbackWrites=2 failedWrites=1 lastDurableError=file#sync_file<posix#EIO indexLoad=ok "
              u"library_location=documents refusedWrites=0 preserveError=none storedPathFallback=adopt "
              u"legacyContainer=in_use containerMigration=done encodeFailures=1 encodeError=json#not_finite "
              u"barrierRefusals=1 barrier=index_not_loaded lastAtomicError=posix#ENOSPC"_s);
}

TEST(MessageIndexDiagnostics, rendersEveryIndexLoadCase) {
    struct Case {
        IndexLoad load;
        QString text;
    };
    // The reason goes inside the brackets and the second string after them. noLibrary and
    // absentUnreachable label that string documentsDir, while failed prints it as given, so its
    // caller supplies a whole piece such as "size=12".
    const Case cases[] = {
        {IndexLoad::notLoaded(), u"indexLoad=not_loaded"_s},
        {IndexLoad::ok(), u"indexLoad=ok"_s},
        {IndexLoad::absent(), u"indexLoad=absent"_s},
        {IndexLoad::salvaged(3), u"indexLoad=salvaged(quarantined=3)"_s},
        {IndexLoad::noLibrary(u"reason=no_folder"_s, u"readable"_s),
         u"indexLoad=no_library(reason=no_folder) documentsDir=readable"_s},
        {IndexLoad::absentUnreachable(u"stat:posix#EACCES"_s, u"denied"_s),
         u"indexLoad=absent(stat:posix#EACCES) documentsDir=denied"_s},
        {IndexLoad::failed(u"decode bytes=12 json_array=false"_s, u"size=12"_s),
         u"indexLoad=failed(decode bytes=12 json_array=false) size=12"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(c.load.summary(), c.text);
    }
}

TEST(MessageIndexDiagnostics, indexLoadsAreEqualOnlyWithEqualPayloads) {
    EXPECT_EQ(IndexLoad::salvaged(3), IndexLoad::salvaged(3));
    EXPECT_NE(IndexLoad::salvaged(3), IndexLoad::salvaged(4));
    EXPECT_NE(IndexLoad::failed(u"a"_s, u"b"_s), IndexLoad::failed(u"a"_s, u"c"_s));
    // The same two strings under different kinds: the kind is compared as well as the payload.
    EXPECT_NE(IndexLoad::noLibrary(u"a"_s, u"b"_s), IndexLoad::absentUnreachable(u"a"_s, u"b"_s));
    EXPECT_NE(IndexLoad::absent(), IndexLoad::ok());
}

TEST(MessageIndexDiagnostics, mismatchTurnsCacheOffAndAccumulates) {
    MessageIndexDiagnostics diagnostics;
    diagnostics.setSnapshotCacheState(u"on"_s);
    // A mismatch overrides the "on" set before, and the counts add up: 2 + 5 = 7.
    diagnostics.addSnapshotCacheMismatches(2);
    diagnostics.addSnapshotCacheMismatches(5);
    EXPECT_EQ(diagnostics.snapshotCacheSummary(), u"snapshotCache=off_after_mismatch snapshotCacheMismatches=7"_s);
}

TEST(MessageIndexDiagnostics, countersWrapOnOverflow) {
    MessageIndexDiagnostics diagnostics;
    // Unsigned 64-bit arithmetic goes round to zero: the maximum plus 1 is 0, plus 2 is 1.
    diagnostics.addSnapshotCacheMismatches(std::numeric_limits<std::uint64_t>::max());
    diagnostics.addSnapshotCacheMismatches(2);
    EXPECT_EQ(diagnostics.fields().snapshotCacheMismatches, 1u);
}
