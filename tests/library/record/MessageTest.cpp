/*
 * Exercises the Message note: what its setters announce, when its cached persistence snapshot is
 * dropped, and what its derived getters return. Setting a stored field advances a generation
 * counter and empties the snapshot slot, while setting a transient one leaves both alone. Fields
 * with a published Message::Field are also announced, through the note's own signals and, for
 * stored fields, through the process-wide MessageFieldChanges instance. Tables of setter calls
 * drive the broad checks; the remaining tests build single notes for rules that depend on the
 * source type, on empty values or on the order of calls.
 */
#include "library/record/Message.h"

#include "library/record/MessageFieldChanges.h"
#include "library/record/RecordTestNotes.h"
#include "fakes/platform/FakeBookmarks.h"
#include "library/video/OriginalVideoAccess.h"
#include "support/PrintTo.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

// The note only holds the snapshot it is given, so a stand-in pointer that is
// never read is enough to see whether the slot was kept or emptied.
std::shared_ptr<const MessagePersistenceSnapshot> standInSnapshot() {
    auto owner = std::make_shared<int>(0);
    return {owner, reinterpret_cast<const MessagePersistenceSnapshot*>(owner.get())};
}

void fillSlot(Message& note) {
    ASSERT_TRUE(note.storePersistenceSnapshot(standInSnapshot(), note.persistenceSnapshotGeneration()));
    ASSERT_NE(note.cachedPersistenceSnapshot(), nullptr);
}

// One setter call with the label that SCOPED_TRACE prints when a check fails. The call takes the
// note as an argument, so a row can be applied repeatedly and to a note made later.
struct Assignment {
    const char* name;
    std::function<void(Message&)> assign;
    // The published field it announces, if any.
    std::optional<Message::Field> field;
};

