/*
 * Checks the JSON that message rows are stored as, both byte for byte and by reading it back.
 * Snapshots are wrapped as row sources and encoded into one index, which is then cut up by the
 * offsets it reports: into whole rows, or into kept rows whose two texts are put back from the
 * snapshot. Expected bytes come from a second writer built on Qt's JSON classes or from a fresh
 * encoding of the same snapshots. Kept rows point into the index they were cut from, so its bytes
 * must outlive them.
 */
#include "library/storage/index/MessageSnapshotEncoder.h"

#include "fakes/core/FakeClock.h"
#include "library/record/MessageRow.h"
#include "library/receipts/ReceiptSamples.h"
#include "support/EveryKindOfCharacter.h"
#include "support/PrintTo.h"

#include "IndexTestNotes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <optional>
#include <random>

using namespace Qt::Literals::StringLiterals;

namespace {

using Snapshot = MessageSnapshotEncoder::Snapshot;

Snapshot snapshotOf(int n, const QString& text = {}) {
    return std::make_shared<const MessagePersistenceSnapshot>(makePersistenceSnapshot(*makeNote(n, text)));
}

// Snapshots are shared and const, so the change goes into a copy and other holders keep the old
// text. rawText stays as it was in the base.
Snapshot withText(const Snapshot& base, const QString& text) {
    MessagePersistenceSnapshot copy = *base;
    copy.text = text;
    return std::make_shared<const MessagePersistenceSnapshot>(std::move(copy));
}

MessageSnapshotEncoder::EncodedIndex
indexOf(const std::variant<MessageSnapshotEncoder::EncodedIndex, StorageFailure>& encoded) {
    if (const auto* index = std::get_if<MessageSnapshotEncoder::EncodedIndex>(&encoded))
        return *index;
    // Marks the test as failed but lets it run on, with an empty index in place of the missing
    // one.
    ADD_FAILURE() << "encoding failed: " << std::get<StorageFailure>(encoded).summary().toStdString();
    return {};
}

// These sources carry a snapshot and no row bytes, so the encoder cannot copy any of them and has
// to encode each one.
QList<MessageIndexRowSource> sourcesOf(const QList<Snapshot>& snapshots) {
    QList<MessageIndexRowSource> sources;
    for (const Snapshot& snapshot : snapshots)
        sources.append(MessageIndexRowSource::of(snapshot));
    return sources;
}

// The n-th row of an index as a note keeps it, given back with the texts
// of the snapshot it was encoded from.
MessageIndexRowSource keptRowAt(const MessageSnapshotEncoder::EncodedIndex& index, std::size_t n,
                                const MessagePersistenceSnapshot& snapshot) {
    // Offset and length refer to rowBytes, the copy without texts, and not to the finished JSON in
    // bytes.
    const MessageSnapshotEncoder::EncodedIndex::Row& row = index.rows[n];
    // The reference is a bare pointer into the index, valid only while those bytes live. The 0
    // stands where a buffer's number goes, as no buffer store is involved here. The texts must be
    // those the row was encoded with, or the completed row differs from the original.
    return MessageIndexRowSource::of(
        MessageIndexRowRef{index.rowBytes.constData() + row.offset, row.length, 0, row.textAt, row.rawTextAt},
        snapshot.text, snapshot.rawText);
}

QByteArrayView rowAt(const MessageSnapshotEncoder::EncodedIndex& index, std::size_t n) {
    // A place is an offset and a length in the finished JSON. The first row starts at 1, after the
    // bracket; if it is 200 bytes long, the comma is at 201 and the second row starts at 202. The
    // result is a view, so the index must outlive it.
    return QByteArrayView(index.bytes).sliced(index.places[n].first, index.places[n].second);
}

QByteArray bytesOf(const MessageSnapshotEncoder::Encoded& encoded) {
    if (const auto* bytes = std::get_if<QByteArray>(&encoded))
        return *bytes;
    ADD_FAILURE() << "encoding failed: " << std::get<StorageFailure>(encoded).summary().toStdString();
    return {};
}

} // namespace

TEST(MessageSnapshotEncoder, writesAnEmptyListAsTwoBytes) {
    EXPECT_EQ(indexOf(MessageSnapshotEncoder::encodeIndex({}, true)).bytes, "[]");
    EXPECT_EQ(bytesOf(MessageSnapshotEncoder::encodeAll({})), "[]");
}

