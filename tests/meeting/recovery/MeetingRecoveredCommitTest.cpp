/*
 * Drives store.recoverInterruptedSession over a session folder and checks what it leaves in three
 * places: the caller's transcript, session.json and manifest.json. The helpers build a journal
 * with a timeline lead and a transcript holding one echoed segment. A test then makes the call
 * with or without an echo pass and compares segments, file bytes, rename counts and log lines. The
 * order under test is journal first, marked applied, and manifest second. Faults and hooks on
 * rename stop or observe the commit between those two writes. Baselines such as rename counts and
 * file bytes are taken after the setup writes, which would otherwise count as the commit's own.
 */
#include "InterruptedSessionFixture.h"

#include "fakes/platform/FakeSettingsStore.h"
#include "meeting/pipeline/MeetingEchoSuppression.h"
#include "meeting/store/MeetingTranscriptData.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"

#include <QFile>

#include <cerrno>

using namespace Qt::Literals::StringLiterals;

namespace recovered_commit_test {

// Far-side text used both as the segment's text and as its single sentence, so the echoed copy
// below has one clear counterpart to be matched against.
const QString kFarSide = u"We should ship the new build to the testers on Friday morning."_s;
// The microphone's copy of the far side: one word misheard, no full stop.
const QString kFarSideEchoed = u"we should ship the new built to the testers on Friday morning"_s;
// Expected log lines are held whole, reason included, because the tests compare complete lines.
// This one belongs to a failed manifest write, the next one to a failed journal write.
const QString kMoveFailure = u"[MeetingRecovery] Recovered transcript not committed — manifest save failed: "
                             u"The meeting files could not be saved"_s;
const QString kLeadFailure = u"[MeetingRecovery] Timeline lead not applied — journal save failed: "
                             u"The meeting files could not be saved"_s;

// Every time of every segment and sentence later by `seconds`, nothing else.
QList<TranscriptSegment> movedBy(QList<TranscriptSegment> segments, double seconds) {
    // The list is taken by value, so the caller's segments keep their times and the shifted copy
    // is what comes back.
    for (TranscriptSegment& segment : segments) {
        segment.startTime += seconds;
        segment.endTime += seconds;
        // Sentences are optional: the echoed copy has none, and only its own two times move.
        if (segment.sentences)
            for (MeetingTimedSentence& sentence : *segment.sentences) {
                // Sentence times are on the same clock as the segment's, not relative to its
                // start, so they take the full shift as well: a sentence at 21.5 s moved by 0.5
                // goes to 22.0 s.
                sentence.startTime += seconds;
                sentence.endTime += seconds;
            }
    }
    return segments;
}

// Three ways to call the recovery: without a pass, with a pass that removes the echo and records
// it, and with a pass whose user setting disables it. The last still hands a pass to the store, so
// it differs from none by the receipt it gives.
enum class EchoPass { none, withRecord, switchedOff };

} // namespace recovered_commit_test

using namespace recovered_commit_test;

class MeetingRecoveredCommit : public InterruptedSessionFixture {
protected:
    using Lead = Journal::TimelineLead;

    // The far side's sentence at 10 s, the microphone's echo of it 0.3 s
    // later, and the user's own two sentences at 20 s.
    const TranscriptSegment far{QUuid::createUuid(), SpeakerLabel::remote(u"Ana"_s), 10.0, 14.0, kFarSide,
                                QList<MeetingTimedSentence>{{kFarSide, 10.0, 14.0}}};
    // Overlaps the far side's 10.0 to 14.0 almost wholly and differs by one word and the full
    // stop, so a working pass drops exactly this segment. Its id is what the suppression record is
    // later checked for.
    const TranscriptSegment copy{QUuid::createUuid(), SpeakerLabel::me(), 10.3, 14.3, kFarSideEchoed, std::nullopt};
    // The user's own words, far from the far side in time and text, must outlive the pass. The
    // second sentence starts inside the segment, at 21.5, which gives a time that moves only if
    // sentences are shifted too.
    const TranscriptSegment own{QUuid::createUuid(), SpeakerLabel::me(), 20.0, 23.0,
                                u"I will write the notes. Then I will sleep."_s,
                                QList<MeetingTimedSentence>{{u"I will write the notes."_s, 20.0, 21.5},
                                                            {u"Then I will sleep."_s, 21.5, 23.0}}};