// Rows for setters that change the stored note, each expected to advance the generation by exactly
// one. setTranscriptionStatus advances it by two and could not pass as a row. The list is written
// by hand, so a new stored field is covered only once it gets a row. A row with std::nullopt still
// counts as a stored change but must announce nothing.
std::vector<Assignment> storedFieldAssignments() {
    using F = Message::Field;
    // The speakerTurns row captures this by copy, because the local is gone by the time the
    // returned lambda runs.
    const SpeakerTurn turn{QUuid::createUuid(), u"S1"_s, 0.0, 1.5};
    return {
        {"text", [](Message& m) { m.setText(u"hello"_s); }, F::text},
        {"isDeleted", [](Message& m) { m.setIsDeleted(true); }, F::isDeleted},
        {"deletedAt", [](Message& m) { m.setDeletedAt(1'700'000'100.0); }, F::deletedAt},
        {"timestampedText", [](Message& m) { m.setTimestampedText(u"[00:00.000 --> 00:01.000] hi"_s); },
         F::timestampedText},
        {"transcriptionFailureDetail", [](Message& m) { m.setTranscriptionFailureDetail(u"x"_s); },
         F::transcriptionFailureDetail},
        {"audioFileURLString", [](Message& m) { m.setAudioFileURLString(u"file:///a.wav"_s); },
         F::audioFileURLString},
        {"audioRemovalReason",
         [](Message& m) { m.setAudioRemovalReason(TranscriptAudioRemovalReason::removedByUser); },
         F::audioRemovalReason},
        {"audioRetentionStartedAt", [](Message& m) { m.setAudioRetentionStartedAt(5.0); },
         F::audioRetentionStartedAt},
        {"cachedAudioDuration", [](Message& m) { m.setCachedAudioDuration(12.5); }, F::cachedAudioDuration},
        {"translatedText", [](Message& m) { m.setTranslatedText(u"hola"_s); }, F::translatedText},
        {"asrRouteReceipt", [](Message& m) { m.setAsrRouteReceipt(ASRRouteReceipt{}); }, F::asrRouteReceipt},
        {"audioImportTransaction",
         [](Message& m) { m.setAudioImportTransaction(AudioImportTransactionReceipt{}); },
         F::audioImportTransaction},
        {"diarizationRunReceipt", [](Message& m) { m.setDiarizationRunReceipt(DiarizationRunReceipt{}); },
         F::diarizationRunReceipt},
        {"diarizationLastAttemptReceipt",
         [](Message& m) { m.setDiarizationLastAttemptReceipt(DiarizationRunReceipt{}); },
         F::diarizationLastAttemptReceipt},
        {"speakerTurns", [turn](Message& m) { m.setSpeakerTurns(QList<SpeakerTurn>{turn}); }, F::speakerTurns},
        {"speakerSegments", [](Message& m) { m.setSpeakerSegments(QList<SpeakerAttributedSegment>{}); },
         F::speakerSegments},
        {"speakerLabelOverrides",
         [](Message& m) { m.setSpeakerLabelOverrides(QList<SpeakerLabelOverride>{{u"speaker:S1"_s, u"S2"_s}}); },
         F::speakerLabelOverrides},
        {"speakerNames", [](Message& m) { m.setSpeakerNames(QMap<QString, QString>{{u"S1"_s, u"Ana"_s}}); },
         F::speakerNames},
        {"rawText", [](Message& m) { m.setRawText(u"raw"_s); }, F::rawText},
        {"rawTimestampedText", [](Message& m) { m.setRawTimestampedText(u"[0] raw"_s); }, F::rawTimestampedText},
        {"editedText", [](Message& m) { m.setEditedText(u"edited"_s); }, F::editedText},
        {"transcriptReplacementReceipt",
         [](Message& m) { m.setTranscriptReplacementReceipt(TranscriptReplacementReceipt{}); },
         F::transcriptReplacementReceipt},
        {"hasSubtitleEditorEdits", [](Message& m) { m.setHasSubtitleEditorEdits(true); },
         F::hasSubtitleEditorEdits},
        {"title", [](Message& m) { m.setTitle(u"Title"_s); }, F::title},
        {"titleWasManuallyEdited", [](Message& m) { m.setTitleWasManuallyEdited(true); },
         F::titleWasManuallyEdited},
        {"aiChatHistory", [](Message& m) { m.setAiChatHistory(QList<AIMessage>{}); }, F::aiChatHistory},
        {"meetingSessionID", [](Message& m) { m.setMeetingSessionID(QUuid::createUuid()); }, std::nullopt},
        {"meetingContentRevision", [](Message& m) { m.setMeetingContentRevision(3); }, std::nullopt},
        {"originalVideoURLString", [](Message& m) { m.setOriginalVideoURLString(u"file:///v.mov"_s); },
         F::originalVideoURLString},
        {"originalVideoSourceIdentity",
         [](Message& m) { m.setOriginalVideoSourceIdentity(OriginalVideoSourceIdentity{}); },
         F::originalVideoSourceIdentity},
        {"videoThumbnailFilename", [](Message& m) { m.setVideoThumbnailFilename(u"t.jpg"_s); },
         F::videoThumbnailFilename},
        {"videoImportRecoveryState",
         [](Message& m) { m.setVideoImportRecoveryState(VideoImportRecoveryState::retryAvailable); },
         F::videoImportRecoveryState},
        {"videoImportErrorMessage", [](Message& m) { m.setVideoImportErrorMessage(u"e"_s); },
         F::videoImportErrorMessage},
        {"originalVideoBookmarkData", [](Message& m) { m.setOriginalVideoBookmarkData(QByteArray("bm")); },
         F::originalVideoBookmarkData},
        {"transcriptionStatusIsAuthoritative", [](Message& m) { m.setTranscriptionStatusIsAuthoritative(true); },
         std::nullopt},
    };
}

// Rows for setters that must not touch the generation or the slot. Being announced and being
// stored are separate matters: isCopied is announced but transient, while meetingSessionID in the
// other table is stored but silent.
std::vector<Assignment> transientFieldAssignments() {
    using F = Message::Field;
    return {
        {"isCopied", [](Message& m) { m.setIsCopied(true); }, F::isCopied},
        {"transcriptionCommitGeneration", [](Message& m) { m.setTranscriptionCommitGeneration(9); }, std::nullopt},
        {"transientRetryNotice", [](Message& m) { m.setTransientRetryNotice(u"retrying"_s); },
         F::transientRetryNotice},
        {"audioMetadataFetchGeneration", [](Message& m) { m.setAudioMetadataFetchGeneration(2); }, std::nullopt},
        {"failedAudioMetadataURL",
         [](Message& m) { m.setFailedAudioMetadataURL(QUrl::fromLocalFile(u"/a.wav"_s)); }, std::nullopt},
        {"failedAudioMetadataAt", [](Message& m) { m.setFailedAudioMetadataAt(4.0); }, std::nullopt},
        {"isGeneratingTitle", [](Message& m) { m.setIsGeneratingTitle(true); }, F::isGeneratingTitle},
        {"isPolishing", [](Message& m) { m.setIsPolishing(true); }, F::isPolishing},
    };
}

} // namespace

TEST(Message, everyStoredFieldAssignmentAdvancesTheGenerationAndEmptiesTheSlot) {
    for (const Assignment& a : storedFieldAssignments()) {
        SCOPED_TRACE(a.name);
        const auto note = makeNote();
        // The spies are attached after makeNote has returned, so they count only what the
        // assignments below cause.
        QSignalSpy willChange(note.get(), &Message::willChange);
        QSignalSpy changed(note.get(), &Message::fieldChanged);
        // This instance is shared by all notes. The counts hold because no other note is changed
        // while the spy listens.
        QSignalSpy told(&MessageFieldChanges::instance(), &MessageFieldChanges::fieldChanged);

        // A second assignment of the same value counts as well.
        for (int round = 1; round <= 2; ++round) {
            // The first round empties the slot, so it has to be filled again; otherwise the null
            // check of the second round would pass without the setter doing anything.
            fillSlot(*note);
            const quint64 before = note->persistenceSnapshotGeneration();
            a.assign(*note);
            EXPECT_EQ(note->persistenceSnapshotGeneration(), before + 1);
            EXPECT_EQ(note->cachedPersistenceSnapshot(), nullptr);
        }
        // Two rounds give two announcements for a published field, since assigning an equal value
        // is announced again, and none for a silent one.
        const int announcements = a.field ? 2 : 0;
        EXPECT_EQ(willChange.count(), announcements);
        // Fatal checks, because the at(0) calls below need at least one recorded signal.
        ASSERT_EQ(changed.count(), announcements);
        ASSERT_EQ(told.count(), announcements);
        if (a.field) {
            EXPECT_EQ(changed.at(0).at(0).value<Message::Field>(), *a.field);
            // The shared signal carries the note's id before the field, so a listener can tell
            // which note changed; the note's own signal carries just the field.
            EXPECT_EQ(told.at(0).at(0).toUuid(), note->id());
            EXPECT_EQ(told.at(0).at(1).value<Message::Field>(), *a.field);
        }
    }
}

// A note being made tells the library's listeners nothing until its making
// ends; every other note, and its own signal, go on as before.
TEST(Message, aNoteBeingMadeTellsTheLibraryNothingUntilItsMakingEnds) {
    const auto made = makeNote();
    const auto listed = makeNote();
    QSignalSpy told(&MessageFieldChanges::instance(), &MessageFieldChanges::fieldChanged);
    QSignalSpy ownChanges(made.get(), &Message::fieldChanged);
    {
        // The guard works by scope: it silences this one note on the shared instance until the
        // closing brace. The braces are needed, because without them the later setText would be
        // silenced as well.
        const MessageFieldChanges::QuietWhileMade quiet(*made);
        made->setText(u"being made"_s);
        listed->setText(u"listed"_s);
    }
    // Two notes changed inside the scope, but only the listed one got through. The count is read
    // after the guard has ended, so 1 also shows that the silenced change is dropped rather than
    // delivered late.
    ASSERT_EQ(told.count(), 1);
    EXPECT_EQ(told.at(0).at(0).toUuid(), listed->id());
    // The note's own signal was not silenced: it fired for the change made under the guard.
    EXPECT_EQ(ownChanges.count(), 1);
    // With the guard gone, the next change is told as usual and brings the shared count from 1 to
    // 2.
    made->setText(u"made"_s);
    ASSERT_EQ(told.count(), 2);
    EXPECT_EQ(told.at(1).at(0).toUuid(), made->id());
}

// The large records are kept apart from the note; each reads back as it was
// stored, apart from the value it was given, and clears.
TEST(Message, largeRecordsReadBackAsStoredAndClear) {
    const auto note = makeNote();
    ASRRouteReceipt route;
    route.backend = u"virevid"_s;
    route.createdAt = 1'700'000'000.5;
    AudioImportTransactionReceipt import;
    import.errorDescription = u"disk full"_s;
    DiarizationRunReceipt run;
    run.schemaVersion = DiarizationRunReceipt::kSchemaVersion.toString();
    // Both diarization receipts have the same type. Giving the attempt a different createdAt makes
    // the two unequal, so a mix-up between their storage would fail the comparisons below.
    DiarizationRunReceipt attempt = run;
    attempt.createdAt = 7.0;
    OriginalVideoSourceIdentity identity;
    identity.filename = u"talk.mov"_s;
    identity.duration = 61.0;

    note->setAsrRouteReceipt(route);
    note->setAudioImportTransaction(import);
    note->setDiarizationRunReceipt(run);
    note->setDiarizationLastAttemptReceipt(attempt);
    note->setOriginalVideoSourceIdentity(identity);
    // The locals are altered after being stored. The note must still return "virevid" and
    // "talk.mov", which shows that it holds its own copies and not references to the caller's
    // records.
    route.backend = u"changed after storing"_s;
    identity.filename = u"changed after storing"_s;

    EXPECT_EQ(note->asrRouteReceipt()->backend, u"virevid"_s);
    EXPECT_EQ(note->asrRouteReceipt()->createdAt, 1'700'000'000.5);
    EXPECT_EQ(note->audioImportTransaction(), import);
    EXPECT_EQ(note->diarizationRunReceipt(), run);
    EXPECT_EQ(note->diarizationLastAttemptReceipt(), attempt);
    EXPECT_EQ(note->originalVideoSourceIdentity()->filename, u"talk.mov"_s);

    note->setAsrRouteReceipt(std::nullopt);
    note->setAudioImportTransaction(std::nullopt);
    note->setDiarizationRunReceipt(std::nullopt);
    note->setOriginalVideoSourceIdentity(std::nullopt);
    EXPECT_FALSE(note->asrRouteReceipt().has_value());
    EXPECT_FALSE(note->audioImportTransaction().has_value());
    EXPECT_FALSE(note->diarizationRunReceipt().has_value());
    EXPECT_FALSE(note->originalVideoSourceIdentity().has_value());
    // This receipt was not cleared above. It must outlive the clearing of the run receipt, which
    // shares its type.
    EXPECT_EQ(note->diarizationLastAttemptReceipt(), attempt);
}

TEST(Message, transientFieldsLeaveTheGenerationAndTheSlotAlone) {
    for (const Assignment& a : transientFieldAssignments()) {
        SCOPED_TRACE(a.name);
        const auto note = makeNote();
        // The slot starts full so that the check below can tell a kept snapshot from one that was
        // never there.
        fillSlot(*note);
        const quint64 before = note->persistenceSnapshotGeneration();
        QSignalSpy willChange(note.get(), &Message::willChange);

        a.assign(*note);

        EXPECT_EQ(note->persistenceSnapshotGeneration(), before);
        EXPECT_NE(note->cachedPersistenceSnapshot(), nullptr);
        // Announcing does not depend on storing: a transient field with a published value still
        // emits willChange once, so listeners can follow it although nothing needs saving.
        EXPECT_EQ(willChange.count(), a.field ? 1 : 0);
    }
}

// The setter makes two stored changes, the status and the flag that marks it authoritative. From a
// generation of 5 the call would lead to 7. Code that compares generations should therefore look
// for a difference and not count calls.
TEST(Message, settingTheStatusMakesItAuthoritativeAndAdvancesTheGenerationByTwo) {
    const auto note = makeNote();
    ASSERT_FALSE(note->transcriptionStatusIsAuthoritative());
    fillSlot(*note);
    const quint64 before = note->persistenceSnapshotGeneration();
    QSignalSpy changed(note.get(), &Message::fieldChanged);

    note->setTranscriptionStatus(MessageTranscriptionStatus::normal);

    EXPECT_EQ(note->transcriptionStatus(), MessageTranscriptionStatus::normal);
    EXPECT_TRUE(note->transcriptionStatusIsAuthoritative());
    EXPECT_EQ(note->persistenceSnapshotGeneration(), before + 2);
    EXPECT_EQ(note->cachedPersistenceSnapshot(), nullptr);
    // One signal for two stored changes: the authoritative flag has no published field, so only
    // the status is announced.
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<Message::Field>(), Message::Field::transcriptionStatus);
}

TEST(Message, announcesBeforeTheValueIsStored) {
    const auto note = makeNote();
    note->setText(u"old"_s);
    QString seenOnAnnouncement;
    // The lambda runs inside setText, as a direct connection on the same thread, and reads the
    // note at that moment. A listener of willChange therefore gets the outgoing value from the
    // getter and has to read again later for the new one.
    QObject::connect(note.get(), &Message::willChange, [&] { seenOnAnnouncement = note->text(); });

    note->setText(u"new"_s);

    EXPECT_EQ(seenOnAnnouncement, u"old"_s);
    EXPECT_EQ(note->text(), u"new"_s);
}

TEST(Message, keepsABuiltSnapshotOnlyWhenNoStoredFieldChangedWhileItWasBuilt) {
    const auto note = makeNote();
    // Plays the part of a snapshot builder: it reads the generation first, then the note changes,
    // then the finished snapshot is offered under the generation that was read. If that was 5, the
    // title change makes it 6 and the offer under 5 is refused. Without the refusal, a snapshot
    // with the old title would stay cached as current.
    const quint64 generationRead = note->persistenceSnapshotGeneration();
    note->setTitle(u"changed meanwhile"_s);

    EXPECT_FALSE(note->storePersistenceSnapshot(standInSnapshot(), generationRead));
    EXPECT_EQ(note->cachedPersistenceSnapshot(), nullptr);

    // Kept in a local so that the cached pointer can be compared with exactly this one; a second
    // call to standInSnapshot would give a different address.
    const auto fresh = standInSnapshot();
    EXPECT_TRUE(note->storePersistenceSnapshot(fresh, note->persistenceSnapshotGeneration()));
    EXPECT_EQ(note->cachedPersistenceSnapshot(), fresh);
}

TEST(Message, hasSpeakerAttributionDependsOnTheSource) {
    // The lists are empty on purpose: what counts is that a list was set, not that it holds
    // entries.
    const QList<SpeakerTurn> noTurns;
    const QList<SpeakerAttributedSegment> noSegments;

    const auto recorded = makeNote(MessageSourceType::recorded);
    EXPECT_FALSE(recorded->hasSpeakerAttribution());
    recorded->setSpeakerTurns(noTurns);
    EXPECT_TRUE(recorded->hasSpeakerAttribution());
    // For a recorded note, editing the text does not withdraw the attribution; compare the meeting
    // note below.
    recorded->setEditedText(u"edited"_s);
    EXPECT_TRUE(recorded->hasSpeakerAttribution());

    const auto meeting = makeNote(MessageSourceType::meeting);
    // Turns are enough for a recorded note but not for a meeting, which needs speaker segments.
    meeting->setSpeakerTurns(noTurns);
    EXPECT_FALSE(meeting->hasSpeakerAttribution());
    meeting->setSpeakerSegments(noSegments);
    EXPECT_TRUE(meeting->hasSpeakerAttribution());
    // Any edited text withdraws a meeting's attribution, even an empty one, so the test is whether
    // the value is present and not whether it has content.
    meeting->setEditedText(u""_s);
    EXPECT_FALSE(meeting->hasSpeakerAttribution());
}

TEST(Message, resetsSpeakerAttributionOfMeetingNotesOnly) {
    // Gives all six speaker-related fields a value, if only an empty list or a default receipt, so
    // that each later has_value check starts from true.
    const auto fill = [](Message& note) {
        note.setSpeakerSegments(QList<SpeakerAttributedSegment>{});
        note.setSpeakerTurns(QList<SpeakerTurn>{});
        note.setSpeakerNames(QMap<QString, QString>{{u"S1"_s, u"Ana"_s}});
        note.setSpeakerLabelOverrides(QList<SpeakerLabelOverride>{});
        note.setDiarizationRunReceipt(DiarizationRunReceipt{});
        note.setDiarizationLastAttemptReceipt(DiarizationRunReceipt{});
    };

    const auto imported = makeNote(MessageSourceType::imported);
    fill(*imported);
    const quint64 importedBefore = imported->persistenceSnapshotGeneration();
    imported->resetMeetingSpeakerAttribution();
    // An unchanged generation is stronger evidence than unchanged values: assigning an equal value
    // would also advance it, so the reset wrote no stored field at all.
    EXPECT_EQ(imported->persistenceSnapshotGeneration(), importedBefore);
    EXPECT_TRUE(imported->speakerTurns().has_value());
    EXPECT_TRUE(imported->diarizationRunReceipt().has_value());

    const auto meeting = makeNote(MessageSourceType::meeting);
    fill(*meeting);
    meeting->resetMeetingSpeakerAttribution();
    EXPECT_FALSE(meeting->speakerSegments().has_value());
    EXPECT_FALSE(meeting->speakerTurns().has_value());
    EXPECT_FALSE(meeting->speakerNames().has_value());
    EXPECT_FALSE(meeting->speakerLabelOverrides().has_value());
    EXPECT_FALSE(meeting->diarizationRunReceipt().has_value());
    // The reset drops the attribution and the receipt of its run, but the receipt of the last
    // attempt stays on the note.
    EXPECT_TRUE(meeting->diarizationLastAttemptReceipt().has_value());
}

TEST(Message, originalVideoFilenameReadsURLsAndPlainPaths) {
    struct Case {
        std::optional<QString> urlString;
        std::optional<QString> originalFilename;
        std::optional<QString> expected;
    };
    // The first row has both a URL and an imported name, and the URL wins. Its %20 is decoded,
    // giving "Team Call.mov", while a plain path with a real space is taken as it stands. A
    // trailing slash yields the last folder name instead of an empty string. Without a URL the
    // imported name is used, and with neither the result is std::nullopt.
    const Case cases[] = {
        {u"file:///home/ana/Videos/Team%20Call.mov"_s, u"x.mov"_s, u"Team Call.mov"_s},
        {u"/home/ana/Videos/clip.mp4"_s, std::nullopt, u"clip.mp4"_s},
        {u"/home/ana/My Videos/clip one.mp4"_s, std::nullopt, u"clip one.mp4"_s},
        {u"https://example.com/media/talk.webm"_s, std::nullopt, u"talk.webm"_s},
        {u"/home/ana/Videos/folder/"_s, std::nullopt, u"folder"_s},
        {std::nullopt, u"imported.mov"_s, u"imported.mov"_s},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.urlString.value_or(u"(none)"_s).toStdString());
        const auto note = makeNote(MessageSourceType::imported, c.originalFilename);
        if (c.urlString)
            note->setOriginalVideoURLString(*c.urlString);
        EXPECT_EQ(note->originalVideoFilename(), c.expected);
    }
}

TEST(Message, effectiveTranscriptTextFallsBackToRawTextWhenEditedIsEmpty) {
    const auto note = makeNote();
    note->setRawText(u"raw"_s);
    EXPECT_EQ(note->effectiveTranscriptText(), u"raw"_s);
    note->setEditedText(u""_s);
    // An empty edit counts as no edit here. rawTimestampedTextIfEdited, in contrast, takes an
    // empty edit as an edit.
    EXPECT_EQ(note->effectiveTranscriptText(), u"raw"_s);
    note->setEditedText(u"edited"_s);
    EXPECT_EQ(note->effectiveTranscriptText(), u"edited"_s);
}

TEST(Message, rawTimestampedTextIfEditedOnlyForEditedNotesThatAreNotMeetings) {
    const QString timed = u"[00:00.000 --> 00:01.000] raw"_s;

    const auto plain = makeNote(MessageSourceType::recorded);
    plain->setRawTimestampedText(timed);
    EXPECT_EQ(plain->rawTimestampedTextIfEdited(), std::nullopt);
    // The presence of an edited text decides, not its content, so the empty string is enough to
    // turn the result from std::nullopt into the raw timed text.
    plain->setEditedText(u""_s);
    EXPECT_EQ(plain->rawTimestampedTextIfEdited(), std::optional(timed));

    const auto meeting = makeNote(MessageSourceType::meeting);
    meeting->setRawTimestampedText(timed);
    meeting->setEditedText(u"edited"_s);
    // The source type outranks the edit: a meeting note returns nothing although both texts are
    // set.
    EXPECT_EQ(meeting->rawTimestampedTextIfEdited(), std::nullopt);
}

TEST(Message, isEqualAndHashedByIdAlone) {
    const QUuid id = QUuid::createUuid();
    // The two notes agree on the id and differ in every other constructor argument, and b gets
    // another text as well. Equal notes must also hash alike, or a hash container would hold both
    // as separate entries.
    Message a(id, u"2026-01-01 00:00"_s, 1.0, MessageSourceType::recorded, std::nullopt);
    Message b(id, u"2027-01-01 00:00"_s, 2.0, MessageSourceType::meeting, u"f.wav"_s);
    b.setText(u"different"_s);
    const auto other = makeNote();

    EXPECT_TRUE(a == b);
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_FALSE(a == *other);
}

TEST(Message, mirrorsVideoReferencesAndReleasesVideoAccessWhenDestroyed) {
    // Declared before the note and so destroyed after it. This order matters because destroying
    // the note reaches back into the fake to close what is open.
    FakeBookmarks bookmarks;
    const QUrl video = QUrl::fromLocalFile(u"/videos/talk.mov"_s);
    bookmarks.resolutions.insert(QByteArray("bm"), {video, false});
    auto note = makeNote(MessageSourceType::imported);
    // The access is installed before the bookmark is set, so the setter has to pass the bookmark
    // on to an access that already exists. If it did not, start() would have nothing to resolve.
    note->setOriginalVideoAccess(
        std::make_unique<OriginalVideoAccess>(bookmarks, [](const QString&) { return true; }));

    note->setOriginalVideoBookmarkData(QByteArray("bm"));
    const std::optional<QUrl> opened = note->originalVideoAccess()->start();

    ASSERT_EQ(opened, std::optional(video));
    EXPECT_EQ(bookmarks.open, QStringList{u"/videos/talk.mov"_s});
    // Destroys the note early, while the fake can still be inspected. The open list goes from one
    // path to none although nobody stopped the access explicitly.
    note.reset();
    EXPECT_TRUE(bookmarks.open.isEmpty());
}

// The fields most notes leave unset share one block; each reads back what it
// was given and its default again once cleared, without touching the others.
TEST(Message, rarelySetFieldsReadBackIndependentlyAndClear) {
    // One setter with its way back and a check. For most rows isSet compares with the exact value
    // that was set, so a field that returned some other value would count as not set.
    struct Field {
        const char* name;
        std::function<void(Message&)> set;
        std::function<void(Message&)> clear;
        std::function<bool(const Message&)> isSet;
    };
    // Made once and captured by copy in both lambdas; a fresh id in each would never match.
    const QUuid session = QUuid::createUuid();
    // Clearing means std::nullopt for the optional fields and 0 for the two plain numbers. The
    // revision uses -2, which also shows that a negative value is kept.
    const std::vector<Field> fields = {
        {"deletedAt", [](Message& m) { m.setDeletedAt(7.5); }, [](Message& m) { m.setDeletedAt(std::nullopt); },
         [](const Message& m) { return m.deletedAt() == std::optional(7.5); }},
        {"transcriptionFailureDetail", [](Message& m) { m.setTranscriptionFailureDetail(u"x"_s); },
         [](Message& m) { m.setTranscriptionFailureDetail(std::nullopt); },
         [](const Message& m) { return m.transcriptionFailureDetail() == std::optional(u"x"_s); }},
        {"translatedText", [](Message& m) { m.setTranslatedText(u"hola"_s); },
         [](Message& m) { m.setTranslatedText(std::nullopt); },
         [](const Message& m) { return m.translatedText() == std::optional(u"hola"_s); }},
        {"editedText", [](Message& m) { m.setEditedText(u"edited"_s); },
         [](Message& m) { m.setEditedText(std::nullopt); },
         [](const Message& m) { return m.editedText() == std::optional(u"edited"_s); }},
        {"rawTimestampedText", [](Message& m) { m.setRawTimestampedText(u"[0] raw"_s); },
         [](Message& m) { m.setRawTimestampedText(std::nullopt); },
         [](const Message& m) { return m.rawTimestampedText() == std::optional(u"[0] raw"_s); }},
        {"audioMetadataFetchGeneration", [](Message& m) { m.setAudioMetadataFetchGeneration(4); },
         [](Message& m) { m.setAudioMetadataFetchGeneration(0); },
         [](const Message& m) { return m.audioMetadataFetchGeneration() == 4; }},
        {"meetingSessionID", [session](Message& m) { m.setMeetingSessionID(session); },
         [](Message& m) { m.setMeetingSessionID(std::nullopt); },
         [session](const Message& m) { return m.meetingSessionID() == std::optional(session) && m.hasMeetingSession(); }},
        {"meetingContentRevision", [](Message& m) { m.setMeetingContentRevision(-2); },
         [](Message& m) { m.setMeetingContentRevision(0); },
         [](const Message& m) { return m.meetingContentRevision() == -2; }},
        {"speakerNames", [](Message& m) { m.setSpeakerNames(QMap<QString, QString>{{u"S1"_s, u"Ana"_s}}); },
         [](Message& m) { m.setSpeakerNames(std::nullopt); },
         [](const Message& m) { return m.speakerNames() && m.speakerNames()->value(u"S1"_s) == u"Ana"_s; }},
        {"persistedTranscriptOverride",
         [](Message& m) { m.setPersistedTranscriptOverride(MessagePersistedTranscriptFields{}); },
         [](Message& m) { m.setPersistedTranscriptOverride(std::nullopt); },
         [](const Message& m) { return m.persistedTranscriptOverride().has_value(); }},
        {"videoThumbnailFilename", [](Message& m) { m.setVideoThumbnailFilename(u"t.jpg"_s); },
         [](Message& m) { m.setVideoThumbnailFilename(std::nullopt); },
         [](const Message& m) { return m.videoThumbnailFilename() == std::optional(u"t.jpg"_s); }},
        {"videoImportRecoveryState",
         [](Message& m) { m.setVideoImportRecoveryState(VideoImportRecoveryState::failed); },
         [](Message& m) { m.setVideoImportRecoveryState(std::nullopt); },
         [](const Message& m) { return m.videoImportRecoveryState() == std::optional(VideoImportRecoveryState::failed); }},
    };
    for (const Field& field : fields) {
        SCOPED_TRACE(field.name);
        const auto note = makeNote();
        field.set(*note);
        // Rows are told apart by address, so both loops must iterate by reference. After one set,
        // exactly one of the twelve rows may report true; over the whole test that makes 144
        // checks, enough to catch a setter that disturbs a neighbour.
        for (const Field& other : fields)
            EXPECT_EQ(other.isSet(*note), &other == &field) << other.name;
        field.clear(*note);
        EXPECT_FALSE(field.isSet(*note));
        // Set again on a note whose block already exists.
        field.set(*note);
        EXPECT_TRUE(field.isSet(*note));
    }
}

TEST(Message, hasVideoAccessOnlyOnceItHasAVideoReference) {
    const auto note = makeNote(MessageSourceType::imported);
    EXPECT_EQ(note->originalVideoAccess(), nullptr);
    // Storing an absent reference does not create the access, so a null pointer still means that
    // the note has had no video reference.
    note->setOriginalVideoURLString(std::nullopt);
    EXPECT_EQ(note->originalVideoAccess(), nullptr);

    note->setOriginalVideoURLString(u"file:///videos/talk.mov"_s);
    ASSERT_NE(note->originalVideoAccess(), nullptr);
    EXPECT_EQ(note->originalVideoAccess()->originalVideoURL(),
              std::optional(QUrl::fromLocalFile(u"/videos/talk.mov"_s)));

    // Cleared references are mirrored into the access that exists.
    note->setOriginalVideoURLString(std::nullopt);
    // The access is not taken away again once it exists; it only loses its URL. Callers therefore
    // cannot take a non-null access as proof that a video is still referenced.
    ASSERT_NE(note->originalVideoAccess(), nullptr);
    EXPECT_EQ(note->originalVideoAccess()->originalVideoURL(), std::nullopt);
}