TEST(MessageSnapshotEncoder, writesKeysInFieldOrderCompactWithEscapedSlashes) {
    const Snapshot snapshot = snapshotOf(1, u"see a/b"_s);
    const QByteArray row = bytesOf(MessageSnapshotEncoder::encodeRow(*snapshot));
    // QUuid writes lower case, so the expected id is raised to upper case. Each slash of the text
    // is stored as a backslash and a slash.
    EXPECT_TRUE(row.startsWith("{\"id\":\"" + snapshot->id.toString(QUuid::WithoutBraces).toUpper().toUtf8() +
                               "\",\"text\":\"see a\\/b\",\"timestamp\":\"2026-01-02 03:04\",\"isDeleted\":false,"))
        << row.constData();
    EXPECT_FALSE(row.contains('\n'));
    EXPECT_FALSE(row.contains("a/b"));
    // Field order, not alphabetical: "createdAt" comes after "sourceType".
    EXPECT_LT(row.indexOf("\"sourceType\""), row.indexOf("\"createdAt\""));
}

TEST(MessageSnapshotEncoder, indexReadsBackAsTheSameNotes) {
    FakeClock clock;
    // Text that looks like the JSON around it, at the top level and nested.
    auto tricky = makeNote(3, u"a,\"b\":{[1]},\\\"}"_s);
    // The first name holds quotes, braces, a backslash and a slash, and the second is a bracket
    // pair the wrong way round, so a reader that looked for structure inside strings would go
    // astray.
    tricky->setSpeakerNames(QMap<QString, QString>{{u"S1"_s, u"Ann, \"the\" {boss} \\ /x"_s}, {u"S2"_s, u"]["_s}});
    tricky->setTranslatedText(u"\u0001 tab\t end"_s);
    const QList<Snapshot> snapshots{snapshotOf(1, u"first \"quoted\" / text"_s), snapshotOf(2, u"zweite Notiz é ✓"_s),
                                    std::make_shared<const MessagePersistenceSnapshot>(makePersistenceSnapshot(*tricky))};
    const QByteArray bytes = bytesOf(MessageSnapshotEncoder::encodeAll(snapshots));
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError);
    ASSERT_TRUE(document.isArray());
    ASSERT_EQ(document.array().size(), 3);
    for (qsizetype i = 0; i < 3; ++i) {
        const std::shared_ptr<Message> note = messageFromRow(document.array()[i].toObject(), clock);
        // Goes the whole way round: snapshot, bytes, Qt's parser, note, snapshot. A value lost in
        // writing or in reading shows up here.
        EXPECT_EQ(makePersistenceSnapshot(*note), *snapshots[i]);
    }
}

TEST(MessageSnapshotEncoder, equalSnapshotsGiveEqualBytes) {
    const Snapshot one = snapshotOf(1);
    // A separate object with the same contents, so equal bytes cannot come from sharing a pointer.
    const auto copy = std::make_shared<const MessagePersistenceSnapshot>(*one);
    EXPECT_EQ(bytesOf(MessageSnapshotEncoder::encodeAll({one})), bytesOf(MessageSnapshotEncoder::encodeAll({copy})));
    EXPECT_EQ(bytesOf(MessageSnapshotEncoder::encodeRow(*one)), bytesOf(MessageSnapshotEncoder::encodeRow(*copy)));
}

