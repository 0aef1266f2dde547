/*
 * Checks the small values and records that the state uses to decide what to keep, restore or
 * ignore. A snapshot of a note is captured before a repeated transcription and written back if
 * that run fails, while a commit counter tells whether a newer result has overtaken it. Other
 * tests cover the storage category derived from a note, the count of active recording time, and
 * the ownership of the voice typing engine. The last two follow translation failures, which are
 * kept in parallel maps keyed by note id and have to be cleared together. Times are passed in as
 * plain numbers, so no test waits.
 */
#include "state/VirevidState.h"

#include "StateHarness.h"
#include "state/ReTranscriptionSnapshot.h"
#include "library/record/Message.h"
#include "support/PrintTo.h"
#include "state/dispatch/DispatchState.h"
#include "state/textservices/TextServicesState.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Each note gets its own random id, which matters because snapshots and translation failures are
// filed by note id.
std::shared_ptr<Message> makeValueNote(MessageSourceType source = MessageSourceType::recorded) {
    return std::make_shared<Message>(QUuid::createUuid(), u"t"_s, 1.0, source, std::nullopt);
}

// What a failed run leaves on a note: every field the snapshot covers changed.
void writeRunResults(Message& note) {
    note.setText(u"garbled"_s);
    note.setTimestampedText(u"[00:00:00.000 --> 00:00:01.000] garbled\n"_s);
    note.setRawText(u"garbled raw"_s);
    note.setRawTimestampedText(u"raw lines"_s);
    note.setEditedText(u"edit"_s);
    note.setTranslatedText(u"traduit"_s);
    note.setTranscriptReplacementReceipt(TranscriptReplacementReceipt{});
    note.setHasSubtitleEditorEdits(true);
    note.setSpeakerTurns(QList<SpeakerTurn>{SpeakerTurn{QUuid::createUuid(), u"A"_s, 0, 1}});
    note.setSpeakerSegments(QList<SpeakerAttributedSegment>{});
    note.setSpeakerNames(QMap<QString, QString>{{u"A"_s, u"Ann"_s}});
    note.setSpeakerLabelOverrides(QList<SpeakerLabelOverride>{});
    // A default-built receipt is still a present value, so the restore has to remove it and not
    // merely leave it empty.
    note.setDiarizationRunReceipt(DiarizationRunReceipt{});
    note.setTranscriptionFailureDetail(u"engine failed"_s);
    note.setTranscriptionStatus(MessageTranscriptionStatus::failed);
}

} // namespace

// A note without speakers or translation comes back without them: restoring
// clears what the failed run wrote, with the status written last.
TEST(ReTranscriptionSnapshot, restoreGivesBackAbsentFieldsAndWritesTheStatusLast) {
    auto note = makeValueNote();
    note->setText(u"hello world"_s);
    note->setRawText(u"hello world"_s);
    // The capture must come before the run writes anything, as it is the only record of the
    // earlier values.
    const ReTranscriptionSnapshot snapshot = ReTranscriptionSnapshot::capture(*note);
    EXPECT_FALSE(snapshot.speakerTurns.has_value());
    EXPECT_FALSE(snapshot.translatedText.has_value());
    EXPECT_TRUE(snapshot.holdsRealTranscript());

    writeRunResults(*note);
    // Listening starts after the failed run's writes, so the list holds only what the restore
    // writes, in order.
    QList<Message::Field> written;
    QObject::connect(note.get(), &Message::fieldChanged, [&](Message::Field field) { written.append(field); });
    DispatchState::restoreReTranscriptionSnapshot(snapshot, *note);

    // Capturing again compares all the fields of the snapshot in one step. The checks below look
    // at single values on the note itself.
    EXPECT_EQ(ReTranscriptionSnapshot::capture(*note), snapshot);
    EXPECT_FALSE(note->speakerNames().has_value());
    EXPECT_FALSE(note->diarizationRunReceipt().has_value());
    EXPECT_FALSE(note->transcriptionFailureDetail().has_value());
    EXPECT_EQ(note->transcriptionStatus(), MessageTranscriptionStatus::normal);
    // The restore stores the normal status explicitly, so it counts as authoritative even though
    // this test set no status before the capture.
    EXPECT_TRUE(note->transcriptionStatusIsAuthoritative());
    ASSERT_FALSE(written.isEmpty());
    EXPECT_EQ(written.first(), Message::Field::text);
    // With the status last and written once, a listener that reacts to the status finds the other
    // restored fields already in place.
    EXPECT_EQ(written.last(), Message::Field::transcriptionStatus);
    EXPECT_EQ(written.count(Message::Field::transcriptionStatus), 1);
}

