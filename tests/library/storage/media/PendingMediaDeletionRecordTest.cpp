/*
 * Fixes the JSON form of a pending deletion record in both directions. toJson must give a stable
 * text with sorted keys, an upper-case id and a UTC date in whole seconds, and fromJson must read
 * that text back into an equal record. Reading is strict: a missing key, a wrong type or another
 * date form gives no record at all, not a partly filled one. The tests feed it either a sample
 * record's own output or text put together by hand, so that forms toJson does not produce are
 * covered too.
 */
#include "library/storage/PendingMediaDeletionRecord.h"

#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Given in lower case, while the written form is expected in upper case, so the test can tell that
// the writer changes the case.
const QUuid kNote = QUuid::fromString(u"6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b"_s);

// Holds two files from different roots, so that the round trip covers a list and shows that each
// file keeps its own root.
PendingMediaDeletionRecord sampleRecord() {
    PendingMediaDeletionRecord record;
    record.messageID = kNote;
    record.sourceTypeRawValue = u"recorded"_s;
    record.files = {{u"/lib/Audio/Recorded/a.m4a"_s, u"/lib/Audio/Recorded"_s},
                    {u"/lib/Recorded/b.md"_s, u"/lib/Recorded"_s}};
    record.createdAt = 1741064767; // 2025-03-04T05:06:07Z
    return record;
}

// Only the date varies, and the rest is valid, so a failed decode is due to the date. The empty
// file list is accepted, as the cases that decode show.
QByteArray markerText(const QString& createdAt) {
    return (u"{\"createdAt\": \""_s + createdAt +
            u"\", \"files\": [], \"messageID\": \"6F1C2A3B-4D5E-4F60-8A7B-9C0D1E2F3A4B\", "
            u"\"sourceTypeRawValue\": \"fn_quick\"}"_s)
        .toUtf8();
}

} // namespace

TEST(PendingMediaDeletionRecord, writesSortedKeysUpperCaseIdAndWholeSecondUtcDate) {
    const QByteArray json = sampleRecord().toJson();
    const QString text = QString::fromUtf8(json);
    EXPECT_TRUE(text.contains(u"\"createdAt\": \"2025-03-04T05:06:07Z\""_s)) << json.toStdString();
    EXPECT_TRUE(text.contains(u"\"messageID\": \"6F1C2A3B-4D5E-4F60-8A7B-9C0D1E2F3A4B\""_s)) << json.toStdString();
    // A line break means the JSON is written in indented form, not on one line.
    EXPECT_TRUE(text.contains(u'\n'));
    const qsizetype created = text.indexOf(u"\"createdAt\""_s);
    const qsizetype files = text.indexOf(u"\"files\""_s);
    const qsizetype id = text.indexOf(u"\"messageID\""_s);
    const qsizetype source = text.indexOf(u"\"sourceTypeRawValue\""_s);
    // Compares positions in the raw text, since a parsed object would not reveal the order of its
    // keys.
    EXPECT_TRUE(created < files && files < id && id < source) << json.toStdString();
    // The opening quote is part of the search, so the text for path cannot match inside rootPath.
    EXPECT_LT(text.indexOf(u"\"path\""_s), text.indexOf(u"\"rootPath\""_s));
}

TEST(PendingMediaDeletionRecord, readsBackWhatItWrites) {
    const PendingMediaDeletionRecord record = sampleRecord();
    // Equality can hold because the date is kept in whole seconds; the written form has no place
    // for a fraction.
    EXPECT_EQ(PendingMediaDeletionRecord::fromJson(record.toJson()), record);
}