// Rows given as bytes are completed with their texts in place, and the
// others encoded; the index says where each row went, and the rows it keeps
// leave the texts out.
TEST(MessageSnapshotEncoder, copiesGivenRowsAndEncodesTheRest) {
    // Texts of every escape: quotes, slashes, control characters, two- to
    // four-byte UTF-8 and a lone surrogate, and an empty one.
    QList<Snapshot> snapshots{snapshotOf(1, u"a \"quoted\" \\ a/b \u0001\t\n"_s),
                              snapshotOf(2, u"zweite Notiz \u00e9 \u2713 \U0001F600 \xd800 end"_s), snapshotOf(3, {})};
    // The two texts differ here, so a row that got them back in each other's places would not
    // match.
    MessagePersistenceSnapshot differentRaw = *snapshotOf(4, u"the text"_s);
    differentRaw.rawText = u"the raw \u00e9 text"_s;
    snapshots.append(std::make_shared<const MessagePersistenceSnapshot>(differentRaw));
    // Passing true keeps the rows without texts next to the finished JSON; the second encoding
    // below is fed from them.
    const MessageSnapshotEncoder::EncodedIndex first =
        indexOf(MessageSnapshotEncoder::encodeIndex(sourcesOf(snapshots), true));
    EXPECT_EQ(first.reusedRows, 0);
    EXPECT_EQ(first.encodedRows, 4);
    ASSERT_EQ(first.places.size(), 4u);
    ASSERT_EQ(first.rows.size(), 4u);
    for (std::size_t n = 0; n < 4; ++n) {
        const MessagePersistenceSnapshot& snapshot = *snapshots[static_cast<qsizetype>(n)];
        // Encoded on its own, this row is the measure for both forms: the slice of the finished
        // index and the kept row with its texts put back.
        const QByteArray whole = bytesOf(MessageSnapshotEncoder::encodeRow(snapshot));
        EXPECT_EQ(rowAt(first, n).toByteArray(), whole);
        const MessageIndexRowSource kept = keptRowAt(first, n, snapshot);
        const QByteArray row = kept.row.toByteArray();
        // The row without the two values, each hole right after its key.
        EXPECT_TRUE(row.first(kept.textAt).endsWith("\"text\":")) << row.constData();
        EXPECT_TRUE(row.sliced(kept.textAt).startsWith(",\"timestamp\":")) << row.constData();
        EXPECT_TRUE(row.first(kept.rawTextAt).endsWith("\"rawText\":")) << row.constData();
        // More members may follow rawText or it may be the last one, so either a comma or the
        // closing brace is right.
        EXPECT_TRUE(row.sliced(kept.rawTextAt).startsWith(",") || row.sliced(kept.rawTextAt).startsWith("}"));
        EXPECT_EQ(MessageSnapshotEncoder::wholeRow(kept), whole);
    }

    // The kept row of this note no longer fits it, so the note goes in as a snapshot below while
    // the other three go in as bytes.
    snapshots[1] = withText(snapshots[1], u"changed"_s);
    // The three kept rows point into `first`, which therefore has to live until the second
    // encoding is done.
    const QList<MessageIndexRowSource> sources{keptRowAt(first, 0, *snapshots[0]), MessageIndexRowSource::of(snapshots[1]),
                                               keptRowAt(first, 2, *snapshots[2]), keptRowAt(first, 3, *snapshots[3])};
    const MessageSnapshotEncoder::EncodedIndex second = indexOf(MessageSnapshotEncoder::encodeIndex(sources, true));
    // Three copied and one encoded account for all four rows.
    EXPECT_EQ(second.reusedRows, 3);
    EXPECT_EQ(second.encodedRows, 1);
    EXPECT_EQ(second.bytes, bytesOf(MessageSnapshotEncoder::encodeAll(snapshots)));
    EXPECT_EQ(rowAt(second, 1).toByteArray(), bytesOf(MessageSnapshotEncoder::encodeRow(*snapshots[1])));
    // The new text changes the length of row 1, so rows 2 and 3 lie elsewhere than in `first`.
    // Their places and kept offsets must have been worked out anew, not copied along.
    for (std::size_t n = 0; n < 4; ++n)
        EXPECT_EQ(MessageSnapshotEncoder::wholeRow(keptRowAt(second, n, *snapshots[static_cast<qsizetype>(n)])),
                  rowAt(second, n).toByteArray());
    // Without rows to keep, the same bytes.
    const MessageSnapshotEncoder::EncodedIndex bare = indexOf(MessageSnapshotEncoder::encodeIndex(sources, false));
    // Leaving out the kept rows saves that copy and must not alter the JSON.
    EXPECT_EQ(bare.bytes, second.bytes);
    EXPECT_TRUE(bare.rows.empty());
}