// A snapshot is worth restoring as a transcript only if its text is one. With no stored status,
// the text itself decides: the processing text marks a placeholder and the error text a failure.
// wasPlaceholder is narrower than the lack of a transcript, since failed and silent notes have no
// transcript but are not placeholders.
TEST(ReTranscriptionSnapshot, placeholderOrFailedNotesHoldNoRealTranscript) {
    struct Case {
        const char* name;
        QString text;
        std::optional<MessageTranscriptionStatus> status;
        bool placeholder;
        bool real;
    };
    const Case cases[] = {
        {"processing placeholder", u"Processing audio..."_s, std::nullopt, true, false},
        {"inferred failure", u"Error: engine crashed"_s, std::nullopt, false, false},
        {"stored no speech", u"No speech detected"_s, MessageTranscriptionStatus::noSpeech, false, false},
        {"transcript", u"A real sentence."_s, std::nullopt, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto note = makeValueNote();
        note->setText(c.text);
        note->setRawText(c.text);
        if (c.status)
            note->setTranscriptionStatus(*c.status);
        const ReTranscriptionSnapshot snapshot = ReTranscriptionSnapshot::capture(*note);
        EXPECT_EQ(snapshot.wasPlaceholder, c.placeholder);
        EXPECT_EQ(snapshot.holdsRealTranscript(), c.real);
    }
}

// The snapshot remembers the note's commit generation, and a cancelled run compares it with the
// current one. If both are 4, nothing newer arrived and the note is marked abandoned. If the note
// has moved on to 5, another result was committed after the capture and the mark must not be set.
TEST(ReTranscriptionSnapshot, cancelledRunAbandonsTheNoteOnlyWithoutANewerCommit) {
    auto note = makeValueNote();
    note->setTranscriptionCommitGeneration(4);
    ReTranscriptionSnapshot untouched = ReTranscriptionSnapshot::capture(*note);
    untouched.recordRunCancelled(*note);
    EXPECT_TRUE(untouched.wasAbandoned);

    // Captured at generation 4, before the note is raised to 5.
    ReTranscriptionSnapshot overtaken = ReTranscriptionSnapshot::capture(*note);
    note->setTranscriptionCommitGeneration(5);
    overtaken.recordRunCancelled(*note);
    EXPECT_FALSE(overtaken.wasAbandoned);
}

TEST(ReTranscriptionSnapshot, failedRunKeepsTheLastDetailGiven) {
    ReTranscriptionSnapshot snapshot;
    snapshot.recordRunFailure(u"model missing"_s);
    // A later failure without a detail must not erase the detail already known; the run stays
    // marked as failed either way.
    snapshot.recordRunFailure(std::nullopt);
    EXPECT_TRUE(snapshot.runFailed);
    EXPECT_EQ(snapshot.runFailureDetail, u"model missing"_s);
}

// The first snapshot stays in force until it is used. If a second capture replaced it, text
// written in the middle of a run would become the restore point and the original transcript would
// be lost.
TEST(VirevidState, secondReTranscriptionSnapshotOfANoteIsRefused) {
    StateHarness harness;
    auto state = harness.makeState();
    auto note = makeValueNote();
    note->setText(u"first"_s);
    ASSERT_TRUE(state->dispatch().captureReTranscriptionSnapshot(*note));
    note->setText(u"second"_s);
    EXPECT_FALSE(state->dispatch().captureReTranscriptionSnapshot(*note));
    // The refused call must also leave the stored entry untouched, not just return false.
    EXPECT_EQ(state->dispatch().reTranscriptionSnapshots.value(note->id())->text, u"first"_s);
}

// The source is considered first: voice typing has no managed storage, even with a video attached.
// For imported notes, either a video URL or a bookmark is enough to choose the category for
// extracted audio; with neither, the note counts as imported audio.
TEST(ManagedAudioStorageCategory, followsTheSourceAndTheVideoOrigin) {
    using C = ManagedAudioStorageCategory;
    struct Case {
        const char* name;
        MessageSourceType source;
        std::optional<QString> videoURL;
        std::optional<QByteArray> bookmark;
        std::optional<C> expected;
    };
    const Case cases[] = {
        {"voice typing", MessageSourceType::fnQuick, std::nullopt, std::nullopt, std::nullopt},
        {"voice typing with a video", MessageSourceType::fnQuick, u"/v.mp4"_s, std::nullopt, std::nullopt},
        {"recording", MessageSourceType::recorded, std::nullopt, std::nullopt, C::recorded},
        {"meeting", MessageSourceType::meeting, std::nullopt, std::nullopt, C::meeting},
        {"imported audio", MessageSourceType::imported, std::nullopt, std::nullopt, C::importedAudio},
        {"imported video", MessageSourceType::imported, u"/v.mp4"_s, std::nullopt, C::videoExtractedAudio},
        {"video by bookmark only", MessageSourceType::imported, std::nullopt, QByteArray("bm"), C::videoExtractedAudio},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto note = makeValueNote(c.source);
        note->setOriginalVideoURLString(c.videoURL);
        note->setOriginalVideoBookmarkData(c.bookmark);
        EXPECT_EQ(managedAudioStorageCategory(*note), c.expected);
    }
}

// The raw texts must map back to the same category, and their order follows the declared list.
// Renaming one would make existing raw values unreadable through
// managedAudioStorageCategoryFromRaw.
TEST(ManagedAudioStorageCategory, rawTextsAreTheCaseNamesInDeclaredOrder) {
    QStringList raws;
    for (const ManagedAudioStorageCategory category : allManagedAudioStorageCategories()) {
        raws.append(managedAudioStorageCategoryRawText(category));
        EXPECT_EQ(managedAudioStorageCategoryFromRaw(raws.last()), category);
        // With the same seed, a category hashes exactly like its raw text.
        EXPECT_EQ(qHash(category, 5), qHash(raws.last(), 5));
    }
    EXPECT_EQ(raws, (QStringList{u"recorded"_s, u"meeting"_s, u"importedAudio"_s, u"videoExtractedAudio"_s}));
    // Matching is case-sensitive, and unknown text gives no category instead of a default.
    EXPECT_EQ(managedAudioStorageCategoryFromRaw(u"Recorded"), std::nullopt);
}

// The timeline adds up closed segments and holds the start of an open one, if there is one. The
// span from 100 to 110 adds 10. The pause at 150 finds no open segment and adds nothing.
TEST(RecordingActiveTimeline, countsEachOpenSegmentOnce) {
    RecordingActiveTimeline timeline;
    timeline.start(true, 100);
    timeline.pause(110);
    timeline.pause(150);
    EXPECT_EQ(timeline, (RecordingActiveTimeline{10, std::nullopt}));
    timeline.resume(200);
    // A resume while a segment is open must not move its start to 205, or the five seconds since
    // 200 would be lost.
    timeline.resume(205);
    EXPECT_EQ(timeline.segmentStartedAt, 200.0);
    // 10 s from the closed segment plus 230 - 200 = 30 s from the open one.
    EXPECT_EQ(timeline.activeDuration(230), 40.0);
    // A clock read before the segment began adds nothing rather than subtracting.
    EXPECT_EQ(timeline.activeDuration(190), 10.0);
    timeline.reset();
    EXPECT_EQ(timeline, RecordingActiveTimeline{});

    // Starting inactive opens no segment, so the time from 300 to 400 does not count.
    timeline.start(false, 300);
    EXPECT_EQ(timeline.activeDuration(400), 0.0);
}

// A release takes effect only when its id matches the stored one, so a session that ends late
// cannot free an engine that another session has claimed since.
TEST(VoiceTypingBackendOwnership, onlyTheOwnerReleasesTheEngine) {
    const QUuid owner = QUuid::createUuid();
    VoiceTypingBackendOwnership ownership;
    ownership.claim(owner);
    ownership.release(QUuid::createUuid());
    EXPECT_EQ(ownership.sessionID, owner);
    ownership.release(owner);
    EXPECT_FALSE(ownership.sessionID.has_value());
    ownership.claim(owner);
    // Claiming with no id clears the ownership directly, without the match that a release needs.
    ownership.claim(std::nullopt);
    EXPECT_FALSE(ownership.sessionID.has_value());
}

// A remembered failure is checked against the note's current text and the current target language.
// Changing either hides it, because the failure says nothing about the new combination.
TEST(VirevidState, rememberedTranslationFailureCountsOnlyForTheSameTextAndTarget) {
    StateHarness harness;
    auto state = harness.makeState();
    auto note = makeValueNote();
    note->setText(u"Guten Tag"_s);
    // The kind, the text hash and the target code go into three separate maps under the same note
    // id, and the lookup needs them to describe the same attempt.
    const auto remember = [&] {
        state->setTranslationFailures({{note->id(), TranslationFailureKind::timedOut}});
        state->textServices().translationFailureSourceHashes.insert(note->id(), TextServicesState::translationSourceTextHash(note->text()));
        state->textServices().translationFailureTargetCodes.insert(note->id(), u"en"_s);
    };
    remember();
    EXPECT_EQ(state->textServices().effectiveTranslationFailure(*note), TranslationFailureKind::timedOut);

    // The same target as the remembered one keeps the failure in effect, while fr hides it.
    state->setTranslationTargetLanguage(u"en"_s);
    EXPECT_EQ(state->textServices().effectiveTranslationFailure(*note), TranslationFailureKind::timedOut);
    state->setTranslationTargetLanguage(u"fr"_s);
    EXPECT_EQ(state->textServices().effectiveTranslationFailure(*note), std::nullopt);
    // Going back to the matching target leaves the changed text as the only reason for the next
    // result.
    state->setTranslationTargetLanguage(u"en"_s);

    note->setText(u"Guten Abend"_s);
    EXPECT_EQ(state->textServices().effectiveTranslationFailure(*note), std::nullopt);
}

// A new attempt removes this note's entries from all three maps but must keep the failure of the
// other note. It also records what was in place at the start: the earlier translation and the
// remembered target de, which differs from the requested en.
TEST(VirevidState, startingATranslationForgetsTheNotesFailures) {
    StateHarness harness;
    auto state = harness.makeState();
    auto note = makeValueNote();
    auto other = makeValueNote();
    note->setText(u"Hola"_s);
    note->setTranslatedText(u"Hello"_s);
    state->setTranslationTargetLanguage(u"de"_s);
    state->setTranslationFailures({{note->id(), TranslationFailureKind::framework},
                                   {other->id(), TranslationFailureKind::unsupportedPair}});
    state->textServices().translationFailureSourceHashes.insert(note->id(), 1);
    state->textServices().translationFailureTargetCodes.insert(note->id(), u"de"_s);
    // Set beforehand so the test can see the new attempt clear it; a flag left from an earlier
    // attempt would otherwise apply to this one.
    state->textServices().activeTranslationAttemptNeedsAsset = true;

    state->textServices().beginTranslationAttempt(*note, u"en"_s);

    ASSERT_TRUE(state->textServices().activeTranslationAttempt.has_value());
    const TextServicesState::TranslationAttempt& attempt = *state->textServices().activeTranslationAttempt;
    EXPECT_EQ(attempt.messageID, note->id());
    EXPECT_EQ(attempt.sourceTextHash, TextServicesState::translationSourceTextHash(u"Hola"_s));
    EXPECT_EQ(attempt.targetLanguageCode, u"en"_s);
    EXPECT_EQ(attempt.rememberedTargetAtStart, u"de"_s);
    EXPECT_EQ(attempt.previousTranslatedText, u"Hello"_s);
    EXPECT_FALSE(state->textServices().activeTranslationAttemptNeedsAsset);
    EXPECT_EQ(state->translationFailures().keys(), QList<QUuid>{other->id()});
    EXPECT_FALSE(state->textServices().translationFailureSourceHashes.contains(note->id()));
    EXPECT_FALSE(state->textServices().translationFailureTargetCodes.contains(note->id()));

    // The id is copied because attempt refers into the optional that the next start overwrites.
    const QUuid firstID = attempt.id;
    state->textServices().beginTranslationAttempt(*note, u"en"_s);
    // Even the same note and target get a new id, so a late result of the first attempt can be
    // told apart from the second.
    EXPECT_NE(state->textServices().activeTranslationAttempt->id, firstID);
}
