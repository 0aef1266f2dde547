/*
 * Small JSON objects go through the StoredJson readers and writers to fix the rules of the stored
 * format. The strict read functions return nothing for a missing or null key and throw
 * StoredJsonError for a value of the wrong kind; their lenient twins return nothing in both cases,
 * and requireString throws even for null. The other tests cover exact integers, the one accepted
 * UUID form, enumerations, base64 and the conversion between two epochs.
 */
#include "core/StoredJson.h"

#include "support/PrintTo.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Text that does not parse yields an empty object, so a typo in a test's JSON looks like a missing
// key rather than an error.
QJsonObject parse(const char* json) {
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

enum class Fruit { apple, pear };
// Gives nothing for an unknown text. That is how the enum readers learn that a value is invalid,
// and the strict one turns it into an exception.
std::optional<Fruit> fruitFromRaw(QStringView raw) {
    if (raw == u"apple")
        return Fruit::apple;
    if (raw == u"pear")
        return Fruit::pear;
    return std::nullopt;
}

} // namespace

TEST(StoredJson, treatsMissingAndNullAlike) {
    const QJsonObject row = parse(R"({"a": null})");
    EXPECT_EQ(StoredJson::readString(row, u"a"), std::nullopt);
    EXPECT_EQ(StoredJson::readString(row, u"b"), std::nullopt);
    EXPECT_EQ(StoredJson::readDouble(row, u"a"), std::nullopt);
    EXPECT_TRUE(StoredJson::isAbsent(row, u"a"));
    EXPECT_THROW(StoredJson::requireString(row, u"a"), StoredJsonError);
}

TEST(StoredJson, rejectsWrongTypesStrictlyAndIgnoresThemLeniently) {
    // The values are near misses: a number for a string, quoted text for a bool and a number, a
    // fraction for an integer and a negative value for an unsigned one.
    const QJsonObject row = parse(R"({"s": 5, "b": "true", "n": "7", "i": 7.5, "u": -1, "id": "not-a-uuid"})");
    EXPECT_THROW(StoredJson::readString(row, u"s"), StoredJsonError);
    EXPECT_THROW(StoredJson::readBool(row, u"b"), StoredJsonError);
    EXPECT_THROW(StoredJson::readDouble(row, u"n"), StoredJsonError);
    EXPECT_THROW(StoredJson::readInt64(row, u"i"), StoredJsonError);
    EXPECT_THROW(StoredJson::readUInt64(row, u"u"), StoredJsonError);
    EXPECT_THROW(StoredJson::readUuid(row, u"id"), StoredJsonError);
    EXPECT_EQ(StoredJson::lenientString(row, u"s"), std::nullopt);
    EXPECT_EQ(StoredJson::lenientBool(row, u"b"), std::nullopt);
    EXPECT_EQ(StoredJson::lenientInt64(row, u"i"), std::nullopt);
    EXPECT_EQ(StoredJson::lenientUuid(row, u"id"), std::nullopt);
}

TEST(StoredJson, readsNumbersWhateverTheirWrittenForm) {
    // 9007199254740993 is 2^53 + 1, which a double can't hold; read by way of a double it would
    // come back as 9007199254740992. The "max" value is 2^64 - 1, beyond the signed range, so
    // reading it as qint64 must throw rather than wrap.
    const QJsonObject row = parse(R"({"a": 7, "b": 7.0, "c": 1e3, "big": 9007199254740993, "max": 18446744073709551615})");
    EXPECT_EQ(StoredJson::readDouble(row, u"a"), 7.0);
    EXPECT_EQ(StoredJson::readInt64(row, u"b"), 7);
    EXPECT_EQ(StoredJson::readUInt64(row, u"c"), 1000u);
    EXPECT_EQ(StoredJson::readInt64(row, u"big"), Q_INT64_C(9007199254740993));
    EXPECT_THROW(StoredJson::readInt64(row, u"max"), StoredJsonError);
}

TEST(StoredJson, writesUpperCaseUuidsAndReadsEitherCase) {
    const QUuid id = QUuid::fromString(u"6f1c2f0a-5b1e-4c0e-9a7d-3b2f1e0d9c8b"_s);
    QJsonObject row;
    StoredJson::put(row, u"id", id);
    EXPECT_EQ(row.value(u"id").toString(), u"6F1C2F0A-5B1E-4C0E-9A7D-3B2F1E0D9C8B"_s);
    EXPECT_EQ(StoredJson::readUuid(row, u"id"), id);
    EXPECT_EQ(StoredJson::readUuid(parse(R"({"id": "6f1c2f0a-5b1e-4c0e-9a7d-3b2f1e0d9c8b"})"), u"id"), id);
    // Braced forms are not the stored form.
    EXPECT_THROW(StoredJson::readUuid(parse(R"({"id": "{6f1c2f0a-5b1e-4c0e-9a7d-3b2f1e0d9c8b}"})"), u"id"),
                 StoredJsonError);
}