// Texts of any UTF-16 units, paired surrogates or not, written back into
// kept rows give the row a fresh encoding gives.
TEST(MessageSnapshotEncoder, keptRowsTakeBackAnyText) {
    // A fixed seed: the standard defines this generator's output, so each run tests the same texts
    // and a failing n can be repeated.
    std::mt19937 random(7);
    // The edges where the encoding changes: characters with short escapes, control characters up
    // to 0x1f, the steps from one to two and from two to three UTF-8 bytes (0x7f to 0x80, 0x7ff to
    // 0x800), and the first and last unit of each surrogate half with its neighbours.
    const char16_t interesting[] = {u'"', u'\\', u'/', u'\b', u'\f', u'\n', u'\r', u'\t', 0x01, 0x1f, 0x7f,
                                    0x80, 0x7ff, 0x800, 0xd7ff, 0xd800, 0xdbff, 0xdc00, 0xdfff, 0xe000, 0xffff};
    QList<Snapshot> snapshots;
    for (int n = 0; n < 300; ++n) {
        QString text;
        // From 0 to 39 units, so empty texts can occur as well.
        const int length = static_cast<int>(random() % 40);
        // About half the units come from the edge cases and half from the whole 16-bit range. They
        // are drawn one by one, so surrogates turn up alone as well as in pairs.
        for (int i = 0; i < length; ++i)
            text.append(QChar(random() % 2 ? interesting[random() % std::size(interesting)]
                                           : static_cast<char16_t>(random() % 0x10000)));
        MessagePersistenceSnapshot snapshot = *snapshotOf(n, text);
        // For n = 0, 3, 6 and so on the raw text is the text twice over; for the others both are
        // equal. Rows with two equal texts and rows with different ones are thus both covered.
        snapshot.rawText = n % 3 ? text : text + text;
        snapshots.append(std::make_shared<const MessagePersistenceSnapshot>(snapshot));
    }
    const MessageSnapshotEncoder::EncodedIndex index =
        indexOf(MessageSnapshotEncoder::encodeIndex(sourcesOf(snapshots), true));
    QList<MessageIndexRowSource> kept;
    for (qsizetype n = 0; n < snapshots.size(); ++n) {
        kept.append(keptRowAt(index, static_cast<std::size_t>(n), *snapshots[n]));
        EXPECT_EQ(MessageSnapshotEncoder::wholeRow(kept.last()),
                  bytesOf(MessageSnapshotEncoder::encodeRow(*snapshots[n])))
            << n;
    }
    // Built from kept rows alone, with no snapshot to encode, the index must still match the fresh
    // one to the byte.
    EXPECT_EQ(indexOf(MessageSnapshotEncoder::encodeIndex(kept, false)).bytes, index.bytes);
}

// The digest tells different indexes apart, also of one size and whatever
// piece of a large one differs.
TEST(MessageSnapshotEncoder, digestsAreEqualOnlyForEqualBytes) {
    QByteArray large(20 * 1024 * 1024, 'x');
    const QByteArray digest = MessageSnapshotEncoder::digestOf(large);
    // This constructor copies the bytes, so the equal digest comes from the contents and not from
    // a shared address.
    EXPECT_EQ(MessageSnapshotEncoder::digestOf(QByteArray(large.constData(), large.size())), digest);
    // The first byte, one at 8 MiB, and the last of the 20 MiB. A digest that left out the end or
    // a later piece would miss one of these changes.
    for (const qsizetype at : {qsizetype(0), qsizetype(8 * 1024 * 1024), large.size() - 1}) {
        QByteArray changed = large;
        // Writing through the non-const index detaches the copy, so `large` stays as it was for
        // the next round.
        changed[at] = 'y';
        EXPECT_NE(MessageSnapshotEncoder::digestOf(changed), digest) << at;
    }
    // What is left is still all x, so here only the length tells the two apart.
    EXPECT_NE(MessageSnapshotEncoder::digestOf(large.first(large.size() - 1)), digest);
    // No bytes at all and an index without notes are different things and must not share a digest.
    EXPECT_NE(MessageSnapshotEncoder::digestOf(QByteArray()), MessageSnapshotEncoder::digestOf(QByteArray("[]")));
}

TEST(MessageSnapshotEncoder, failsOnANonFiniteNumber) {
    // JSON has no way to write these three values, so the encoder has to refuse them.
    const double values[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()};
    for (const double value : values) {
        SCOPED_TRACE(value);
        MessagePersistenceSnapshot bad = *snapshotOf(2);
        bad.cachedAudioDuration = value;
        // A good row comes first, to show that one bad row fails the whole index and no shortened
        // one is returned.
        const auto encoded = MessageSnapshotEncoder::encodeIndex(
            sourcesOf({snapshotOf(1), std::make_shared<const MessagePersistenceSnapshot>(bad)}), true);
        ASSERT_TRUE(std::holds_alternative<StorageFailure>(encoded));
        EXPECT_EQ(std::get<StorageFailure>(encoded).summary(), u"json#not_finite"_s);
        EXPECT_TRUE(std::holds_alternative<StorageFailure>(MessageSnapshotEncoder::encodeRow(bad)));
    }
}

