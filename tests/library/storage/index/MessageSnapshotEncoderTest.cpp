#include "library/storage/index/MessageSnapshotEncoder.h"

#include "fakes/core/FakeClock.h"
#include "library/record/MessageRow.h"
#include "support/PrintTo.h"

#include "IndexTestNotes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

using Snapshot = MessageSnapshotEncoder::Snapshot;

Snapshot snapshotOf(int n, const QString& text = {}) {
    return std::make_shared<const MessagePersistenceSnapshot>(makePersistenceSnapshot(*makeNote(n, text)));
}

Snapshot withText(const Snapshot& base, const QString& text) {
    MessagePersistenceSnapshot copy = *base;
    copy.text = text;
    return std::make_shared<const MessagePersistenceSnapshot>(std::move(copy));
}

QByteArray bytesOf(const MessageSnapshotEncoder::Encoded& encoded) {
    if (const auto* bytes = std::get_if<QByteArray>(&encoded))
        return *bytes;
    ADD_FAILURE() << "encoding failed: " << std::get<StorageFailure>(encoded).summary().toStdString();
    return {};
}

} // namespace

TEST(MessageSnapshotEncoder, writesAnEmptyListAsTwoBytes) {
    MessageSnapshotEncoder encoder;
    EXPECT_EQ(bytesOf(encoder.encode({})), "[]");
    EXPECT_EQ(bytesOf(MessageSnapshotEncoder::encodeAll({})), "[]");
}

TEST(MessageSnapshotEncoder, writesKeysInFieldOrderCompactWithEscapedSlashes) {
    const Snapshot snapshot = snapshotOf(1, u"see a/b"_s);
    const QByteArray row = bytesOf(MessageSnapshotEncoder::encodeRow(*snapshot));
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
    MessageSnapshotEncoder encoder;
    // Text that looks like the JSON around it, at the top level and nested.
    auto tricky = makeNote(3, u"a,\"b\":{[1]},\\\"}"_s);
    tricky->setSpeakerNames(QMap<QString, QString>{{u"S1"_s, u"Ann, \"the\" {boss} \\ /x"_s}, {u"S2"_s, u"]["_s}});
    tricky->setTranslatedText(u"\u0001 tab\t end"_s);
    const QList<Snapshot> snapshots{snapshotOf(1, u"first \"quoted\" / text"_s), snapshotOf(2, u"zweite Notiz é ✓"_s),
                                    std::make_shared<const MessagePersistenceSnapshot>(makePersistenceSnapshot(*tricky))};
    const QByteArray bytes = bytesOf(encoder.encode(snapshots));
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError);
    ASSERT_TRUE(document.isArray());
    ASSERT_EQ(document.array().size(), 3);
    for (qsizetype i = 0; i < 3; ++i) {
        const std::shared_ptr<Message> note = messageFromRow(document.array()[i].toObject(), clock);
        EXPECT_EQ(makePersistenceSnapshot(*note), *snapshots[i]);
    }
}

TEST(MessageSnapshotEncoder, equalSnapshotsGiveEqualBytes) {
    const Snapshot one = snapshotOf(1);
    const auto copy = std::make_shared<const MessagePersistenceSnapshot>(*one);
    MessageSnapshotEncoder first;
    MessageSnapshotEncoder second;
    EXPECT_EQ(bytesOf(first.encode({one})), bytesOf(second.encode({copy})));
    EXPECT_EQ(bytesOf(first.encode({one})), bytesOf(MessageSnapshotEncoder::encodeAll({copy})));
}

TEST(MessageSnapshotEncoder, reusesRowsOfUnchangedSnapshotsAndEncodesOnlyChangedOnes) {
    MessageSnapshotEncoder encoder;
    QList<Snapshot> snapshots{snapshotOf(1), snapshotOf(2), snapshotOf(3)};
    bytesOf(encoder.encode(snapshots));
    EXPECT_EQ(encoder.lastReusedRows(), 0);
    EXPECT_EQ(encoder.lastEncodedRows(), 3);

    // An equal copy counts as unchanged, not only the same object.
    snapshots[0] = std::make_shared<const MessagePersistenceSnapshot>(*snapshots[0]);
    snapshots[1] = withText(snapshots[1], u"changed"_s);
    const QByteArray bytes = bytesOf(encoder.encode(snapshots));
    EXPECT_EQ(encoder.lastReusedRows(), 2);
    EXPECT_EQ(encoder.lastEncodedRows(), 1);
    EXPECT_EQ(bytes, bytesOf(MessageSnapshotEncoder::encodeAll(snapshots)));
}

TEST(MessageSnapshotEncoder, dropsNotesThatLeftTheList) {
    MessageSnapshotEncoder encoder;
    const Snapshot kept = snapshotOf(1);
    const Snapshot removed = snapshotOf(2);
    bytesOf(encoder.encode({kept, removed}));
    bytesOf(encoder.encode({kept}));
    EXPECT_TRUE(encoder.hasCachedRow(kept->id));
    EXPECT_FALSE(encoder.hasCachedRow(removed->id));
    EXPECT_EQ(encoder.cachedRowCount(), 1);
}

TEST(MessageSnapshotEncoder, writesBothRowsOfADuplicateIdAndKeepsTheLaterOne) {
    MessageSnapshotEncoder encoder;
    const Snapshot earlier = snapshotOf(1, u"earlier"_s);
    const Snapshot later = withText(earlier, u"later"_s);
    bytesOf(encoder.encode({earlier}));
    const QByteArray bytes = bytesOf(encoder.encode({earlier, later}));
    EXPECT_EQ(encoder.lastReusedRows(), 1);
    EXPECT_EQ(encoder.lastEncodedRows(), 1);
    EXPECT_TRUE(bytes.contains("\"earlier\"") && bytes.contains("\"later\""));
    EXPECT_EQ(encoder.cachedSnapshot(earlier->id), later);

    // The warm-up keeps the first of the two.
    MessageSnapshotEncoder warmed;
    warmed.warmUp({earlier, later});
    EXPECT_EQ(warmed.cachedSnapshot(earlier->id), earlier);
    EXPECT_EQ(warmed.lastEncodedRows(), 0);
}

TEST(MessageSnapshotEncoder, failsOnANonFiniteNumberAndKeepsItsCaches) {
    const double values[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()};
    for (const double value : values) {
        SCOPED_TRACE(value);
        MessageSnapshotEncoder encoder;
        const Snapshot good = snapshotOf(1);
        bytesOf(encoder.encode({good}));
        MessagePersistenceSnapshot bad = *snapshotOf(2);
        bad.cachedAudioDuration = value;
        const MessageSnapshotEncoder::Encoded encoded =
            encoder.encode({good, std::make_shared<const MessagePersistenceSnapshot>(bad)});
        ASSERT_TRUE(std::holds_alternative<StorageFailure>(encoded));
        EXPECT_EQ(std::get<StorageFailure>(encoded).summary(), u"json#not_finite"_s);
        EXPECT_EQ(encoder.lastReusedRows(), 0);
        EXPECT_EQ(encoder.lastEncodedRows(), 1);
        EXPECT_EQ(encoder.cachedRowCount(), 1);
        EXPECT_TRUE(encoder.hasCachedRow(good->id));
        EXPECT_TRUE(std::holds_alternative<StorageFailure>(
            encoder.warmUp({std::make_shared<const MessagePersistenceSnapshot>(bad)})));
        EXPECT_TRUE(encoder.hasCachedRow(good->id));
    }
}
