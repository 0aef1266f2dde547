/*
 * Checks the JSON form of a speaker segment by writing one with toJson() and reading it back with
 * fromJson(). The failure tests start from a valid object and spoil one key at a time, so that a
 * StoredJsonError can only come from that key.
 */
#include "library/record/SpeakerAttributedSegment.h"

#include "core/StoredJson.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

TEST(SpeakerAttributedSegment, readsBackWhatItWrote) {
    const SpeakerAttributedSegment segment{QUuid::createUuid(), u"__mq_me"_s,
                                           SpeakerAttributedSegment::Origin::system, u"Guten Tag"_s, 4.0, 6.5};
    const QJsonObject written = segment.toJson();
    // One key for each of the six fields, none left out.
    EXPECT_EQ(written.size(), 6);
    EXPECT_EQ(written.value(u"origin").toString(), u"system"_s);
    EXPECT_EQ(SpeakerAttributedSegment::fromJson(written), segment);
}

TEST(SpeakerAttributedSegment, decodesOnlyTheExactOriginTexts) {
    struct Case {
        // Held as a JSON value, not as text, so that null and a number can be tried as well.
        QJsonValue origin;
        std::optional<SpeakerAttributedSegment::Origin> expected;
    };
    const Case cases[] = {
        {u"microphone"_s, SpeakerAttributedSegment::Origin::microphone},
        {u"system"_s, SpeakerAttributedSegment::Origin::system},
        {u"Microphone"_s, std::nullopt},
        {u"mic"_s, std::nullopt},
        {u""_s, std::nullopt},
        {QJsonValue(QJsonValue::Null), std::nullopt},
        {QJsonValue(1), std::nullopt},
    };
    // The empty braces give a value-initialized origin; it doesn't matter which, since each row
    // overwrites it.
    const QJsonObject base = SpeakerAttributedSegment{QUuid::createUuid(), u"S1"_s, {}, u"x"_s, 0, 1}.toJson();
    for (const Case& c : cases) {
        // Null and the number 1 both print as empty text here, just like the empty string row.
        SCOPED_TRACE(c.origin.toString().toStdString());
        QJsonObject row = base;
        row.insert(u"origin", c.origin);
        if (c.expected) {
            EXPECT_EQ(SpeakerAttributedSegment::fromJson(row).origin, *c.expected);
        } else {
            EXPECT_THROW(SpeakerAttributedSegment::fromJson(row), StoredJsonError);
        }
    }
}

TEST(SpeakerAttributedSegment, failsWhenAnyKeyIsMissing) {
    const QJsonObject base = SpeakerAttributedSegment{QUuid::createUuid(), u"S1"_s, {}, u"x"_s, 0, 1}.toJson();
    for (const QString& key : base.keys()) {
        SCOPED_TRACE(key.toStdString());
        // A fresh copy for each key, so that exactly one is missing each time.
        QJsonObject row = base;
        row.remove(key);
        EXPECT_THROW(SpeakerAttributedSegment::fromJson(row), StoredJsonError);
    }
}