namespace {

// The row as Qt's own writer gives it: each top-level value of the row
// object written compact on its own, the members in field order, every "/"
// escaped.
QByteArray rowThroughQtWriter(const MessagePersistenceSnapshot& snapshot) {
    // Has to be listed here: QJsonObject keeps its members sorted by key, so the stored order
    // cannot be read off it. A new field must be added at the place where the encoder writes it.
    static const char* const fieldOrder[] = {
        "id", "text", "timestamp", "isDeleted", "deletedAt", "audioFileURLString", "audioRemovalReason",
        "audioRetentionStartedAt", "timestampedText", "cachedAudioDuration", "sourceType", "originalFilename",
        "createdAt", "originalVideoURLString", "originalVideoSourceIdentity", "videoThumbnailFilename",
        "originalVideoBookmarkData", "videoImportRecoveryState", "videoImportErrorMessage", "translatedText",
        "rawText", "rawTimestampedText", "editedText", "transcriptReplacementReceipt", "hasSubtitleEditorEdits",
        "title", "titleWasManuallyEdited", "aiChatHistory", "meetingSessionID", "meetingContentRevision",
        "speakerTurns", "speakerSegments", "speakerNames", "speakerLabelOverrides", "asrRouteReceipt",
        "audioImportTransaction", "diarizationRunReceipt", "diarizationLastAttemptReceipt", "transcriptionStatus",
        "transcriptionFailureDetail"};
    const QJsonObject row = snapshot.toJson();
    QByteArray out = "{";
    qsizetype written = 0;
    for (const char* key : fieldOrder) {
        const QString name = QString::fromLatin1(key);
        // A field that toJson left out is left out of the row too, without a null in its place.
        if (!row.contains(name))
            continue;
        // QJsonDocument takes an array or an object at the top, not a bare value, so the value is
        // wrapped in an array and the brackets are cut off again: ["a"] is 5 bytes, and the 3 from
        // position 1 are "a" with its quotes.
        const QByteArray wrapped = QJsonDocument(QJsonArray{row.value(name)}).toJson(QJsonDocument::Compact);
        // Puts a comma before each member but the first, and counts the members for the check
        // below.
        if (written++ > 0)
            out += ',';
        out += '"' + QByteArray(key) + "\":" + wrapped.mid(1, wrapped.size() - 2);
    }
    // A key missing from the list would drop out of the expected row unnoticed; comparing the
    // counts makes that a failure.
    EXPECT_EQ(written, row.size()) << "a key the order above does not know";
    out += '}';
    // Works on the whole row at once because in compact JSON a slash can stand only inside a
    // string. Qt's writer leaves slashes unescaped, so none is escaped twice.
    out.replace("/", "\\/");
    return out;
}

} // namespace