TEST(PendingMediaDeletionRecord, decodesOnlyTheExactDateForm) {
    struct Case {
        QString createdAt;
        std::optional<qint64> expected;
    };
    // Exactly one spelling is accepted. A fraction is refused even when it is .000, and so is
    // +00:00, although both mean the same moment. The signed year has the right length but is not
    // four digits, and the full-width digits count as digits in Unicode but not here. Days and
    // times out of range, such as 30 February, 24:00:00 or second 60, are refused and not carried
    // over into the next unit.
    const Case cases[] = {
        {u"2025-03-04T05:06:07Z"_s, 1741064767},
        {u"1970-01-01T00:00:00Z"_s, 0},
        {u"2024-02-29T23:59:59Z"_s, 1709251199},
        {u"2025-03-04T05:06:07.123Z"_s, std::nullopt},
        {u"2025-03-04T05:06:07.000Z"_s, std::nullopt},
        {u"2025-03-04T05:06:07+00:00"_s, std::nullopt},
        {u"2025-03-04T05:06:07"_s, std::nullopt},
        {u"2025-03-04 05:06:07Z"_s, std::nullopt},
        {u"2025-03-04t05:06:07z"_s, std::nullopt},
        {u"2025-3-04T05:06:07Z"_s, std::nullopt},
        {u"2025-02-30T05:06:07Z"_s, std::nullopt},
        {u"2025-13-04T05:06:07Z"_s, std::nullopt},
        {u"2025-03-04T24:00:00Z"_s, std::nullopt},
        {u"2025-03-04T05:60:07Z"_s, std::nullopt},
        {u"2025-03-04T05:06:60Z"_s, std::nullopt},
        {u"+025-03-04T05:06:07Z"_s, std::nullopt},
        {u"２０２５-03-04T05:06:07Z"_s, std::nullopt},
        {u"2025-03-04"_s, std::nullopt},
        {QString(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.createdAt.toStdString());
        const auto record = PendingMediaDeletionRecord::fromJson(markerText(c.createdAt));
        EXPECT_EQ(record.has_value(), c.expected.has_value());
        // Reads the value only when both sides have one; after a mismatch the check above has
        // already failed, and reading an empty optional would be undefined.
        if (record && c.expected) {
            EXPECT_EQ(record->createdAt, *c.expected);
        }
    }
}

TEST(PendingMediaDeletionRecord, requiresEveryKeyWithItsType) {
    // Each piece is valid by itself, so most cases differ from the complete object in a single
    // place and the result can be traced to it.
    const QString id = u"\"messageID\":\"6F1C2A3B-4D5E-4F60-8A7B-9C0D1E2F3A4B\""_s;
    const QString source = u"\"sourceTypeRawValue\":\"imported\""_s;
    const QString date = u"\"createdAt\":\"2025-03-04T05:06:07Z\""_s;
    const QString file = u"\"files\":[{\"path\":\"/l/Imported/a.wav\",\"rootPath\":\"/l/Imported\"}]"_s;
    const auto object = [](const QStringList& parts) { return (u'{' + parts.join(u',') + u'}').toUtf8(); };
    struct Case {
        const char* name;
        QByteArray json;
        bool decodes;
    };
    // QUuid::fromString also reads an id in braces, so refusing that form takes a check of its
    // own. Lower case is accepted although the writer uses upper case. Unknown keys do no harm,
    // while a single bad entry in files makes the whole record fail.
    const Case cases[] = {
        {"complete", object({id, source, date, file}), true},
        {"extra keys are ignored", object({id, source, date, file, u"\"note\":1"_s}), true},
        {"lower-case id",
         object({u"\"messageID\":\"6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b\""_s, source, date, file}), true},
        {"missing messageID", object({source, date, file}), false},
        {"missing sourceTypeRawValue", object({id, date, file}), false},
        {"missing createdAt", object({id, source, file}), false},
        {"missing files", object({id, source, date}), false},
        {"numeric date", object({id, source, u"\"createdAt\":1741064767"_s, file}), false},
        {"files not an array", object({id, source, date, u"\"files\":{}"_s}), false},
        {"file not an object", object({id, source, date, u"\"files\":[\"/l/a.wav\"]"_s}), false},
        {"file without rootPath", object({id, source, date, u"\"files\":[{\"path\":\"/l/a.wav\"}]"_s}), false},
        {"file without path", object({id, source, date, u"\"files\":[{\"rootPath\":\"/l\"}]"_s}), false},
        {"numeric path", object({id, source, date, u"\"files\":[{\"path\":1,\"rootPath\":\"/l\"}]"_s}), false},
        {"braced id", object({u"\"messageID\":\"{6F1C2A3B-4D5E-4F60-8A7B-9C0D1E2F3A4B}\""_s, source, date, file}),
         false},
        {"not an id", object({u"\"messageID\":\"note-1\""_s, source, date, file}), false},
        {"not JSON", QByteArrayLiteral("{\"messageID\":"), false},
        {"array", QByteArrayLiteral("[]"), false},
        {"empty", QByteArray(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PendingMediaDeletionRecord::fromJson(c.json).has_value(), c.decodes);
    }
}

TEST(PendingMediaDeletionRecord, acceptsEscapedSlashes) {
    // JSON allows a slash to be written with a backslash before it, and some writers do so. The
    // decoded paths must hold plain slashes, or they would not match real files.
    const QByteArray json = QByteArrayLiteral(
        "{\"createdAt\":\"2025-03-04T05:06:07Z\",\"files\":[{\"path\":\"\\/l\\/Quick\\/a.m4a\",\"rootPath\":"
        "\"\\/l\\/Quick\"}],\"messageID\":\"6F1C2A3B-4D5E-4F60-8A7B-9C0D1E2F3A4B\","
        "\"sourceTypeRawValue\":\"fn_quick\"}");
    const auto record = PendingMediaDeletionRecord::fromJson(json);
    ASSERT_TRUE(record);
    // Stops the test here if the list is empty, because first() must not be called on an empty
    // list.
    ASSERT_EQ(record->files.size(), 1);
    EXPECT_EQ(record->files.first().path, u"/l/Quick/a.m4a"_s);
    EXPECT_EQ(record->files.first().rootPath, u"/l/Quick"_s);
    EXPECT_EQ(record->messageID, kNote);
}
