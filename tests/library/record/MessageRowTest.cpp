/*
 * Checks that a Message turned into a stored JSON row and read back keeps its stored state, and
 * that damaged, sparse or ambiguous rows load by fixed rules. Builders make a fully filled note, a
 * plain note or a minimal row; makePersistenceSnapshot or messageRowJson gives the row, and the
 * fixture's load passes it through JSON text into messageFromRow with a fake clock. Three
 * parameterised suites alter one key or one status combination at a time. Taking a snapshot can
 * write a resolved transcription status back onto the note, so the order of snapshots and checks
 * matters in several tests.
 */
#include "library/record/MessageRow.h"

#include "core/StoredJson.h"
#include "fakes/core/FakeClock.h"
#include "library/record/Message.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

// The digits matter beyond identity: rows without createdAt derive a fraction of a second from the
// last bytes, so the 0.536 expected further down changes with this id. The upper-case texts and
// the expected log line repeat it as well.
const QUuid kNoteID{u"6F9619FF-8B86-D011-B42D-00C000010000"_s};

// QJsonObject keeps its keys sorted, so equal rows give equal text whatever order the keys were
// inserted in. Comparing text also prints a readable difference on failure.
QString rowText(const QJsonObject& row) {
    return QString::fromUtf8(QJsonDocument(row).toJson(QJsonDocument::Compact));
}

// Through the text form, as the library index is.
QJsonObject reparsed(const QJsonObject& row) {
    // Parsing real text means the reader sees numbers, nulls and strings as a JSON parser delivers
    // them, not the in-memory values the writer happened to put in.
    return QJsonDocument::fromJson(QJsonDocument(row).toJson()).object();
}

// Builds a receipt in the given end state. Result and completion fields are filled for a complete
// run and stay unset for the failed and in-progress ones, so callers can tell from them whether a
// result exists.
DiarizationRunReceipt diarizationReceipt(quint64 generation, DiarizationRunReceipt::Terminal terminal) {
    DiarizationRunReceipt receipt;
    receipt.schemaVersion = DiarizationRunReceipt::kSchemaVersion.toString();
    receipt.operationID = QUuid{u"0E4F3D8C-3C8B-4E0B-9A51-3E6F2B1C0D9A"_s};
    receipt.generation = generation;
    receipt.createdAt = 1'700'000'050.0;
    receipt.sourceType = u"meeting"_s;
    receipt.clusteringThreshold = 0.7;
    receipt.minimumSegmentDurationSeconds = 0.5;
    receipt.appVersion = u"1.2"_s;
    receipt.appBuild = u"12"_s;
    receipt.runtimeArchitecture = u"x86_64"_s;
    receipt.operatingSystemVersion = u"Debian 12"_s;
    // 16 GiB, a value that does not fit in 32 bits, so a narrowing step in the round trip would
    // show up.
    receipt.physicalMemoryBytes = 17'179'869'184;
    receipt.terminal = terminal;
    if (terminal == DiarizationRunReceipt::Terminal::complete) {
        receipt.completedAt = 1'700'000'060.0;
        // A complete run names its own generation as the one that produced the result, so
        // generation 3 gives resultGeneration 3.
        receipt.resultGeneration = generation;
        receipt.resultPersisted = true;
        receipt.finalSpeakerCount = 2;
    }
    return receipt;
}