// The rows are written without Qt's writer for speed; the stored files must
// still hold exactly the bytes they held when Qt wrote them.
TEST(MessageSnapshotEncoder, writesRowsByteForByteAsQtsWriter) {
    // Starts from a plain note and sets nearly every field, so that each kind of value passes
    // through the encoder: texts, numbers, flags, ids, binary data, lists, maps and receipts.
    MessagePersistenceSnapshot full = *snapshotOf(1, everyKindOfCharacter());
    full.isDeleted = true;
    full.deletedAt = 1'772'600'760.25;
    full.audioFileURLString = u"file:///library/Audio/a \"b\".wav"_s;
    full.audioRemovalReason = TranscriptAudioRemovalReason::automaticRetention;
    // 1e15 lies below 2^53, about 9.007e15, and the 1e16 given to createdAt lies above it, where
    // not every whole number fits a double any more.
    full.audioRetentionStartedAt = 1e15;
    full.timestampedText = u"[00:00.000 --> 00:01.000] \\ / \t"_s;
    full.cachedAudioDuration = 0.1;
    full.sourceType = MessageSourceType::imported;
    full.originalFilename = u"ä/ö.m4a"_s;
    full.createdAt = 1e16;
    full.originalVideoURLString = u"/Videos/v.mp4"_s;
    full.originalVideoSourceIdentity = ReceiptSamples::fullVideoIdentity();
    // A null string, while rawTimestampedText below gets an empty one that is not null. Both must
    // come out as Qt's writer has them.
    full.videoThumbnailFilename = QString();
    // The length is passed because the data begins with a zero byte; without it the constructor
    // would stop there and leave the array empty.
    full.originalVideoBookmarkData = QByteArray("\x00\xff/bookmark", 12);
    full.videoImportRecoveryState = VideoImportRecoveryState::retryAvailable;
    full.videoImportErrorMessage = u"\r\n"_s;
    full.translatedText = u"übersetzt 😀"_s;
    full.rawText = everyKindOfCharacter() + u"raw"_s;
    full.rawTimestampedText = u""_s;
    full.editedText = u"edited"_s;
    full.transcriptReplacementReceipt = TranscriptReplacementReceipt{};
    full.hasSubtitleEditorEdits = true;
    full.title = u"Title / \"quoted\""_s;
    full.titleWasManuallyEdited = true;
    full.meetingSessionID = QUuid::createUuid();
    // This is 2^53 + 1, the first whole number a double cannot hold. Written by way of a double it
    // would come out as 9007199254740992.
    full.meetingContentRevision = 9'007'199'254'740'993;
    // The turns mix new ids with a null one, a null label, negative zero and numbers from 1e-7 to
    // 1.5e300, since values inside nested records need the same care as those at the top.
    full.speakerTurns = QList<SpeakerTurn>{{QUuid::createUuid(), u"S1"_s, 0.5, 1e-7},
                                           {QUuid(), everyKindOfCharacter(), -0.0, 9007199254740994.0},
                                           {QUuid::createUuid(), QString(), 1e21, 1.5e300}};
    full.speakerSegments = QList<SpeakerAttributedSegment>{
        {QUuid::createUuid(), u"S1"_s, SpeakerAttributedSegment::Origin::system, everyKindOfCharacter(), 0.25, 1e15},
        {QUuid(), QString(), SpeakerAttributedSegment::Origin::microphone, QString(), -0.0, 1.5e300}};
    // QMap orders by key, so "A" is written before "S/1" whatever the order here. The slash shows
    // that keys are escaped like values.
    full.speakerNames = QMap<QString, QString>{{u"S/1"_s, u"Ann \u0001"_s}, {u"A"_s, u"Bo"_s}};
    full.speakerLabelOverrides = QList<SpeakerLabelOverride>{{u"k/1"_s, u"S1"_s}};
    full.asrRouteReceipt = ReceiptSamples::fullRouteReceipt();
    full.audioImportTransaction = ReceiptSamples::fullImportTransaction();
    full.diarizationRunReceipt = ReceiptSamples::fullDiarizationReceipt();
    full.diarizationLastAttemptReceipt = ReceiptSamples::fullDiarizationReceipt();
    full.transcriptionStatus = u"failed"_s;
    full.transcriptionFailureDetail = u"detail ☃"_s;

    MessagePersistenceSnapshot numbers = *snapshotOf(2);
    // Numbers that are easy to write differently: both zeros, whole values with and without a
    // fraction beside them, a third that needs many digits, 2^53 and the next double above it,
    // very large ones, and 5e-324, the smallest a double can hold.
    const double createdAts[] = {0.0, -0.0, 4.0, 1'772'600'760.0, 1'772'600'760.5, 1.0 / 3, 9007199254740992.0,
                                 9007199254740994.0, 1e21, 1.5e300, 5e-324, -123.456, 2.5e-5};

    MessagePersistenceSnapshot emptyLists = *snapshotOf(5);
    // Lists that are set but empty, as opposed to fields that were never set.
    emptyLists.speakerTurns = QList<SpeakerTurn>{};
    emptyLists.aiChatHistory = QList<AIMessage>{};

    QList<MessagePersistenceSnapshot> cases{full, *snapshotOf(3), *snapshotOf(4, u"x"_s), emptyLists};
    for (const double createdAt : createdAts) {
        // The same snapshot is changed over and over; append stores a copy, so each case keeps its
        // own number.
        numbers.createdAt = createdAt;
        cases.append(numbers);
    }
    for (const MessagePersistenceSnapshot& snapshot : cases) {
        SCOPED_TRACE(snapshot.createdAt);
        EXPECT_EQ(bytesOf(MessageSnapshotEncoder::encodeRow(snapshot)), rowThroughQtWriter(snapshot));
    }
}

