#include "core/StoredJsonText.h"

#include "core/StoredJson.h"
#include "support/EveryKindOfCharacter.h"
#include "support/PrintTo.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

// What Qt's writer gives for the object, with every "/" escaped as the
// stored text has it ("/" occurs only inside strings).
QByteArray qtText(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact).replace("/", "\\/");
}

// The same puts given to a QJsonObject and to the text writer.
using Fill = std::function<void(QJsonObject&, StoredJsonText::Object&)>;

template <typename Value>
Fill putting(QStringView key, Value value) {
    return [key, value](QJsonObject& tree, StoredJsonText::Object& text) {
        StoredJson::put(tree, key, value);
        StoredJson::put(text, key, value);
    };
}

} // namespace

// Records are written as text without Qt's writer; the bytes must be the ones
// Qt wrote for the same puts, whatever the values and the order of the keys.
TEST(StoredJsonText, writesAnObjectByteForByteAsQtsWriter) {
    const double kDoubles[] = {0.0, -0.0, 4.0, -7.0, 0.1, 1.0 / 3, -123.456, 2.5e-5, 1e-7, 5e-324,
                               1e15, 9007199254740992.0, 9007199254740994.0, -9007199254740992.0, 1e16, 1e21,
                               1.5e300, -1.7976931348623157e308, 1'772'600'760.0, 1'772'600'760.25};
    const qint64 kIntegers[] = {0, -1, 9007199254740993, std::numeric_limits<qint64>::max(),
                                std::numeric_limits<qint64>::min()};
    const quint64 kUnsigned[] = {0, 17'179'869'184, static_cast<quint64>(std::numeric_limits<qint64>::max()),
                                 static_cast<quint64>(std::numeric_limits<qint64>::max()) + 1,
                                 std::numeric_limits<quint64>::max()};

    std::vector<std::vector<Fill>> cases;
    for (const double d : kDoubles)
        cases.push_back({putting(u"value", d)});
    for (const qint64 n : kIntegers)
        cases.push_back({putting(u"value", n)});
    for (const quint64 n : kUnsigned)
        cases.push_back({putting(u"value", n)});
    cases.push_back({putting(u"text", everyKindOfCharacter()), putting(u"empty", QString()), putting(u"flag", true),
                     putting(u"off", false), putting(u"id", QUuid::createUuid()),
                     putting(u"nullId", QUuid())});
    // Keys given out of their order, with prefixes, case and punctuation.
    cases.push_back({putting(u"zeta", 1.0), putting(u"b", u"b/"_s), putting(u"aa", 2.0), putting(u"a", 3.0),
                     putting(u"B", 4.0), putting(u"_", 5.0), putting(u"a0", 6.0), putting(u"Z", 7.0)});
    cases.push_back({});
    // Nested values as a record's own nested record gives them.
    const QJsonObject nested{{u"z"_s, 1.5},
                             {u"a"_s, QJsonArray{1, 2.5, u"/"_s, QJsonValue::Null, true,
                                                 QJsonValue(qint64(1) << 60), QJsonObject{}}},
                             {u"m"_s, QJsonObject{{u"k/"_s, everyKindOfCharacter()}, {u"n"_s, 1e21}}}};
    cases.push_back({putting(u"nested", nested), putting(u"list", QJsonArray{nested, QJsonArray{}}),
                     putting(u"after", u"x"_s)});
    cases.push_back({[](QJsonObject& tree, StoredJsonText::Object& text) {
        StoredJson::putBase64(tree, u"bytes", QByteArray("\x00\xff/bookmark?>", 13));
        StoredJson::putBase64(text, u"bytes", QByteArray("\x00\xff/bookmark?>", 13));
    }});

    // One writer for every case: what one object leaves behind must not reach the next.
    StoredJsonText::Object text;
    for (std::size_t n = 0; n < cases.size(); ++n) {
        SCOPED_TRACE(n);
        QJsonObject tree;
        for (const Fill& fill : cases[n])
            fill(tree, text);
        QByteArray out = "prefix";
        ASSERT_TRUE(text.appendTo(out));
        EXPECT_EQ(out.toStdString(), ("prefix" + qtText(tree)).toStdString());
    }
}

TEST(StoredJsonText, refusesANumberThatIsNotFinite) {
    const double kNotFinite[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                                 -std::numeric_limits<double>::infinity()};
    StoredJsonText::Object text;
    for (const double d : kNotFinite) {
        SCOPED_TRACE(d);
        QByteArray out = "kept";
        text.put(u"first", u"a"_s);
        text.put(u"value", d);
        EXPECT_FALSE(text.appendTo(out));
        EXPECT_EQ(out, "kept");

        text.put(u"nested", QJsonObject{{u"list"_s, QJsonArray{1, d}}});
        EXPECT_FALSE(text.appendTo(out));
        EXPECT_EQ(out, "kept");
        EXPECT_FALSE(StoredJsonText::appendTree(out, QJsonArray{QJsonObject{{u"a"_s, d}}}));
        EXPECT_EQ(out, "kept");
    }
    // The writer starts the next object afresh.
    text.put(u"value", 1.0);
    QByteArray out;
    ASSERT_TRUE(text.appendTo(out));
    EXPECT_EQ(out, R"({"value":1})");
}