// A note with every stored field away from its default.
std::shared_ptr<Message> fullyFilledNote() {
    // The fractions used for times in this note, .25, .5 and .75, have exact binary forms, so
    // exact comparison after the round trip does not depend on rounding.
    auto note = std::make_shared<Message>(kNoteID, u"2026-03-04 05:06"_s, 1'772'600'760.25,
                                          MessageSourceType::meeting, u"standup.m4a"_s);
    note->setText(u"Hello team, the build is green."_s);
    note->setIsDeleted(true);
    note->setDeletedAt(1'772'700'000.5);
    note->setAudioFileURLString(u"file:///audio/standup.m4a"_s);
    note->setAudioRemovalReason(TranscriptAudioRemovalReason::automaticRetention);
    note->setAudioRetentionStartedAt(1'772'600'800.75);
    note->setTimestampedText(u"[00:00.000 --> 00:02.000] Hello team"_s);
    note->setCachedAudioDuration(62.5);
    note->setOriginalVideoURLString(u"file:///video/standup.mp4"_s);
    note->setOriginalVideoSourceIdentity(OriginalVideoSourceIdentity{u"standup.mp4"_s, 1'048'576, 62.5, 1, 1, 1920, 1080});
    note->setVideoThumbnailFilename(u"thumb.jpg"_s);
    // The explicit length is needed because the data starts with a zero byte, at which a length
    // taken from the C string would stop. The same literal is repeated where the base64 text is
    // checked, so change both together.
    note->setOriginalVideoBookmarkData(QByteArray("\x00\x01bookmark\xff", 11));
    note->setVideoImportRecoveryState(VideoImportRecoveryState::retryAvailable);
    note->setVideoImportErrorMessage(u"The video could not be read."_s);
    note->setTranslatedText(u"Hallo Team"_s);
    note->setRawText(u"hello team the build is green"_s);
    note->setRawTimestampedText(u"[00:00.000 --> 00:02.000] hello team"_s);
    note->setEditedText(u"Hello team, the build is green!"_s);
    note->setTranscriptReplacementReceipt(TranscriptReplacementReceipt{1, {QUuid{u"11111111-2222-3333-4444-555555555555"_s}}, 3});
    note->setHasSubtitleEditorEdits(true);
    note->setTitle(u"Standup"_s);
    // With a title present, an absent flag reads as true, so false is the value that differs from
    // the default here.
    note->setTitleWasManuallyEdited(false);
    note->setAiChatHistory(QList<AIMessage>{
        {QUuid{u"AAAAAAAA-0000-0000-0000-000000000001"_s}, AIMessage::Role::user, u"Summarise"_s, 1'772'600'900.0},
        {QUuid{u"AAAAAAAA-0000-0000-0000-000000000002"_s}, AIMessage::Role::assistant, u"The build is green."_s,
         1'772'600'901.5}});
    note->setMeetingSessionID(QUuid{u"BBBBBBBB-1111-2222-3333-444444444444"_s});
    note->setMeetingContentRevision(7);
    const QUuid turnID{u"CCCCCCCC-0000-0000-0000-000000000001"_s};
    // The turn and the segment below share one id and speaker label, so the segment refers to a
    // turn that exists.
    note->setSpeakerTurns(QList<SpeakerTurn>{{turnID, u"S1"_s, 0.0, 2.0}});
    note->setSpeakerSegments(QList<SpeakerAttributedSegment>{
        {turnID, u"S1"_s, SpeakerAttributedSegment::Origin::system, u"Hello team"_s, 0.0, 2.0}});
    note->setSpeakerNames(QMap<QString, QString>{{u"S1"_s, u"Ada"_s}, {u"S2"_s, u"Grace"_s}});
    note->setSpeakerLabelOverrides(QList<SpeakerLabelOverride>{{u"speaker:S2"_s, u"S1"_s}});
    note->setAsrRouteReceipt(ASRRouteReceipt::atDispatch(1'772'600'700.0, u"parakeet"_s, u"tdt-0.6b"_s, u"en"_s,
                                                         u"en"_s, true));
    note->setAudioImportTransaction(
        AudioImportTransactionReceipt::begin(QUuid{u"DDDDDDDD-0000-0000-0000-000000000001"_s}, false, 1'772'600'650.0));
    // The last attempt is a later, failed generation 4 while the run receipt is the completed
    // generation 3. Different contents let a test notice if the two receipts are swapped or if one
    // overwrites the other.
    note->setDiarizationRunReceipt(diarizationReceipt(3, DiarizationRunReceipt::Terminal::complete));
    note->setDiarizationLastAttemptReceipt(diarizationReceipt(4, DiarizationRunReceipt::Terminal::failed));
    note->setTranscriptionFailureDetail(u"The model stopped early."_s);
    // The failed status is what lets the detail above reach the row: a snapshot drops the detail
    // for a noSpeech note.
    note->setTranscriptionStatus(MessageTranscriptionStatus::failed);
    return note;
}

// No transcription status is set, so the note starts as normal but not authoritative. Tests that
// need an explicit status must set it themselves, and the others rely on it being resolved from
// the text.
std::shared_ptr<Message> plainNote(const QString& text) {
    auto note = std::make_shared<Message>(kNoteID, u"2026-03-04 05:06"_s, 1'772'600'760.0,
                                          MessageSourceType::fnQuick, std::nullopt);
    note->setText(text);
    note->setRawText(text);
    return note;
}

// Holds the three keys a row cannot do without. The default text does not read as a failure or as
// silence, so status inference gives normal unless a test passes other words.
QJsonObject minimalRow(const QString& text = u"An ordinary dictation."_s) {
    return QJsonObject{{u"id"_s, StoredJson::uuidText(kNoteID)}, {u"text"_s, text}, {u"timestamp"_s, u"2026-03-04 05:06"_s}};
}

// QDateTime built from a date and a time uses the local time zone, as the expected creation times
// do. The result therefore holds on machines in different zones, where a fixed number of seconds
// would not.
double localMinute(int year, int month, int day, int hour, int minute) {
    return static_cast<double>(QDateTime(QDate(year, month, day), QTime(hour, minute)).toSecsSinceEpoch());
}

// Shared base of the plain tests and of the three parameterised suites, which inherit the clock
// and the load helper from it.
class MessageRowTest : public ::testing::Test {
protected:
    // Later than the times stored in the sample notes, so a value taken from the clock cannot be
    // mistaken for one read from a row.
    FakeClock clock{1'800'000'000.0};

    // Goes through text before reading, so a test may build its row in memory and still exercise
    // parsed input. Errors from messageFromRow pass through to the caller, which the
    // unreadable-row suite relies on.
    std::shared_ptr<Message> load(const QJsonObject& row) { return messageFromRow(reparsed(row), clock); }
};

TEST_F(MessageRowTest, noteWithEveryStoredFieldSurvivesWriteAndRead) {
    const auto note = fullyFilledNote();
    const MessagePersistenceSnapshot written = makePersistenceSnapshot(*note);
    const QJsonObject row = written.toJson();

    const auto loaded = load(row);

    // Snapshot equality alone would miss a field that the snapshot itself leaves out, since both
    // sides would lack it. The getter checks below compare the loaded note with the original or
    // with fixed values to cover that for the listed fields.
    EXPECT_EQ(makePersistenceSnapshot(*loaded), written);
    EXPECT_EQ(rowText(makePersistenceSnapshot(*loaded).toJson()), rowText(row));
    EXPECT_EQ(loaded->id(), note->id());
    EXPECT_EQ(loaded->deletedAt(), note->deletedAt());
    EXPECT_EQ(loaded->transcriptionStatus(), MessageTranscriptionStatus::failed);
    EXPECT_TRUE(loaded->transcriptionStatusIsAuthoritative());
    EXPECT_EQ(loaded->transcriptionFailureDetail(), u"The model stopped early."_s);
    EXPECT_EQ(loaded->originalVideoBookmarkData(), note->originalVideoBookmarkData());
    EXPECT_EQ(loaded->diarizationRunReceipt(), note->diarizationRunReceipt());
}

// Pins the stored format: a new, renamed or dropped key fails the list comparison, and the checks
// after it fix how selected values are encoded. The full note is needed because unset fields leave
// keys out.
TEST_F(MessageRowTest, rowHoldsOneKeyPerStoredFieldInItsStoredForm) {
    const QJsonObject row = makePersistenceSnapshot(*fullyFilledNote()).toJson();

    const QStringList expectedKeys{
        u"id"_s, u"text"_s, u"timestamp"_s, u"isDeleted"_s, u"deletedAt"_s, u"audioFileURLString"_s,
        u"audioRemovalReason"_s, u"audioRetentionStartedAt"_s, u"timestampedText"_s, u"cachedAudioDuration"_s,
        u"sourceType"_s, u"originalFilename"_s, u"createdAt"_s, u"originalVideoURLString"_s,
        u"originalVideoSourceIdentity"_s, u"videoThumbnailFilename"_s, u"originalVideoBookmarkData"_s,
        u"videoImportRecoveryState"_s, u"videoImportErrorMessage"_s, u"translatedText"_s, u"rawText"_s,
        u"rawTimestampedText"_s, u"editedText"_s, u"transcriptReplacementReceipt"_s, u"hasSubtitleEditorEdits"_s,
        u"title"_s, u"titleWasManuallyEdited"_s, u"aiChatHistory"_s, u"meetingSessionID"_s,
        u"meetingContentRevision"_s, u"speakerTurns"_s, u"speakerSegments"_s, u"speakerNames"_s,
        u"speakerLabelOverrides"_s, u"asrRouteReceipt"_s, u"audioImportTransaction"_s, u"diarizationRunReceipt"_s,
        u"diarizationLastAttemptReceipt"_s, u"transcriptionStatus"_s, u"transcriptionFailureDetail"_s};
    QStringList keys = row.keys();
    QStringList sortedExpected = expectedKeys;
    // Both lists are sorted because the expected keys are written in field order while QJsonObject
    // returns its keys in sorted order.
    keys.sort();
    sortedExpected.sort();
    EXPECT_EQ(keys, sortedExpected);

    EXPECT_EQ(row[u"id"].toString(), u"6F9619FF-8B86-D011-B42D-00C000010000"_s);
    EXPECT_EQ(row[u"meetingSessionID"].toString(), u"BBBBBBBB-1111-2222-3333-444444444444"_s);
    // Two time bases live in one row: deletedAt is counted from the reference date, while
    // createdAt on the next line stays in plain Unix seconds. Using one conversion for both would
    // shift a date by the whole offset.
    EXPECT_DOUBLE_EQ(row[u"deletedAt"].toDouble(), 1'772'700'000.5 - StoredJson::kReferenceDateOffset);
    EXPECT_DOUBLE_EQ(row[u"createdAt"].toDouble(), 1'772'600'760.25);
    EXPECT_EQ(row[u"sourceType"].toString(), u"meeting"_s);
    EXPECT_EQ(row[u"audioRemovalReason"].toString(), u"automaticRetention"_s);
    EXPECT_EQ(row[u"videoImportRecoveryState"].toString(), u"retryAvailable"_s);
    // JSON strings cannot carry arbitrary bytes, so the bookmark is stored as base64 text.
    EXPECT_EQ(row[u"originalVideoBookmarkData"].toString(), QString::fromLatin1(QByteArray("\x00\x01bookmark\xff", 11).toBase64()));
    EXPECT_EQ(row[u"speakerNames"].toObject(), (QJsonObject{{u"S1"_s, u"Ada"_s}, {u"S2"_s, u"Grace"_s}}));
    EXPECT_EQ(row[u"meetingContentRevision"].toInteger(), 7);
    // Comparing with a QJsonValue checks the type too: a stored 1 or "true" would fail here.
    EXPECT_EQ(row[u"hasSubtitleEditorEdits"], QJsonValue(true));
    EXPECT_EQ(row[u"transcriptionStatus"].toString(), u"failed"_s);
}

TEST_F(MessageRowTest, transientFieldsAreNotStored) {
    const auto note = plainNote(u"An ordinary dictation."_s);
    // Taken before the transient setters run, so it is the baseline that the second row must match
    // byte for byte.
    const QJsonObject plainRow = makePersistenceSnapshot(*note).toJson();
    note->setIsCopied(true);
    note->setTranscriptionCommitGeneration(9);
    note->setTransientRetryNotice(u"Retrying"_s);
    note->setAudioMetadataFetchGeneration(4);
    note->setFailedAudioMetadataURL(QUrl(u"file:///gone.wav"_s));
    note->setFailedAudioMetadataAt(1'772'600'000.0);
    note->setIsGeneratingTitle(true);
    note->setIsPolishing(true);

    const QJsonObject row = makePersistenceSnapshot(*note).toJson();
    EXPECT_EQ(rowText(row), rowText(plainRow));

    // Equal rows show that nothing was written; loading shows that the reader also starts these
    // fields from their empty state.
    const auto loaded = load(row);
    EXPECT_FALSE(loaded->isCopied());
    EXPECT_EQ(loaded->transcriptionCommitGeneration(), 0u);
    EXPECT_EQ(loaded->transientRetryNotice(), std::nullopt);
    EXPECT_EQ(loaded->audioMetadataFetchGeneration(), 0u);
    EXPECT_EQ(loaded->failedAudioMetadataURL(), std::nullopt);
    EXPECT_EQ(loaded->failedAudioMetadataAt(), std::nullopt);
    EXPECT_FALSE(loaded->isGeneratingTitle());
    EXPECT_FALSE(loaded->isPolishing());
}

// Shows the fallbacks for a sparse row: rawText is copied from text, sourceType becomes recorded,
// and the status is inferred as normal without being authoritative.
TEST_F(MessageRowTest, rowWithOnlyRequiredKeysLoadsWithDefaults) {
    const auto loaded = load(minimalRow());

    EXPECT_EQ(loaded->sourceType(), MessageSourceType::recorded);
    EXPECT_EQ(loaded->rawText(), u"An ordinary dictation."_s);
    EXPECT_FALSE(loaded->isDeleted());
    EXPECT_FALSE(loaded->titleWasManuallyEdited());
    EXPECT_FALSE(loaded->hasSubtitleEditorEdits());
    EXPECT_EQ(loaded->meetingContentRevision(), 0);
    EXPECT_EQ(loaded->transcriptionStatus(), MessageTranscriptionStatus::normal);
    EXPECT_FALSE(loaded->transcriptionStatusIsAuthoritative());
    // The last four id bytes 00 01 00 00, big-endian, give 65536 % 1000 ms.
    EXPECT_DOUBLE_EQ(loaded->createdAt(), localMinute(2026, 3, 4, 5, 6) + 0.536);
    // A second load must give the same creation time. The derived value depends on the row alone,
    // so a note without createdAt does not move between loads.
    EXPECT_DOUBLE_EQ(load(minimalRow())->createdAt(), loaded->createdAt());
}

// The last fallback for createdAt: the key is absent and "yesterday" cannot be parsed as a minute,
// so the clock's 1'800'000'000 is used. The row still loads, although its timestamp is a required
// key.
TEST_F(MessageRowTest, unparsableTimestampWithoutCreationTimeGivesLoadTime) {
    QJsonObject row = minimalRow();
    row[u"timestamp"] = u"yesterday"_s;
    EXPECT_DOUBLE_EQ(load(row)->createdAt(), clock.nowSeconds());
}

// Each optional key of a full row, removed or null, and what reading gives then.
struct MissingKeyCase {
    // Doubles as the generated test name, so it must be unique within the suite and consist of
    // characters GoogleTest accepts in a name.
    const char* key;
    // Runs against the note loaded from the row without the key. The null variant is not passed to
    // it but compared with that note by snapshot.
    std::function<void(const Message&)> expectDefault;
};

class MessageRowMissingKeyTest : public MessageRowTest, public ::testing::WithParamInterface<MissingKeyCase> {};

// Starting from a full row keeps the other fields filled, so a default that depends on a
// neighbour, such as rawText on text, is tested with that neighbour present.
TEST_P(MessageRowMissingKeyTest, missingAndNullValuesReadAlikeAsTheDefault) {
    const QString key = QString::fromLatin1(GetParam().key);
    const QJsonObject full = makePersistenceSnapshot(*fullyFilledNote()).toJson();
    QJsonObject withoutKey = full;
    withoutKey.remove(key);
    QJsonObject withNull = full;
    // The key stays in the row with an explicit null, which is a different input for the reader
    // than an absent key and survives the trip through text.
    withNull[key] = QJsonValue::Null;

    const auto missing = load(withoutKey);
    const auto null = load(withNull);

    // Must run before the snapshots on the next line, because makePersistenceSnapshot can make an
    // inferred status explicit on the note and so change what is being checked.
    GetParam().expectDefault(*missing);
    EXPECT_EQ(makePersistenceSnapshot(*null), makePersistenceSnapshot(*missing));
}

// Takes a pointer to a member getter and returns a check that its optional is empty. The getter
// must be const, since it is called on a const Message, and not overloaded, or the type of the
// pointer cannot be deduced.
std::function<void(const Message&)> expectAbsent(auto getter) {
    return [getter](const Message& m) { EXPECT_FALSE((m.*getter)().has_value()); };
}

// Most keys fall back to an empty optional; the cases with their own lambda have a real default or
// borrow from another field. For example, removing createdAt gives the local minute of the
// timestamp plus 0.536 s, and removing titleWasManuallyEdited gives true because the full row has
// a title. A new optional key needs a case here.
INSTANTIATE_TEST_SUITE_P(
    EveryOptionalKey, MessageRowMissingKeyTest,
    ::testing::Values(
        MissingKeyCase{"isDeleted", [](const Message& m) { EXPECT_FALSE(m.isDeleted()); }},
        MissingKeyCase{"deletedAt", expectAbsent(&Message::deletedAt)},
        MissingKeyCase{"audioFileURLString", expectAbsent(&Message::audioFileURLString)},
        MissingKeyCase{"audioRemovalReason", expectAbsent(&Message::audioRemovalReason)},
        MissingKeyCase{"audioRetentionStartedAt", expectAbsent(&Message::audioRetentionStartedAt)},
        MissingKeyCase{"timestampedText", expectAbsent(&Message::timestampedText)},
        MissingKeyCase{"cachedAudioDuration", expectAbsent(&Message::cachedAudioDuration)},
        MissingKeyCase{"sourceType", [](const Message& m) { EXPECT_EQ(m.sourceType(), MessageSourceType::recorded); }},
        MissingKeyCase{"originalFilename", expectAbsent(&Message::originalFilename)},
        MissingKeyCase{"createdAt",
                       [](const Message& m) { EXPECT_DOUBLE_EQ(m.createdAt(), localMinute(2026, 3, 4, 5, 6) + 0.536); }},
        MissingKeyCase{"originalVideoURLString", expectAbsent(&Message::originalVideoURLString)},
        MissingKeyCase{"originalVideoSourceIdentity", expectAbsent(&Message::originalVideoSourceIdentity)},
        MissingKeyCase{"videoThumbnailFilename", expectAbsent(&Message::videoThumbnailFilename)},
        MissingKeyCase{"originalVideoBookmarkData", expectAbsent(&Message::originalVideoBookmarkData)},
        MissingKeyCase{"videoImportRecoveryState", expectAbsent(&Message::videoImportRecoveryState)},
        MissingKeyCase{"videoImportErrorMessage", expectAbsent(&Message::videoImportErrorMessage)},
        MissingKeyCase{"translatedText", expectAbsent(&Message::translatedText)},
        MissingKeyCase{"rawText", [](const Message& m) { EXPECT_EQ(m.rawText(), m.text()); }},
        MissingKeyCase{"rawTimestampedText", [](const Message& m) { EXPECT_EQ(m.rawTimestampedText(), m.timestampedText()); }},
        MissingKeyCase{"editedText", expectAbsent(&Message::editedText)},
        MissingKeyCase{"transcriptReplacementReceipt", expectAbsent(&Message::transcriptReplacementReceipt)},
        MissingKeyCase{"hasSubtitleEditorEdits", [](const Message& m) { EXPECT_FALSE(m.hasSubtitleEditorEdits()); }},
        MissingKeyCase{"title", expectAbsent(&Message::title)},
        MissingKeyCase{"titleWasManuallyEdited", [](const Message& m) { EXPECT_TRUE(m.titleWasManuallyEdited()); }},
        MissingKeyCase{"aiChatHistory", expectAbsent(&Message::aiChatHistory)},
        MissingKeyCase{"meetingSessionID", expectAbsent(&Message::meetingSessionID)},
        MissingKeyCase{"meetingContentRevision", [](const Message& m) { EXPECT_EQ(m.meetingContentRevision(), 0); }},
        MissingKeyCase{"speakerTurns", expectAbsent(&Message::speakerTurns)},
        MissingKeyCase{"speakerSegments", expectAbsent(&Message::speakerSegments)},
        MissingKeyCase{"speakerNames", expectAbsent(&Message::speakerNames)},
        MissingKeyCase{"speakerLabelOverrides", expectAbsent(&Message::speakerLabelOverrides)},
        MissingKeyCase{"asrRouteReceipt", expectAbsent(&Message::asrRouteReceipt)},
        MissingKeyCase{"audioImportTransaction", expectAbsent(&Message::audioImportTransaction)},
        // Without a valid run receipt, the last attempt stays as stored.
        MissingKeyCase{"diarizationRunReceipt",
                       [](const Message& m) {
                           EXPECT_FALSE(m.diarizationRunReceipt().has_value());
                           // The stored generation 4 receipt must come back unchanged, not be
                           // rebuilt or cleared along with the removed run receipt.
                           EXPECT_EQ(m.diarizationLastAttemptReceipt(),
                                     diarizationReceipt(4, DiarizationRunReceipt::Terminal::failed));
                       }},
        MissingKeyCase{"diarizationLastAttemptReceipt", expectAbsent(&Message::diarizationLastAttemptReceipt)},
        // The text of the full note reads as a transcript.
        MissingKeyCase{"transcriptionStatus",
                       [](const Message& m) {
                           // The row still carries a failure detail at this point, but a detail
                           // without a status does not make the note failed.
                           EXPECT_EQ(m.transcriptionStatus(), MessageTranscriptionStatus::normal);
                           EXPECT_FALSE(m.transcriptionStatusIsAuthoritative());
                       }},
        MissingKeyCase{"transcriptionFailureDetail",
                       [](const Message& m) {
                           // The stored status alone is enough for failed. No detail is made up
                           // from the text when the key is absent.
                           EXPECT_EQ(m.transcriptionStatus(), MessageTranscriptionStatus::failed);
                           EXPECT_FALSE(m.transcriptionFailureDetail().has_value());
                       }}),
    [](const ::testing::TestParamInfo<MissingKeyCase>& info) { return std::string(info.param.key); });

// The title decides the default: the same minimal row without a title reads the flag as false.
TEST_F(MessageRowTest, titleWithoutEditFlagCountsAsManuallyEdited) {
    QJsonObject row = minimalRow();
    row[u"title"] = u"Groceries"_s;
    EXPECT_TRUE(load(row)->titleWasManuallyEdited());
}

// A value that makes the row unreadable, for each kind of problem.
struct UnreadableCase {
    // Separate from the key because several cases damage the same key, such as speakerNames, and
    // test names must be unique.
    const char* name;
    const char* key;
    // QJsonValue::Undefined is the marker for removing the key; other values, null included,
    // replace what is stored.
    QJsonValue value;
};

class MessageRowUnreadableTest : public MessageRowTest, public ::testing::WithParamInterface<UnreadableCase> {};

// The untouched row is known to load from the round-trip test, so the one altered key is what
// makes reading fail.
TEST_P(MessageRowUnreadableTest, rowCannotBeRead) {
    QJsonObject row = makePersistenceSnapshot(*fullyFilledNote()).toJson();
    const QString key = QString::fromLatin1(GetParam().key);
    if (GetParam().value.isUndefined())
        row.remove(key);
    else
        row[key] = GetParam().value;
    // The error type is part of the check: another exception, or a note loaded with a default in
    // place of the bad value, fails the test.
    EXPECT_THROW(load(row), StoredJsonError);
}

// Values are not coerced: "true" is no boolean, 1 is no boolean either, and 1.5 is not cut to 1.
// An empty container of the wrong kind fails too, and so does one bad entry inside a list or map.
// Unknown texts for audioRemovalReason, sourceType and videoImportRecoveryState are errors, unlike
// an unknown transcriptionStatus text, which falls back to inference; for that key the bad value
// here is a number.
INSTANTIATE_TEST_SUITE_P(
    WrongTypesAndTexts, MessageRowUnreadableTest,
    ::testing::Values(
        UnreadableCase{"missingId", "id", QJsonValue::Undefined},
        UnreadableCase{"missingText", "text", QJsonValue::Undefined},
        UnreadableCase{"missingTimestamp", "timestamp", QJsonValue::Undefined},
        UnreadableCase{"nullText", "text", QJsonValue::Null},
        UnreadableCase{"idNotUuid", "id", u"not-a-uuid"_s},
        UnreadableCase{"idNumber", "id", 42},
        UnreadableCase{"textNumber", "text", 1},
        UnreadableCase{"isDeletedString", "isDeleted", u"true"_s},
        UnreadableCase{"deletedAtString", "deletedAt", u"yesterday"_s},
        UnreadableCase{"createdAtString", "createdAt", u"now"_s},
        UnreadableCase{"cachedAudioDurationBool", "cachedAudioDuration", true},
        UnreadableCase{"audioRemovalReasonUnknown", "audioRemovalReason", u"lostInSpace"_s},
        UnreadableCase{"sourceTypeUnknown", "sourceType", u"Recorded"_s},
        UnreadableCase{"videoImportRecoveryStateUnknown", "videoImportRecoveryState", u"paused"_s},
        UnreadableCase{"bookmarkNumber", "originalVideoBookmarkData", 3},
        UnreadableCase{"titleWasManuallyEditedNumber", "titleWasManuallyEdited", 1},
        UnreadableCase{"meetingContentRevisionFraction", "meetingContentRevision", 1.5},
        UnreadableCase{"meetingSessionIDNotUuid", "meetingSessionID", u"meeting"_s},
        UnreadableCase{"speakerNamesArray", "speakerNames", QJsonArray{}},
        UnreadableCase{"speakerNameNotText", "speakerNames", QJsonObject{{u"S1"_s, 1}}},
        UnreadableCase{"speakerTurnsObject", "speakerTurns", QJsonObject{}},
        UnreadableCase{"speakerTurnNotObject", "speakerTurns", QJsonArray{u"S1"_s}},
        UnreadableCase{"speakerTurnIncomplete", "speakerTurns", QJsonArray{QJsonObject{{u"speakerId"_s, u"S1"_s}}}},
        UnreadableCase{"chatTurnWithoutContent", "aiChatHistory", QJsonArray{QJsonObject{{u"role"_s, u"user"_s}}}},
        UnreadableCase{"routeReceiptString", "asrRouteReceipt", u"parakeet"_s},
        UnreadableCase{"importTransactionEmpty", "audioImportTransaction", QJsonObject{}},
        UnreadableCase{"transcriptionStatusNumber", "transcriptionStatus", 2},
        UnreadableCase{"failureDetailBool", "transcriptionFailureDetail", false}),
    [](const ::testing::TestParamInfo<UnreadableCase>& info) { return std::string(info.param.name); });

// Ids are compared as values on reading but written in one fixed form, so a lower-case row is
// normalised the next time the note is saved.
TEST_F(MessageRowTest, uuidsReadInEitherCaseAndAreWrittenUpperCase) {
    QJsonObject row = minimalRow();
    row[u"id"] = u"6f9619ff-8b86-d011-b42d-00c000010000"_s;
    row[u"meetingSessionID"] = u"bbbbbbbb-1111-2222-3333-444444444444"_s;

    const auto loaded = load(row);
    EXPECT_EQ(loaded->id(), kNoteID);
    const QJsonObject written = makePersistenceSnapshot(*loaded).toJson();
    EXPECT_EQ(written[u"id"].toString(), u"6F9619FF-8B86-D011-B42D-00C000010000"_s);
    EXPECT_EQ(written[u"meetingSessionID"].toString(), u"BBBBBBBB-1111-2222-3333-444444444444"_s);
}

// Both sides are loaded and snapshotted the same way, so the extra keys must neither stop the load
// nor change a stored field.
TEST_F(MessageRowTest, unknownKeysAreIgnored) {
    const QJsonObject row = makePersistenceSnapshot(*fullyFilledNote()).toJson();
    QJsonObject withExtra = row;
    withExtra[u"futureField"] = QJsonObject{{u"anything"_s, 1}};
    withExtra[u"isStarred"] = true;
    EXPECT_EQ(makePersistenceSnapshot(*load(withExtra)), makePersistenceSnapshot(*load(row)));
}

TEST_F(MessageRowTest, falseAndNonPositiveCountersLeaveTheirKeysOut) {
    // Zero and a negative revision are treated alike: neither is written, so -3 comes back as 0
    // and not as itself.
    for (const qint64 revision : {qint64{0}, qint64{-3}}) {
        const auto note = plainNote(u"An ordinary dictation."_s);
        note->setHasSubtitleEditorEdits(false);
        note->setMeetingContentRevision(revision);
        const QJsonObject row = makePersistenceSnapshot(*note).toJson();
        EXPECT_FALSE(row.contains(u"hasSubtitleEditorEdits"));
        EXPECT_FALSE(row.contains(u"meetingContentRevision"));
        const auto loaded = load(row);
        EXPECT_FALSE(loaded->hasSubtitleEditorEdits());
        EXPECT_EQ(loaded->meetingContentRevision(), 0);
    }
}

// Stored status, stored detail and text, and the state the note loads in.
struct StatusCase {
    const char* name;
    // An empty optional leaves the key out of the row, which is how a case asks for inference from
    // the text.
    std::optional<QString> status;
    std::optional<QString> detail;
    QString text;
    MessageTranscriptionStatus expectedStatus;
    std::optional<QString> expectedDetail;
    // True when a known status was stored or when the text itself settles on failed or noSpeech.
    // An inferred normal stays false, which marks it as a default and not a decision.
    bool expectedAuthoritative;
};

class MessageRowStatusTest : public MessageRowTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(MessageRowStatusTest, statusIsReadByTheStatusRule) {
    // A reference is enough, since GoogleTest keeps the parameter alive while the test runs.
    const StatusCase& c = GetParam();
    QJsonObject row = minimalRow(c.text);
    if (c.status)
        row[u"transcriptionStatus"] = *c.status;
    if (c.detail)
        row[u"transcriptionFailureDetail"] = *c.detail;

    const auto loaded = load(row);
    EXPECT_EQ(loaded->transcriptionStatus(), c.expectedStatus);
    EXPECT_EQ(loaded->transcriptionFailureDetail(), c.expectedDetail);
    EXPECT_EQ(loaded->transcriptionStatusIsAuthoritative(), c.expectedAuthoritative);
}

using S = MessageTranscriptionStatus;
// A known stored status wins over the text: "normal" with "Error: disk full" stays normal and
// loses its stale detail. Without one, that text gives failed with the detail "disk full", the
// part after the prefix, unless a stored detail is there to be kept. A detail containing a file
// path is dropped while the status stays failed. Matching is exact, so "Failed" counts as unknown
// and the text decides.
INSTANTIATE_TEST_SUITE_P(
    StoredAndInferred, MessageRowStatusTest,
    ::testing::Values(
        StatusCase{"normalIgnoresDetail", u"normal"_s, u"stale"_s, u"Error: disk full"_s, S::normal, std::nullopt, true},
        StatusCase{"noSpeech", u"no_speech"_s, u"stale"_s, u"Hi"_s, S::noSpeech, std::nullopt, true},
        StatusCase{"failedWithDetail", u"failed"_s, u"Model missing"_s, u"Hi"_s, S::failed, u"Model missing"_s, true},
        StatusCase{"failedWithoutDetail", u"failed"_s, std::nullopt, u"Hi"_s, S::failed, std::nullopt, true},
        StatusCase{"failedDetailWithPathDropped", u"failed"_s, u"Cannot open /home/ada/a.wav"_s, u"Hi"_s, S::failed,
                   std::nullopt, true},
        StatusCase{"missingOrdinaryText", std::nullopt, std::nullopt, u"Buy milk."_s, S::normal, std::nullopt, false},
        StatusCase{"missingNoSpeechText", std::nullopt, std::nullopt, u"No speech detected"_s, S::noSpeech,
                   std::nullopt, true},
        StatusCase{"missingErrorTextInfersDetail", std::nullopt, std::nullopt, u"Error: disk full"_s, S::failed,
                   u"disk full"_s, true},
        StatusCase{"missingErrorTextKeepsStoredDetail", std::nullopt, u"Stored reason"_s, u"Error: disk full"_s,
                   S::failed, u"Stored reason"_s, true},
        StatusCase{"missingOrdinaryTextDropsDetail", std::nullopt, u"Stored reason"_s, u"Buy milk."_s, S::normal,
                   std::nullopt, false},
        StatusCase{"unknownInfersFromText", u"paused"_s, std::nullopt, u"No speech detected"_s, S::noSpeech,
                   std::nullopt, true},
        StatusCase{"wrongCaseIsUnknown", u"Failed"_s, std::nullopt, u"Buy milk."_s, S::normal, std::nullopt, false}),
    [](const ::testing::TestParamInfo<StatusCase>& info) { return std::string(info.param.name); });

TEST_F(MessageRowTest, unknownStatusIsLoggedAndInferred) {
    // Created before the load so that the warning is written while the capture exists.
    LogCapture log;
    QJsonObject row = minimalRow(u"Buy milk."_s);
    row[u"transcriptionStatus"] = u"paused"_s;

    const auto loaded = load(row);

    EXPECT_EQ(loaded->transcriptionStatus(), MessageTranscriptionStatus::normal);
    // The message is matched word for word, with the bad value and the upper-case note id, so that
    // a log line can be traced back to its row. Rewording it in the reader means changing it here.
    EXPECT_TRUE(log.contains(u"⚠️ Unknown transcription status \"paused\" on message "
                             "6F9619FF-8B86-D011-B42D-00C000010000 — inferring it from the text instead"_s))
        << log.lines().join(u'\n').toStdString();
}

// Dictations whose words read like a failure: stored as explicitly normal so
// that they do not come back as failed notes.
TEST_F(MessageRowTest, normalDictationsThatReadLikeFailuresStayNormal) {
    for (const QString& text : {u"Failed to mention the budget, sorry."_s, u"Error: we need more coffee"_s,
                                u"No speech detected"_s}) {
        const auto note = plainNote(text);
        note->setTranscriptionStatus(MessageTranscriptionStatus::normal);

        const QJsonObject row = makePersistenceSnapshot(*note).toJson();
        // The status is written although it is normal, because a reader without it would infer
        // failed or noSpeech from these words.
        EXPECT_EQ(row[u"transcriptionStatus"].toString(), u"normal"_s) << text.toStdString();

        const auto loaded = load(row);
        EXPECT_EQ(loaded->transcriptionStatus(), MessageTranscriptionStatus::normal) << text.toStdString();
        EXPECT_TRUE(loaded->transcriptionStatusIsAuthoritative());
    }
}

// Counterpart to the test above: when the text alone already leads to normal, the key is left out.
// Such a note loads as normal again but no longer as authoritative.
TEST_F(MessageRowTest, ordinaryNormalNoteIsWrittenWithoutStatus) {
    const auto note = plainNote(u"Buy milk."_s);
    note->setTranscriptionStatus(MessageTranscriptionStatus::normal);
    EXPECT_FALSE(makePersistenceSnapshot(*note).toJson().contains(u"transcriptionStatus"));
}

// The edited text takes part in the decision as well. The original "Buy milk." would need no
// stored status, but the edit reads like a failure, so normal is written out although no status
// was ever set on the note.
TEST_F(MessageRowTest, editedTranscriptThatReadsLikeFailureIsWrittenAsNormal) {
    const auto note = plainNote(u"Buy milk."_s);
    note->setEditedText(u"Failed to buy milk"_s);
    EXPECT_EQ(makePersistenceSnapshot(*note).transcriptionStatus, u"normal"_s);
}

TEST_F(MessageRowTest, snapshotMakesInferredFailureExplicitOnTheNote) {
    const auto note = plainNote(u"Error: disk full"_s);
    // Guards the starting point: with an explicit status nothing would be inferred and the checks
    // below would prove nothing.
    ASSERT_FALSE(note->transcriptionStatusIsAuthoritative());

    // The call changes the note as well as returning a snapshot: the status and detail inferred
    // from "Error: disk full" are written back, so the note and its stored row agree afterwards.
    const MessagePersistenceSnapshot snapshot = makePersistenceSnapshot(*note);

    EXPECT_EQ(snapshot.transcriptionStatus, u"failed"_s);
    EXPECT_EQ(snapshot.transcriptionFailureDetail, u"disk full"_s);
    EXPECT_EQ(note->transcriptionStatus(), MessageTranscriptionStatus::failed);
    EXPECT_TRUE(note->transcriptionStatusIsAuthoritative());
    EXPECT_EQ(note->transcriptionFailureDetail(), u"disk full"_s);
}

// messageRowJson resolves the status the same way but leaves the note untouched, so it suits
// callers that must not alter the note.
TEST_F(MessageRowTest, directRowTakesResolvedStatusAndLeavesNoteOpen) {
    const auto note = plainNote(u"Error: disk full"_s);

    const QJsonObject row = messageRowJson(*note);

    EXPECT_EQ(row[u"transcriptionStatus"].toString(), u"failed"_s);
    EXPECT_EQ(row[u"transcriptionFailureDetail"].toString(), u"disk full"_s);
    EXPECT_FALSE(note->transcriptionStatusIsAuthoritative());
    EXPECT_EQ(note->transcriptionStatus(), MessageTranscriptionStatus::normal);
    // Has to stay last, because this snapshot writes the resolved status onto the note and would
    // break the two checks above it.
    EXPECT_EQ(rowText(row), rowText(makePersistenceSnapshot(*note).toJson()));
}

TEST_F(MessageRowTest, detailIsStoredOnlyForFailedAndOnlyWhenSafe) {
    const auto note = plainNote(u"Hi"_s);
    // The home-relative path is what disqualifies this detail, so it is withheld from the snapshot
    // although the status is failed.
    note->setTranscriptionFailureDetail(u"Cannot open ~/audio.wav"_s);
    note->setTranscriptionStatus(MessageTranscriptionStatus::failed);
    EXPECT_EQ(makePersistenceSnapshot(*note).transcriptionFailureDetail, std::nullopt);

    note->setTranscriptionFailureDetail(u"Model missing"_s);
    EXPECT_EQ(makePersistenceSnapshot(*note).transcriptionFailureDetail, u"Model missing"_s);

    // The note may still carry "Model missing", but a status other than failed keeps the detail
    // out of the snapshot.
    note->setTranscriptionStatus(MessageTranscriptionStatus::noSpeech);
    EXPECT_EQ(makePersistenceSnapshot(*note).transcriptionFailureDetail, std::nullopt);
}

// A run stored as in progress cannot be continued after a reload, so the reader closes it: it
// leaves the run slot, becomes the last attempt, and takes the load time as its completion time.
TEST_F(MessageRowTest, runStillInProgressLoadsAsInterruptedLastAttempt) {
    QJsonObject row = minimalRow();
    row[u"diarizationRunReceipt"] = diarizationReceipt(2, DiarizationRunReceipt::Terminal::inProgress).toJson();

    const auto loaded = load(row);

    EXPECT_FALSE(loaded->diarizationRunReceipt().has_value());
    // ASSERT stops the test here if the receipt is absent, since the next line dereferences the
    // optional.
    ASSERT_TRUE(loaded->diarizationLastAttemptReceipt().has_value());
    const DiarizationRunReceipt& last = *loaded->diarizationLastAttemptReceipt();
    EXPECT_EQ(last.terminal, DiarizationRunReceipt::Terminal::interrupted);
    EXPECT_EQ(last.failureReason, DiarizationRunReceipt::FailureReason::processInterrupted);
    EXPECT_EQ(last.completedAt, clock.nowSeconds());
    EXPECT_FALSE(last.resultPersisted);
    EXPECT_FALSE(last.resultGeneration.has_value());
}

TEST_F(MessageRowTest, cachedSnapshotIsReusedUntilAStoredFieldChanges) {
    const auto note = plainNote(u"Buy milk."_s);

    const auto first = currentPersistenceSnapshot(*note);
    EXPECT_EQ(currentPersistenceSnapshot(*note), first);

    // A transient field is not part of the row, so changing it must not cost a new snapshot.
    note->setIsCopied(true);
    EXPECT_EQ(currentPersistenceSnapshot(*note), first);

    note->setText(u"Buy oat milk."_s);
    const auto second = currentPersistenceSnapshot(*note);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->text, u"Buy oat milk."_s);
    // The earlier snapshot keeps its old text after the edit, so code still holding it, for
    // instance while writing, does not see the note change under it.
    EXPECT_EQ(first->text, u"Buy milk."_s);
}

} // namespace