// Rows the load reads straight from their text, nested records included:
// what the encoder writes for tricky values reads back as the same snapshot,
// both that way and through Qt's tree, and so does the row with members a
// later release may add.
TEST(MessageSnapshotEncoder, trickyRowsReadBackPlainAsTheirSnapshots) {
    FakeClock clock;
    // Every character the plain reading takes: all of ASCII but U+0000 (its
    // escape is left to Qt), two- to four-byte UTF-8 and the planes' ends.
    QString tricky;
    // Runs from 1 to 0x7f, which takes in the control characters, the quote, the backslash and the
    // slash.
    for (char16_t c = 1; c < 0x80; ++c)
        tricky += QChar(c);
    tricky += u"é✓😀\uffff\u2028\U0010FFFF"_s;

    auto full = makeNote(1, tricky);
    full->setTitle(u"a,\"b\":{[1]},\\\"}"_s);
    // The largest finite double: a digit lost or rounded up in writing or reading would change it
    // or overflow.
    full->setCachedAudioDuration(1.7976931348623157e308);
    full->setSpeakerTurns(QList<SpeakerTurn>{{QUuid::createUuid(), tricky, -0.0, 9007199254740992.0},
                                             {QUuid::createUuid(), QString(), 1e-300, 9007199254740994.0},
                                             {QUuid(), u"S/2"_s, 0.1, 1e21}});
    full->setSpeakerSegments(QList<SpeakerAttributedSegment>{
        {QUuid::createUuid(), tricky, SpeakerAttributedSegment::Origin::system, tricky, 1e-300, 1e21},
        {QUuid::createUuid(), u"S1"_s, SpeakerAttributedSegment::Origin::microphone, QString(), -0.0, 0.1}});
    ASRRouteReceipt receipt = ReceiptSamples::fullRouteReceipt();
    receipt.backend = tricky;
    // A negative time whose fraction, an eighth, is exact in binary, so it must come back without
    // any rounding.
    receipt.createdAt = -1'772'600'760.125;
    receipt.detectionConfidence = 1e-7;
    receipt.inputCoverageRatio = 0.0;
    full->setAsrRouteReceipt(receipt);
    // The counterpart to the full note: few fields are set, and one of them is an empty list.
    auto sparse = makeNote(2);
    sparse->setSpeakerTurns(QList<SpeakerTurn>{});

    for (const auto& note : {full, sparse}) {
        const MessagePersistenceSnapshot snapshot = makePersistenceSnapshot(*note);
        const QByteArray row = bytesOf(MessageSnapshotEncoder::encodeRow(snapshot));
        // The unknown members go in front, so the reader has to step over a nested object, an
        // escaped slash and a negative number with an exponent before it reaches the first key it
        // knows. mid(1) drops the row's own opening brace, as the new start brings one.
        const QByteArray withLaterMembers =
            R"({"later":{"x":[1,"\/",{"y":null}]},"alsoLater":-1.5e-3,)" + row.mid(1);
        for (const QByteArray& text : {row, withLaterMembers}) {
            SCOPED_TRACE(text.toStdString());
            const std::shared_ptr<Message> plain = messageFromPlainRowText(text, clock);
            // A null result means the plain reader did not take the row. Without this check the
            // next line would dereference it.
            ASSERT_NE(plain, nullptr) << "the row was not read plain";
            EXPECT_EQ(makePersistenceSnapshot(*plain), snapshot);
            const QJsonDocument document = QJsonDocument::fromJson(text);
            ASSERT_TRUE(document.isObject());
            // The second way, through Qt's parser, has to arrive at the same snapshot, so the two
            // readers agree on the unknown members as well.
            EXPECT_EQ(makePersistenceSnapshot(*messageFromRow(document.object(), clock)), snapshot);
        }
    }
}