    // Declared before the echo pass, which is built on it; members are constructed in declaration
    // order, so swapping the two would hand over a store not yet made.
    FakeSettingsStore defaults;
    TextMatchingMeetingEchoSuppression echo{defaults, clock};
    LogCapture log;

    // The stamp expected in a receipt's recordedAt and a rewritten journal's updatedAt. It matches
    // only while the fixture's clock stands at this second.
    static QDateTime clockNow() { return QDateTime::fromSecsSinceEpoch(1'798'538'400, QTimeZone::utc()); }

    // Leads are sample counts, turned into seconds by the rate: 8000 samples at 16000 are 0.5 s,
    // 24000 are 1.5 s. The flag starts false, which is the state in which a lead is still to be
    // applied.
    static Lead lead(qint64 systemSamples, qint64 microphoneSamples, int sampleRate, bool applied = false) {
        Lead made;
        made.systemSamples = systemSamples;
        made.microphoneSamples = microphoneSamples;
        made.sampleRate = sampleRate;
        made.appliedToManifest = applied;
        return made;
    }

    // An empty optional gives a journal without any lead, which is a different case from a lead of
    // 0 samples.
    static Journal journalWith(std::optional<Lead> timelineLead) {
        Journal journal = interruptedJournal();
        journal.timelineLead = timelineLead;
        return journal;
    }

    // Built from the fixture's constant segments, so repeated calls within a test give the same
    // ids and times, and a later call can serve as the unmoved original. The revision of 3 is
    // there to show that a commit does not raise it.
    MeetingTranscript transcriptOf(const Journal& journal) const {
        MeetingTranscript transcript;
        transcript.sessionID = journal.sessionID;
        transcript.contentRevision = 3;
        transcript.meetingName = u"Weekly"_s;
        transcript.startDate = meetingStart();
        transcript.hasMicTrack = true;
        transcript.segments = {far, copy, own};
        return transcript;
    }

    // The setting is written on each call, also when no pass is returned, so a case that switched
    // the echo pass off cannot leak into the next one sharing the same settings store.
    MeetingEchoSuppression* passFor(EchoPass pass) {
        MeetingEchoSuppression::kDisabledSetting.write(defaults, pass == EchoPass::switchedOff);
        return pass == EchoPass::none ? nullptr : &echo;
    }

    // A file that cannot be opened gives an empty array. For the case without a journal, the
    // comparison before and after is therefore empty against empty.
    static QByteArray bytesOf(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Read back from disk instead of from the transcript in memory, so a test can tell what was
    // stored from what was merely changed for the caller.
    MeetingTranscript manifestOnDisk(const QString& folder) {
        return MeetingTranscript::fromData(readMeetingManifest(folder, ops));
    }
    // Keeps the recovery's own lines only; what other parts log during the call does not disturb
    // the exact list comparisons.
    QStringList recoveryLines() const {
        QStringList lines;
        for (const QString& line : log.lines())
            if (line.startsWith(u"[MeetingRecovery]"_s))
                lines.append(line);
        return lines;
    }
    // A saved journal or manifest reaches its final name by a rename, so an unchanged count means
    // that neither was written.
    int renames() const { return ops.count(FileOps::Op::rename); }
};

// No pass and no lead to apply: the transcript, the journal and the folder
// stay exactly as they were, and nothing is said.
TEST_F(MeetingRecoveredCommit, writesAndReturnsNothingWithoutAPassOrALeadToApply) {
    // The journal's condition on disk, apart from the lead it carries: written as built, written
    // under a foreign session id, cut off in the middle of its JSON, or not written.
    enum class JournalForm { asGiven, otherSession, undecodable, absent };
    struct Case {
        const char* name;
        std::optional<Lead> lead;
        JournalForm form;
    };
    // Every row has one reason to move nothing. In the last three the lead itself is good, 8000 at
    // 16000 being 0.5 s, so only the journal's condition can hold it back. A rate of 0 could not
    // be turned into seconds at all.
    const Case cases[] = {
        {"lead already applied", lead(8000, 8000, 16000, true), JournalForm::asGiven},
        {"both leads 0", lead(0, 0, 16000), JournalForm::asGiven},
        {"sample rate 0", lead(8000, 8000, 0), JournalForm::asGiven},
        {"no lead", std::nullopt, JournalForm::asGiven},
        {"journal of another session", lead(8000, 8000, 16000), JournalForm::otherSession},
        {"journal that does not decode", lead(8000, 8000, 16000), JournalForm::undecodable},
        {"no journal", lead(8000, 8000, 16000), JournalForm::absent},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = sessionFolder(u"Quiet-"_s + QString::number(index++));
        Journal journal = journalWith(c.lead);
        MeetingTranscript transcript = transcriptOf(journal);
        // Changed after the transcript was built, so the transcript and the id passed to the store
        // agree with each other and only the journal on disk differs.
        if (c.form == JournalForm::otherSession)
            journal.sessionID = QUuid::createUuid();
        if (c.form == JournalForm::undecodable)
            writeBytes(folder + u"/session.json"_s, QByteArrayLiteral("{\"version\": 3, \"sessionID\": "));
        else if (c.form != JournalForm::absent)
            writeJournal(journal, folder);
        const QByteArray journalBytes = bytesOf(folder + u"/session.json"_s);
        const MeetingTranscript before = transcript;
        // Counted after the journal was written by the setup, whose own write must not be taken
        // for one of the recovery.
        const int renamesBefore = renames();
        log.clear();

        EXPECT_EQ(store.recoverInterruptedSession(transcript, folder, transcript.sessionID, nullptr, false),
                  std::nullopt);
        EXPECT_EQ(transcript, before);
        EXPECT_EQ(renames(), renamesBefore) << "nothing written";
        // The folder had no manifest to begin with, so even one holding the unchanged transcript
        // would be a write too many.
        EXPECT_FALSE(QFile::exists(folder + u"/manifest.json"_s));
        EXPECT_EQ(bytesOf(folder + u"/session.json"_s), journalBytes);
        EXPECT_EQ(recoveryLines(), QStringList());
    }
}

// Switched off by the user, the pass still counts what it would have
// removed: its receipt comes back, and with no record and no lead to apply
// the manifest on disk is not touched.
TEST_F(MeetingRecoveredCommit, echoSwitchedOffGivesItsReceiptAndLeavesTheManifest) {
    // The second lead would be 0.5 s for the system anchor, but is already marked applied, so both
    // rows leave nothing to move and nothing to write.
    const std::optional<Lead> leads[] = {std::nullopt, lead(8000, 0, 16000, true)};
    int index = 0;
    for (const std::optional<Lead>& given : leads) {
        SCOPED_TRACE(given ? "applied lead" : "no lead");
        const QString folder = sessionFolder(u"Off-"_s + QString::number(index++));
        const Journal journal = journalWith(given);
        writeJournal(journal, folder);
        MeetingTranscript transcript = transcriptOf(journal);
        // A manifest is put in place first; without it, unchanged bytes would only show that none
        // was created.
        store.saveManifest(transcript, folder);
        const QByteArray manifestBytes = bytesOf(folder + u"/manifest.json"_s);
        const QByteArray journalBytes = bytesOf(folder + u"/session.json"_s);
        const MeetingTranscript before = transcript;
        const int renamesBefore = renames();

        const std::optional<MeetingEchoSuppressionReceipt> receipt = store.recoverInterruptedSession(
            transcript, folder, journal.sessionID, passFor(EchoPass::switchedOff), false);
        ASSERT_TRUE(receipt.has_value());
        EXPECT_EQ(receipt->pass, MeetingEchoSuppressionPass::recovery);
        EXPECT_TRUE(receipt->disabledByDefaults);
        // The one unit is the microphone's copy of the far side. It is counted here although the
        // next check finds it still in the transcript.
        EXPECT_EQ(receipt->stats.droppedStrongUnits, 1) << "what would have gone is counted";
        EXPECT_EQ(receipt->recordedAt, clockNow());
        EXPECT_EQ(transcript, before) << "the echo stays";
        EXPECT_EQ(renames(), renamesBefore);
        EXPECT_EQ(bytesOf(folder + u"/manifest.json"_s), manifestBytes);
        EXPECT_EQ(bytesOf(folder + u"/session.json"_s), journalBytes);
    }
}

// The lead of the anchor track moves every time, the far side's as well as
// the user's, and only after the journal on disk says it is applied: a cut
// between the two writes then loses the lead but never moves the times
// twice.
TEST_F(MeetingRecoveredCommit, movesEveryTimeByTheAnchorsLeadOnceTheJournalSaysSo) {
    // The anchor selects which of the two sample counts is used, and the expected shift is that
    // count over the rate: 8000 / 16000 = 0.5 s for the system, 24000 / 16000 = 1.5 s for the
    // microphone.
    struct Case {
        const char* name;
        bool microphoneAnchor;
        EchoPass pass;
        double seconds;
        QString line;
    };
    const Case cases[] = {
        {"system anchor without a pass", false, EchoPass::none, 0.5,
         u"[MeetingRecovery] Moved live times onto the session clock (system=8000 mic=24000 samples, "
         u"anchor=system)"_s},
        {"microphone anchor after the echo pass", true, EchoPass::withRecord, 1.5,
         u"[MeetingRecovery] Moved live times onto the session clock (system=8000 mic=24000 samples, "
         u"anchor=mic)"_s},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = sessionFolder(u"Moved-"_s + QString::number(index++));
        const Journal journal = journalWith(lead(8000, 24000, 16000));
        writeJournal(journal, folder);
        MeetingTranscript transcript = transcriptOf(journal);
        log.clear();

        // Optionals, so that a commit which renames nothing leaves them empty and fails both
        // checks below instead of passing on a default.
        std::optional<bool> appliedAtFirstWrite;
        std::optional<bool> manifestAtFirstWrite;
        // Looks at the folder right after the first rename, the point where a cut would be most
        // harmful. The check for no manifest also relies on the hook not running again after the
        // second write, which would overwrite both values.
        ops.runAfter(FileOps::Op::rename, [&] {
            const std::optional<Lead> onDisk = readJournal(folder).timelineLead;
            appliedAtFirstWrite = onDisk && onDisk->appliedToManifest;
            manifestAtFirstWrite = QFile::exists(folder + u"/manifest.json"_s);
        });
        const std::optional<MeetingEchoSuppressionReceipt> receipt = store.recoverInterruptedSession(
            transcript, folder, journal.sessionID, passFor(c.pass), c.microphoneAnchor);
        ops.clearFaults();

        EXPECT_EQ(appliedAtFirstWrite, true) << "the journal is written first, marked applied";
        EXPECT_EQ(manifestAtFirstWrite, false) << "and the manifest only after it";

        // With the pass the echo is gone from the result, without it the copy stays and moves like
        // the rest.
        const QList<TranscriptSegment> kept =
            c.pass == EchoPass::withRecord ? QList<TranscriptSegment>{far, own} : QList<TranscriptSegment>{far, copy, own};
        const QList<TranscriptSegment> expected = movedBy(kept, c.seconds);
        EXPECT_EQ(transcript.segments, expected);
        // Checked apart from the helper, which also produced the expected list: the second
        // sentence goes from 21.5 to 22.0 or 23.0.
        EXPECT_DOUBLE_EQ(transcript.segments.last().sentences->at(1).startTime, 21.5 + c.seconds);
        EXPECT_EQ(transcript.contentRevision, 3);

        // Compared as a whole journal, so the flag and the stamp are the only fields the commit
        // may change.
        Journal applied = journal;
        applied.timelineLead->appliedToManifest = true;
        applied.updatedAt = clockNow();
        EXPECT_EQ(readJournal(folder), applied);

        const MeetingTranscript stored = manifestOnDisk(folder);
        EXPECT_EQ(stored.segments, expected);
        EXPECT_EQ(stored.echoSuppression, transcript.echoSuppression);
        EXPECT_EQ(stored.contentRevision, 3);

        if (c.pass == EchoPass::withRecord) {
            ASSERT_TRUE(receipt.has_value());
            EXPECT_EQ(receipt->pass, MeetingEchoSuppressionPass::recovery);
            EXPECT_FALSE(receipt->disabledByDefaults);
            ASSERT_TRUE(transcript.echoSuppression.has_value());
            EXPECT_EQ(transcript.echoSuppression->pass, MeetingEchoSuppressionPass::recovery);
            // The record names the removed segment by its id, and the stored manifest was found
            // above to hold the same record.
            ASSERT_EQ(transcript.echoSuppression->suppressed.size(), 1);
            EXPECT_EQ(transcript.echoSuppression->suppressed[0].segmentID, copy.id);
        } else {
            EXPECT_EQ(receipt, std::nullopt);
            EXPECT_EQ(transcript.echoSuppression, std::nullopt);
        }
        EXPECT_EQ(recoveryLines(), QStringList{c.line});
    }
}

// A combined mix already made placed the microphone at 0: the live times
// stay, the lead stays unapplied for it, and the echo pass is still kept.
TEST_F(MeetingRecoveredCommit, combinedMixKeepsTheLiveTimesAndTheLeadUnapplied) {
    const QString folder = sessionFolder(u"Mixed"_s);
    const Journal journal = journalWith(lead(8000, 24000, 16000));
    writeJournal(journal, folder);
    // These bytes are no audio, so the case holds only while the commit goes by the file's
    // presence and does not try to decode it.
    writeBytes(folder + u"/combined.m4a"_s, QByteArrayLiteral("mixed"));
    const QByteArray journalBytes = bytesOf(folder + u"/session.json"_s);
    MeetingTranscript transcript = transcriptOf(journal);

    const std::optional<MeetingEchoSuppressionReceipt> receipt = store.recoverInterruptedSession(
        transcript, folder, journal.sessionID, passFor(EchoPass::withRecord), false);
    EXPECT_TRUE(receipt.has_value());
    EXPECT_EQ(bytesOf(folder + u"/session.json"_s), journalBytes);
    // The echo is removed, yet the far side still starts at 10.0 and not at 10.5, so pass and lead
    // are settled independently of each other.
    EXPECT_EQ(transcript.segments, (QList<TranscriptSegment>{far, own}));
    EXPECT_EQ(manifestOnDisk(folder).segments, (QList<TranscriptSegment>{far, own}));
    EXPECT_EQ(recoveryLines(), QStringList{u"[MeetingRecovery] combined.m4a was mixed at 0 — live times kept "
                                           u"(system=8000 mic=24000 samples)"_s});
}

// A manifest that cannot be saved takes nothing with it: the transcript
// is as before the call, the journal says the lead is not applied again
// (unless that write fails too), the old manifest stands, and a receipt
// comes back only when no record of it was lost.
TEST_F(MeetingRecoveredCommit, failedManifestSavePutsTheTranscriptAndTheLeadBack) {
    // Two outcomes vary besides the pass: whether a receipt comes back, and what the journal on
    // disk says of the lead once both the save and the putting back are over.
    struct Case {
        const char* name;
        EchoPass pass;
        bool resetFails;
        bool receiptReturned;
        bool appliedOnDisk;
    };
    // The pass switched off returns its receipt because it changed nothing that had to be saved.
    // With a record, the receipt would speak of a removal that the manifest does not hold.
    const Case cases[] = {
        {"no pass", EchoPass::none, false, false, false},
        {"a pass with a record", EchoPass::withRecord, false, false, false},
        {"a pass switched off", EchoPass::switchedOff, false, true, false},
        // The journal then still says applied over live times: the lead is
        // lost, but nothing can ever move the times twice.
        {"the journal's reset failing too", EchoPass::none, true, false, true},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = sessionFolder(u"Unsaved-"_s + QString::number(index++));
        const Journal journal = journalWith(lead(8000, 24000, 16000));
        writeJournal(journal, folder);
        MeetingTranscript transcript = transcriptOf(journal);
        // Both setup writes come before the faults are armed; renames made here would otherwise
        // use them up.
        store.saveManifest(transcript, folder);
        const QByteArray manifestBytes = bytesOf(folder + u"/manifest.json"_s);
        const MeetingTranscript before = transcript;
        log.clear();

        // The first write is the journal's lead, the second the manifest.
        ops.failNext(FileOps::Op::rename, EIO, 1);
        // For the expected result this fault has to fall on the third rename, which puts the
        // journal back. If it struck the first, the lead would not be on disk as applied and a
        // different line would be logged.
        if (c.resetFails)
            ops.failNext(FileOps::Op::rename, EIO);
        const std::optional<MeetingEchoSuppressionReceipt> receipt =
            store.recoverInterruptedSession(transcript, folder, journal.sessionID, passFor(c.pass), false);
        ops.clearFaults();

        EXPECT_EQ(receipt.has_value(), c.receiptReturned);
        EXPECT_EQ(transcript, before);
        EXPECT_EQ(bytesOf(folder + u"/manifest.json"_s), manifestBytes);
        Journal expected = journal;
        expected.timelineLead->appliedToManifest = c.appliedOnDisk;
        // The journal was stamped by the write that did land, so the stamp is new even when the
        // flag reads as it did before the call.
        expected.updatedAt = clockNow();
        EXPECT_EQ(readJournal(folder), expected);
        // One line for the failed manifest, also when the journal's reset fails after it.
        EXPECT_EQ(recoveryLines(), QStringList{kMoveFailure});
    }
}

// The lead that cannot be journaled is not applied, and the echo pass is
// committed all the same.
TEST_F(MeetingRecoveredCommit, unjournaledLeadKeepsLiveTimesAndCommitsTheEchoPass) {
    const QString folder = sessionFolder(u"Unjournaled"_s);
    const Journal journal = journalWith(lead(8000, 24000, 16000));
    writeJournal(journal, folder);
    const QByteArray journalBytes = bytesOf(folder + u"/session.json"_s);
    MeetingTranscript transcript = transcriptOf(journal);

    // Strikes the first rename, which is the journal's. The manifest's rename after it goes
    // through.
    ops.failNext(FileOps::Op::rename, EIO);
    const std::optional<MeetingEchoSuppressionReceipt> receipt = store.recoverInterruptedSession(
        transcript, folder, journal.sessionID, passFor(EchoPass::withRecord), false);
    ops.clearFaults();

    EXPECT_TRUE(receipt.has_value());
    EXPECT_EQ(bytesOf(folder + u"/session.json"_s), journalBytes);
    const MeetingTranscript stored = manifestOnDisk(folder);
    // The far side still at 10.0 in the stored manifest shows that the commit went on with unmoved
    // times after the journal write failed.
    EXPECT_EQ(stored.segments, (QList<TranscriptSegment>{far, own}));
    ASSERT_TRUE(stored.echoSuppression.has_value());
    EXPECT_EQ(stored.echoSuppression, transcript.echoSuppression);
    EXPECT_EQ(transcript.segments, stored.segments);
    EXPECT_EQ(recoveryLines(), QStringList{kLeadFailure});
}

// A lead below 0 would put the start of the meeting before the recording:
// every time it moves below 0 is held there.
TEST_F(MeetingRecoveredCommit, negativeLeadHoldsTimesAtZero) {
    const QString folder = sessionFolder(u"Early"_s);
    // -16000 / 16000 moves everything 1 s earlier, and the system count is the one used, as the
    // call below names no microphone anchor.
    const Journal journal = journalWith(lead(-16000, 0, 16000));
    writeJournal(journal, folder);
    MeetingTranscript transcript = transcriptOf(journal);
    // Straddles the limit: 0.4 would become -0.6 and is held at 0, while 1.2 and 1.6 become 0.2
    // and 0.6. Each time is held on its own, so the first sentence shrinks from 0.8 s to 0.2 s.
    const TranscriptSegment early{QUuid::createUuid(), SpeakerLabel::me(), 0.4, 1.6, u"Yes. No."_s,
                                  QList<MeetingTimedSentence>{{u"Yes."_s, 0.4, 1.2}, {u"No."_s, 1.2, 1.6}}};
    transcript.segments = {early, far};

    store.recoverInterruptedSession(transcript, folder, journal.sessionID, nullptr, false);

    ASSERT_EQ(transcript.segments.size(), 2);
    const TranscriptSegment& held = transcript.segments[0];
    EXPECT_EQ(held.startTime, 0.0);
    // A tolerance here because 1.6 - 1 is not exact in binary, whereas the held zeros and the far
    // side's 9.0 and 13.0 are.
    EXPECT_NEAR(held.endTime, 0.6, 1e-9);
    ASSERT_TRUE(held.sentences.has_value());
    EXPECT_EQ(held.sentences->at(0).startTime, 0.0);
    EXPECT_NEAR(held.sentences->at(0).endTime, 0.2, 1e-9);
    EXPECT_NEAR(held.sentences->at(1).startTime, 0.2, 1e-9);
    EXPECT_EQ(transcript.segments[1].startTime, 9.0);
    EXPECT_EQ(transcript.segments[1].endTime, 13.0);
}

// Run again on a session it committed, the commit finds the lead applied
// and moves nothing a second time.
TEST_F(MeetingRecoveredCommit, secondCommitMovesNothing) {
    const QString folder = sessionFolder(u"Twice"_s);
    const Journal journal = journalWith(lead(8000, 24000, 16000));
    writeJournal(journal, folder);
    MeetingTranscript transcript = transcriptOf(journal);
    store.recoverInterruptedSession(transcript, folder, journal.sessionID, nullptr, false);
    const QList<TranscriptSegment> once = movedBy(transcriptOf(journal).segments, 0.5);
    // Stops the test if the first commit did not move the times, since the second call would then
    // prove nothing.
    ASSERT_EQ(transcript.segments, once);
    const QByteArray manifestBytes = bytesOf(folder + u"/manifest.json"_s);
    const QByteArray journalBytes = bytesOf(folder + u"/session.json"_s);
    const int renamesBefore = renames();

    // The store gets only the folder and the session id, so it must learn from the journal on disk
    // that the lead is applied. Moving again would put the far side at 11.0 instead of 10.5.
    EXPECT_EQ(store.recoverInterruptedSession(transcript, folder, journal.sessionID, nullptr, false), std::nullopt);
    EXPECT_EQ(transcript.segments, once);
    EXPECT_EQ(renames(), renamesBefore);
    EXPECT_EQ(bytesOf(folder + u"/manifest.json"_s), manifestBytes);
    EXPECT_EQ(bytesOf(folder + u"/session.json"_s), journalBytes);
}