// The stored form is read by hand: it must take exactly the 36-character
// texts QUuid takes, and name the same id.
TEST(StoredJson, readsOnlyTheStoredUuidForm) {
    struct Case {
        QString text;
        bool reads;
    };
    // The rejected texts cover different slips: the braced one is cut to 36 characters so that a
    // length check alone would pass it, others are one character short or long, or have a
    // misplaced or replaced hyphen. U+0130 has the low byte 0x30, the code of "0", so a reader
    // that narrowed characters to bytes would accept it.
    const Case cases[] = {
        {u"6F1C2F0A-5B1E-4C0E-9A7D-3B2F1E0D9C8B"_s, true},
        {u"6f1c2f0a-5b1e-4c0e-9a7d-3b2f1e0d9c8b"_s, true},
        {u"6f1C2F0a-5B1e-4c0E-9a7D-3B2f1E0d9C8b"_s, true},
        {u"00000000-0000-0000-0000-000000000000"_s, true},
        {u"FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF"_s, true},
        {u"{6f1c2f0a-5b1e-4c0e-9a7d-3b2f1e0d9c}"_s, false},
        {u"6f1c2f0a-5b1e-4c0e-9a7d-3b2f1e0d9c8"_s, false},
        {u"6f1c2f0a-5b1e-4c0e-9a7d-3b2f1e0d9c8bb"_s, false},
        {u"6f1c2f0a5-b1e-4c0e-9a7d-3b2f1e0d9c8b"_s, false},
        {u"6f1c2f0a-5b1e-4c0e-9a7d+3b2f1e0d9c8b"_s, false},
        {u"6f1c2f0g-5b1e-4c0e-9a7d-3b2f1e0d9c8b"_s, false},
        {u"6f1c2f0a-5b1e-4c0e-9a7d-3b2f1e0d9c8\u0130"_s, false},
        {u"6f1c2f0a-5b1e-4c0e-9a7d-3b2f1e0d9c8\uff10"_s, false},
        {u" 6f1c2f0a-5b1e-4c0e-9a7d-3b2f1e0d9c8"_s, false},
        {u"                                    "_s, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const std::optional<QUuid> id = StoredJson::uuidFromText(c.text);
        EXPECT_EQ(id.has_value(), c.reads);
        if (id) {
            // Dereferenced only when there is an id; for the rejected texts the optional is empty.
            EXPECT_EQ(*id, QUuid::fromString(c.text));
        }
    }
    // Random ids check the handwritten conversion against Qt's own text, upper-cased, and then
    // back to the same id.
    for (int i = 0; i < 64; ++i) {
        const QUuid id = QUuid::createUuid();
        EXPECT_EQ(StoredJson::uuidText(id), id.toString(QUuid::WithoutBraces).toUpper());
        EXPECT_EQ(StoredJson::uuidFromText(StoredJson::uuidText(id)), id);
    }
}

TEST(StoredJson, decodesEnumerationsOnlyFromExactRawTexts) {
    EXPECT_EQ(StoredJson::readEnum<Fruit>(parse(R"({"f": "pear"})"), u"f", fruitFromRaw), Fruit::pear);
    EXPECT_THROW(StoredJson::readEnum<Fruit>(parse(R"({"f": "Pear"})"), u"f", fruitFromRaw), StoredJsonError);
    // The trailing space makes this an unknown text. The lenient reader returns nothing where the
    // strict one would throw, as it does for "Pear".
    EXPECT_EQ(StoredJson::lenientEnum<Fruit>(parse(R"({"f": "pear "})"), u"f", fruitFromRaw), std::nullopt);
    EXPECT_EQ(StoredJson::readEnum<Fruit>(parse(R"({"f": null})"), u"f", fruitFromRaw), std::nullopt);
}

TEST(StoredJson, leavesAbsentOptionalsOutAndRoundTripsBytes) {
    QJsonObject row;
    StoredJson::putOptional(row, u"none", std::optional<QString>());
    StoredJson::putOptional(row, u"some", std::optional<double>(2.5));
    // The length is given because the data starts with a zero byte; without it QByteArray would
    // stop there and be empty.
    StoredJson::putBase64(row, u"bytes", QByteArray("\x00\x01\xff", 3));
    // Half the unsigned maximum, rounded down, is 2^63 - 1, the largest signed 64-bit value. It
    // must come back exactly, which a double could not manage.
    StoredJson::put(row, u"huge", std::numeric_limits<quint64>::max() / 2);
    EXPECT_FALSE(row.contains(u"none"));
    EXPECT_EQ(StoredJson::readDouble(row, u"some"), 2.5);
    EXPECT_EQ(StoredJson::readBase64(row, u"bytes"), QByteArray("\x00\x01\xff", 3));
    EXPECT_EQ(StoredJson::readUInt64(row, u"huge"), std::numeric_limits<quint64>::max() / 2);
    EXPECT_THROW(StoredJson::readBase64(parse(R"({"b": "!!"})"), u"b"), StoredJsonError);
}

TEST(StoredJson, convertsBetweenTheTwoEpochs) {
    // The two functions shift by the same offset in opposite directions: 0 becomes 978307200, and
    // 978307212.5 becomes 12.5 again.
    EXPECT_DOUBLE_EQ(StoredJson::secondsSince1970FromReferenceDate(0), 978307200.0);
    EXPECT_DOUBLE_EQ(StoredJson::referenceDateSecondsFrom1970(978307200.0 + 12.5), 12.5);
}