// Enough rows to be encoded in slices on several threads; they come back in
// list order, and one that fails fails the whole encoding.
TEST(MessageSnapshotEncoder, encodesLargeListsInOrderAcrossThreads) {
    QList<Snapshot> snapshots;
    QByteArray expected = "[";
    for (int n = 0; n < 20'000; ++n) {
        MessagePersistenceSnapshot snapshot;
        snapshot.id = QUuid::createUuid();
        snapshot.text = u"row %1"_s.arg(n);
        // Text and time both carry n, so rows that changed places would alter the bytes.
        snapshot.createdAt = n;
        snapshots.append(std::make_shared<const MessagePersistenceSnapshot>(snapshot));
        if (n > 0)
            expected += ',';
        // The expected index is put together one row after another in list order, independently of
        // how the encoder splits the work.
        expected += rowThroughQtWriter(snapshot);
    }
    expected += ']';
    EXPECT_EQ(bytesOf(MessageSnapshotEncoder::encodeAll(snapshots)), expected);
    const MessageSnapshotEncoder::EncodedIndex index =
        indexOf(MessageSnapshotEncoder::encodeIndex(sourcesOf(snapshots), false));
    EXPECT_EQ(index.bytes, expected);
    EXPECT_EQ(index.encodedRows, 20'000);
    // A row far into the list is found at the right place only if its offset counts all the bytes
    // before it, not just those of its own slice.
    EXPECT_EQ(rowAt(index, 12'345).toByteArray(), rowThroughQtWriter(*snapshots[12'345]));

    MessagePersistenceSnapshot bad = *snapshots[15'000];
    bad.cachedAudioDuration = std::numeric_limits<double>::infinity();
    // Only this entry is replaced; the other 19,999 snapshots are still good, yet no bytes may
    // come back.
    snapshots[15'000] = std::make_shared<const MessagePersistenceSnapshot>(bad);
    EXPECT_TRUE(std::holds_alternative<StorageFailure>(MessageSnapshotEncoder::encodeAll(snapshots)));
}

// Each save copies the unchanged rows out of the index before it: saves that
// reorder, drop, add and change rows still write exactly what an encoding
// from nothing writes.
TEST(MessageSnapshotEncoder, savesMadeOfEarlierRowsWriteWhatAFreshEncodingWrites) {
    // A row as the notes hold it: the snapshot it was encoded from, and
    // its row in the last index.
    struct Held {
        Snapshot snapshot;
        // Empty for a note that is new or changed since the last index; such a note has to be
        // encoded from its snapshot.
        std::optional<MessageIndexRowSource> row;
    };
    QList<Snapshot> snapshots;
    for (int n = 0; n < 20'000; ++n)
        snapshots.append(snapshotOf(n, u"note %1: \u00e9t\u00e9 \"%1\" a/b"_s.arg(n)));
    // Owns the bytes the held rows point into, so it must stay alive until the next index has been
    // made from them.
    MessageSnapshotEncoder::EncodedIndex last = indexOf(MessageSnapshotEncoder::encodeIndex(sourcesOf(snapshots), true));
    QList<Held> held;
    for (qsizetype n = 0; n < snapshots.size(); ++n)
        held.append(Held{snapshots[n], keptRowAt(last, static_cast<std::size_t>(n), *snapshots[n])});

    // The edits run one after another on the same list, each on what the earlier ones left. It
    // goes from 20,000 notes to 20,001 with the added one, to 19,999 after two are removed, and
    // back to 20,000 when the note at 3 is appended a second time.
    const std::vector<std::function<void(QList<Held>&)>> edits{
        [](QList<Held>& list) { list[7] = Held{withText(list[7].snapshot, u"changed"_s), std::nullopt}; },
        [](QList<Held>& list) { list.prepend(Held{snapshotOf(50'000), std::nullopt}); },
        [](QList<Held>& list) { list.removeAt(12'000); list.removeLast(); },
        [](QList<Held>& list) { std::reverse(list.begin(), list.end()); },
        [](QList<Held>& list) { list.append(list[3]); },
    };
    for (std::size_t step = 0; step < edits.size(); ++step) {
        SCOPED_TRACE(step);
        edits[step](held);
        QList<MessageIndexRowSource> sources;
        QList<Snapshot> expected;
        for (const Held& row : std::as_const(held)) {
            // Hands over the kept row where there is one and the snapshot otherwise, while
            // `expected` takes the snapshot in both cases.
            sources.append(row.row ? *row.row : MessageIndexRowSource::of(row.snapshot));
            expected.append(row.snapshot);
        }
        MessageSnapshotEncoder::EncodedIndex next = indexOf(MessageSnapshotEncoder::encodeIndex(sources, true));
        EXPECT_EQ(next.bytes, bytesOf(MessageSnapshotEncoder::encodeAll(expected)));
        // The first two edits each bring in one row without bytes and the other three none. A
        // higher count would mean that rows were encoded which could have been copied; the doubled
        // note is copied twice.
        EXPECT_LE(next.encodedRows, 1);
        // The earlier index goes, as the store lets it go: every row now lies
        // in the new one.
        for (qsizetype n = 0; n < held.size(); ++n)
            held[n].row = keptRowAt(next, static_cast<std::size_t>(n), *held[n].snapshot);
        // Comes after each held row has been pointed into `next`, as this lets the old bytes go.
        // The new pointers stay good because moving a QByteArray hands over its data without
        // relocating it.
        last = std::move(next);
    }
}
